#!/usr/bin/env python3
"""Builds the "GamePlay" scene: the hospital from its floor plan, the four
levels placed in it, the player and Morva, merged with the hand-made UI.

    tools/level/build_gameplay.py            writes assets/scenes/GamePlay.json
    tools/level/build_gameplay.py --check    exit 1 if that file is not what the tool writes

Inputs, next to this file:
    hospital.plan     the floor plan (walls, floors, doors), one character per metre
    gameplay_ui.json  the ad and rating controllers, the reward buttons' toggle and the
                      canvas (dialogs, controls)
    level_sound.py    the sounds, their captions and the check that no scripted sound
                      plays as the scene loads (the scene is not written if one would)

Coordinates are metres: x east from the plan's left edge, z north from its
bottom edge, y up from the floor. A yaw of 0 faces north (+z), 90 east.

Each double door is two leaves hinged at the outer edges of its opening,
flush with the wall on the side it is opened from (the room's or ward's,
the lobby's for the exit). A leaf is one object carrying its tag (the
door's name), a box collider, a mesh and an Animation with its opening
clip, which swings it a quarter turn into the doorway, where it lies flat
against the doorway's side, in one second; behind it a tagged block fills
the doorway while the door is closed.
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the tool
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import level_sound  # noqa: E402  (the tool's own module, beside it)
from level_sound import audio_source  # noqa: E402
from level_plan import DOORS, Plan, read_plan  # noqa: E402,F401  (the floor plan and its doors)
from level_objects import (  # noqa: E402,F401  (the scene-object helpers)
    DOOR_COLOR, DOOR_HEIGHT, EXIT_DOOR_COLOR, FLOOR_COLOR, IGNORE_RAYCAST, STRIKE_PATH, UI_LAYER, WALL_COLOR,
    WALL_HEIGHT, box_collider, comp, mesh, obj, r3)
from level_morva import MORVA, morva_placement  # noqa: E402  (her figure and placements)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCENE = os.path.join(ROOT, "assets", "scenes", "GamePlay.json")


# ---- the building --------------------------------------------------------------


def building(plan):
    children = []
    walls = plan.runs(lambda ch: ch == "#")
    wall_objs = []
    for i, (c0, c1, r0, r1) in enumerate(walls):
        x0, x1 = c0, c1 + 1
        z0, z1 = plan.z_of(r1), plan.z_of(r0) + 1
        size = (x1 - x0, WALL_HEIGHT, z1 - z0)
        center = ((x0 + x1) / 2, WALL_HEIGHT / 2, (z0 + z1) / 2)
        wall_objs.append(obj("Wall%02d" % i, position=center,
                             components=[box_collider(size), mesh(size, WALL_COLOR, "wall", tiling=1)]))
    children.append(obj("Walls", children=wall_objs))

    floors = plan.runs(lambda ch: ch != "#" and ch != " ")
    floor_objs = []
    ceiling_objs = []
    for i, (c0, c1, r0, r1) in enumerate(floors):
        x0, x1 = c0, c1 + 1
        z0, z1 = plan.z_of(r1), plan.z_of(r0) + 1
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        size = (x1 - x0, 0.2, z1 - z0)
        floor_objs.append(obj("Floor%02d" % i, position=(cx, -0.1, cz),
                              components=[box_collider(size), mesh(size, FLOOR_COLOR, "floor", tiling=1)]))
        ceiling_objs.append(obj("Ceiling%02d" % i, position=(cx, WALL_HEIGHT + 0.1, cz),
                                components=[mesh(size, [0.5, 0.52, 0.5, 1], "ceiling", tiling=1)]))
    children.append(obj("Floors", children=floor_objs))
    children.append(obj("Ceilings", children=ceiling_objs))

    door_objs = []
    for letter, x0, x1, z0, z1, axis in plan.doors():
        door_objs.append(double_door(letter, x0, x1, z0, z1, axis))
    children.append(obj("Doors", children=door_objs))
    return obj("Hospital", children=children)


def double_door(letter, x0, x1, z0, z1, axis):
    tag, _, left_clip, right_clip, _ = DOORS[letter]
    if axis != "x":
        raise SystemExit("door %s: only doors in east-west walls are supported" % letter)
    # Each door is opened from one side: rooms from inside the room (south
    # of the corridor), wards from inside the ward (north of it), the exit
    # from the lobby (north of it). The leaves stand flush with the wall on
    # that side, so a player reaches them from the room, and swing into the
    # wall's thickness, away from the player, where an open leaf lies flat
    # against the side of the doorway: it blocks neither the room nor the
    # corridor.
    from_north = letter in "12345X"
    depth = z1 - z0
    inset = 0.05  # the hinges sit just inside the doorway, clear of the walls around it
    hinge_z = z1 - inset if from_north else z0 + inset
    swing = 90 if from_north else -90  # yaw of the left leaf; the right leaf turns the other way
    away = -1 if from_north else 1     # the way into the wall, from the leaves
    color = EXIT_DOOR_COLOR if letter == "X" else DOOR_COLOR
    width = (x1 - x0) / 2 - inset  # the two leaves meet in the middle
    leaf_size = (width, DOOR_HEIGHT, 0.08)
    # The shapes the ray meets reach a little past the middle, so that a
    # look at the seam between the leaves still meets the door.
    overlap = 0.01
    hit_size = (width + overlap, DOOR_HEIGHT, 0.08)
    # While the door is closed its doorway is filled, behind the leaf, by a
    # block that carries the door's tag: nothing walks into the recess from
    # the far side, so whoever stands on either side of a closed door is
    # more than the wall's thickness from whoever stands on the other, and
    # the hand shows from either side. The opening clip switches it off.
    block_depth = depth - inset - 0.04
    block_size = (width + overlap, DOOR_HEIGHT, block_depth)

    def leaf(name, hinge_x, direction, clip, yaw):
        # The leaf's origin is its hinge; the panel reaches `direction` (+1
        # east, -1 west) from it.
        offset = (direction * width / 2, DOOR_HEIGHT / 2, 0)
        hit_at = (direction * (width + overlap) / 2, DOOR_HEIGHT / 2, 0)
        block_at = (direction * (width + overlap) / 2, DOOR_HEIGHT / 2, away * (0.04 + block_depth / 2))
        anim = comp("Animation", playAutomatically=False, clips=[{
            "name": clip, "length": 1, "wrap": "once",
            "curves": [{"property": "localEulerAngles",
                        "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, yaw, 0]}]},
                       {"target": "Block", "property": "active", "keys": [{"time": 0, "value": False}]}]}])
        block = obj("Block", tag=tag, components=[box_collider(block_size, center=block_at)])
        return obj(name, position=(hinge_x, 0, hinge_z - (z0 + z1) / 2), tag=tag, components=[
            box_collider(hit_size, center=hit_at),
            mesh(leaf_size, color, "door", offset=offset),
            anim], children=[block])

    lintel_size = (x1 - x0, WALL_HEIGHT - DOOR_HEIGHT, depth)
    lintel = obj("Lintel", position=((x1 - x0) / 2, (WALL_HEIGHT + DOOR_HEIGHT) / 2, 0),
                 components=[box_collider(lintel_size), mesh(lintel_size, WALL_COLOR, "wall")])
    return obj("Door" + tag, position=(x0, 0, (z0 + z1) / 2), children=[
        lintel,
        leaf("Left", inset, 1, left_clip, swing),
        leaf("Right", x1 - x0 - inset, -1, right_clip, -swing),
    ])


def door_paths(plan):
    """The ray caster's door fields: element 0 and 1 of each leaf array."""
    fields = {}
    for letter, *_ in plan.doors():
        tag, field, _, _, first = DOORS[letter]
        left = "/World/Hospital/Doors/Door%s/Left" % tag
        right = "/World/Hospital/Doors/Door%s/Right" % tag
        fields[field] = [left, right] if first == "left" else [right, left]
    return fields


# ---- furniture -----------------------------------------------------------------


# How high above the floor the ray caster reaches a bed, the trolley or the
# wheelchair: a player stands about 0.6-0.8 m from one (the body's centre to
# its side) with the eye at EYE_HEIGHT, and looks down at it; the ray is 1 m
# long, so the thing's own top (a mattress at 0.7 m) is out of reach from
# there. A trigger box over the thing's footprint, up to this height, is
# what the ray meets: nothing walks into it (the solid box beneath fills the
# same footprint), and the ray meets it from any downward look of about 12
# to 40 degrees at arm's length.
REACH_HEIGHT = 1.35


def reach_volume(footprint, center=(0, 0)):
    """The trigger box the ray meets over a thing of `footprint` (x, z)."""
    return box_collider((footprint[0], REACH_HEIGHT, footprint[1]),
                        center=(center[0], REACH_HEIGHT / 2, center[1]), trigger=True)


# A bare mattress: blue-grey ticking with no sheet, a little lower than a
# made bed's bedding.
BARE_MATTRESS_COLOR = [0.36, 0.45, 0.6, 1]


def bed(name, x, z, yaw=0, tag=None, bare=False):
    """A hospital bed 1 m wide and 2.1 m long (along its yaw), with a tall
    head end and an IV stand, so a player standing beside it can look at it.
    A `bare` bed is an empty one: its mattress has no sheets on it."""
    size = (1.0, 1.1, 2.1)
    bedding = (mesh((0.94, 0.26, 1.96), BARE_MATTRESS_COLOR, "plain", offset=(0, 0.51, 0)) if bare else
               mesh((0.96, 0.35, 2.0), [0.85, 0.87, 0.88, 1], "bed", offset=(0, 0.55, 0)))
    return obj(name, position=(x, 0, z), euler=(0, yaw, 0), tag=tag, components=[
        box_collider(size, center=(0, 0.55, 0)),
        reach_volume((size[0], size[2])),
        bedding,
        mesh((1.0, 0.45, 2.1), [0.55, 0.58, 0.6, 1], "metal", offset=(0, 0.22, 0)),
        mesh((1.0, 1.1, 0.08), [0.6, 0.62, 0.64, 1], "metal", offset=(0, 0.55, 1.02)),
        mesh((0.05, 1.8, 0.05), [0.7, 0.72, 0.74, 1], "metal", shape="cylinder", offset=(0.6, 0.9, 0.9)),
    ])


def room_table(x, z, yaw=0):
    """The trolley of instruments that tips over ("RoomThngs"): it rolls
    half a metre, leans and crashes onto its side."""
    clip = {"name": "RoomThngs", "length": 0.9, "wrap": "once", "curves": [
        {"property": "localEulerAngles", "keys": [
            {"time": 0, "value": [0, yaw, 0]}, {"time": 0.5, "value": [0, yaw, 25]},
            {"time": 0.9, "value": [0, yaw, 88]}]},
        {"property": "localPosition", "keys": [
            {"time": 0, "value": r3((x, 0, z))}, {"time": 0.9, "value": r3((x + 0.6, 0.05, z))}]}]}
    return obj("RoomTable", position=(x, 0, z), euler=(0, yaw, 0), tag="RoomThings", components=[
        box_collider((0.7, 1.2, 1.2), center=(0, 0.6, 0)),
        reach_volume((0.7, 1.2)),
        mesh((0.7, 0.06, 1.2), [0.7, 0.72, 0.75, 1], "metal", offset=(0, 0.9, 0)),
        mesh((0.6, 0.5, 0.4), [0.15, 0.17, 0.2, 1], "metal", offset=(0, 1.15, 0.2)),
        mesh((0.66, 0.9, 1.1), [0.5, 0.52, 0.55, 1], "metal", offset=(0, 0.45, 0)),
        comp("Animation", playAutomatically=False, clips=[clip]),
    ])


def wheelchair(name, x, z, yaw=0, tag=None):
    return obj(name, position=(x, 0, z), euler=(0, yaw, 0), tag=tag, components=[
        box_collider((0.7, 1.2, 0.8), center=(0, 0.6, 0)),
        reach_volume((0.7, 0.8)),
        mesh((0.6, 0.1, 0.6), [0.2, 0.25, 0.3, 1], "metal", offset=(0, 0.5, 0)),
        mesh((0.6, 0.6, 0.08), [0.2, 0.25, 0.3, 1], "metal", offset=(0, 0.85, -0.3)),
        mesh((0.7, 0.7, 0.7), [0.4, 0.42, 0.45, 1], "metal", shape="cylinder", offset=(0, 0.35, 0)),
    ])


def lamp(name, x, z, color=(1.0, 0.92, 0.8, 1), intensity=1.0, range_=7.0, extra=False, y=WALL_HEIGHT - 0.05):
    """A ceiling lamp. A base lamp lights the way at every quality level;
    an extra one only adds to the look, and the quality level decides how
    many of them shade (platform/render/quality.h)."""
    light = dict(kind="point", color=list(color), intensity=intensity, range=range_)
    if extra:
        light["extra"] = True
    return obj(name, position=(x, y, z), components=[
        mesh((0.8, 0.05, 0.3), list(color), "glow"),
        comp("Light", **light),
    ])


def lamps():
    """The hospital's lighting, the same at every quality level but for the
    extra lamps: the corridor, the lobby and every room and ward have their
    base lamps, and the exit door has a green lamp and a lit sign on the
    lobby side, so the way out shows from across the lobby."""
    out = [lamp("LampCorridor%d" % i, x, 18.0, intensity=1.6, range_=9) for i, x in enumerate((5, 13, 21, 29, 37))]
    out += [lamp("LampLobby", 20.5, 10.0, color=(0.9, 0.95, 1.0, 1), intensity=1.6, range_=11),
            lamp("LampExit", 20.0, 2.5, color=(0.3, 1.0, 0.4, 1), intensity=1.4, range_=6),
            lamp("LampExitDoor", 20.0, 6.2, color=(0.45, 1.0, 0.55, 1), intensity=1.5, range_=6)]
    out += [lamp("LampWard%d" % (k + 1), 4.5 + 8 * k, 24.5, intensity=1.0, range_=7) for k in range(5)]
    out += [lamp("LampRoom%d" % (i + 1), x, 12.0, intensity=1.0, range_=7)
            for i, x in enumerate((4, 11, 30, 37))]
    # Extra lamps: warm fill between the corridor's lamps and in the lobby's
    # corners, for the qualities that can afford them.
    out += [lamp("FillCorridor%d" % i, x, 18.5, color=(1.0, 0.85, 0.7, 1), intensity=0.7, range_=6, extra=True)
            for i, x in enumerate((9, 17, 25, 33))]
    out += [lamp("FillLobby%d" % i, x, z, color=(0.85, 0.9, 1.0, 1), intensity=0.6, range_=6, extra=True)
            for i, (x, z) in enumerate(((16.0, 13.0), (25.0, 13.0), (16.0, 7.0), (25.0, 7.0)))]
    sign = [0.2, 1.0, 0.35, 1]
    # The sign hangs on the lobby face of the lintel (the wall runs z 4..5)
    # and again on the vestibule's, both above the leaves.
    out += [obj("ExitSign", position=(20.0, 2.6, 5.03), components=[mesh((1.1, 0.34, 0.04), sign, "glow")]),
            obj("ExitSignInside", position=(20.0, 2.6, 3.97), components=[mesh((1.1, 0.34, 0.04), sign, "glow")])]
    return out


def furniture():
    """What stands in the hospital whatever the level: untagged beds in the
    wards and rooms, the instrument trolley of room 1, the lamps."""
    things = []
    for k, ward in enumerate((2, 1, 3, 4, 5)):  # the wards, west to east: two beds against the north wall
        x0 = 1 + 8 * k
        things.append(bed("Ward%dBedA" % ward, x0 + 1.6, 26.6))
        things.append(bed("Ward%dBedB" % ward, x0 + 5.4, 26.6))
    things.append(bed("Room3Bed", 12.8, 11.0))
    things.append(bed("Room2Bed", 38.8, 11.6))  # clear of the back wall, where Morva searches room 2
    things.append(room_table(6.2, 13.6))
    things.append(wheelchair("Wheelchair", 25.0, 18.6, yaw=200))
    return obj("Furniture", children=things + lamps())


# ---- wayfinding --------------------------------------------------------------------

# Hospital signs: white capitals on a blue plate, lit from within. A sign's
# words read from the side its +z axis points away from, so a sign on a
# wall turns the way its reader looks (yaw 0: read looking north). "<" before
# the words or ">" after them is an arrow to the reader's left or right, "^"
# before them an arrow straight on (through the door it hangs over).
SIGN_HEIGHT = 0.34
SIGN_PLATE = [0.06, 0.2, 0.52, 1]
SIGN_Y = 2.6        # on the lintel, above the leaves (2.2 m)
ROUTE_Y = 1.95      # the direction signs beside the doors, at eye height
LOBBY_X = 20.5      # the middle of the lobby's opening onto the corridor
CORRIDOR_NORTH = 20.0  # the corridor's faces of its north and south walls
CORRIDOR_SOUTH = 16.0


def sign_cells(label):
    """How many character cells the sign's plate holds (an arrow is two),
    as the renderer lays it out: the plate is (4 cells + 4) : 11."""
    words = label.strip()
    arrows = 0
    if words[:1] in ("<", "^"):
        arrows, words = 1, words[1:]
    if words[-1:] == ">":
        arrows, words = arrows + 1, words[:-1]
    return len(words.strip()) + 2 * arrows


def sign(name, label, x, y, z, yaw, height=SIGN_HEIGHT):
    width = height * (4 * sign_cells(label) + 4) / 11
    return obj(name, position=(x, y, z), euler=(0, yaw, 0), components=[
        mesh((width, height, 0.02), SIGN_PLATE, "glow", shape="quad", label=label)])


def wayfinding(plan):
    """The signs at every door and where the corridor meets the lobby: each
    door's name over it on the corridor side, a sign beside it pointing the
    way to the lobby and the exit, and over it inside a sign for the way
    out; over the lobby's opening a lit strip and a hanging sign read from
    either side."""
    signs = []
    for letter, x0, x1, z0, z1, _ in plan.doors():
        if letter == "X":
            continue  # the exit has its own green sign (lamps())
        tag = DOORS[letter][0]
        kind, number = ("WARD", tag[4:]) if tag.startswith("Ward") else ("ROOM", tag[4:])
        cx = (x0 + x1) / 2
        ward = kind == "WARD"
        # Read looking north at a ward's door from the corridor (its wall is
        # the corridor's north one), looking south at a room's.
        face, yaw = (CORRIDOR_NORTH - 0.02, 0) if ward else (CORRIDOR_SOUTH + 0.02, 180)
        signs.append(sign("%sName" % tag, "%s %s" % (kind, number), cx, SIGN_Y, face, yaw))
        inside, in_yaw = (z1 + 0.02, 180) if ward else (z0 - 0.02, 0)
        signs.append(sign("%sWayOut" % tag, "^ LOBBY EXIT", cx, SIGN_Y, inside, in_yaw))
        if abs(cx - LOBBY_X) < 2:
            continue  # ward 3 looks straight across into the lobby
        east = cx < LOBBY_X
        # Looking north, east is to the right; looking south, to the left.
        label = "LOBBY EXIT >" if east == ward else "< LOBBY EXIT"
        along = 2.0 if east else -2.0
        signs.append(sign("%sRoute" % tag, label, cx + along, ROUTE_Y, face, yaw))
    mouth_z = CORRIDOR_SOUTH - 0.5
    signs += [
        # Hanging over the opening: read from the corridor, and (back to back
        # with it) from the lobby.
        sign("LobbyAhead", "^ LOBBY EXIT", LOBBY_X, 2.5, mouth_z + 0.02, 180, height=0.42),
        sign("WardsAhead", "^ WARDS ROOMS", LOBBY_X, 2.5, mouth_z - 0.02, 0, height=0.42),
        obj("LobbyLight", position=(LOBBY_X, WALL_HEIGHT - 0.04, mouth_z), components=[
            mesh((7.0, 0.06, 0.4), [1.0, 0.96, 0.86, 1], "glow"),
            comp("Light", kind="point", color=[1.0, 0.95, 0.85, 1], intensity=1.2, range=7, extra=True)]),
    ]
    return obj("Signs", children=signs)


# ---- the levels ------------------------------------------------------------------

# Objective texts: what the player must do, in the order they can do it,
# naming the places as the signs on the walls do (wayfinding()). Level 3's
# lure: the bed's creak, 2 s later ward 2's door, 1 s later Morva leaves the
# lobby, and 20 s after that she is back in it (the ray caster's delays).
OBJECTIVES = [
    "You wake up in Room 1. Morva walks the Lobby, between you and the way out.\n"
    "Look at your bed (or the instrument trolley) to draw her away to Room 2, then leave Room 1, "
    "follow the LOBBY / EXIT signs east along the corridor, cross the Lobby and get out through the exit door.",
    "You are in Ward 1. Morva guards the Lobby.\n"
    "Look at the bed against the north wall to lure her into Room 4, then leave the ward, "
    "follow the LOBBY / EXIT signs east along the corridor and escape through the exit door in the Lobby.",
    "You are in Ward 3. Look at the empty bed, the bare mattress: 3 seconds later Morva leaves "
    "the Lobby for Ward 2, and 20 seconds after that she is back.\n"
    "Run at once: out of Ward 3, across the corridor into the Lobby and out through the exit door.",
    "You are in Room 4 and the lights are failing.\n"
    "Look at the bed (or the wheelchair in the corridor) to send Morva to Room 1, "
    "then follow the LOBBY / EXIT signs west and reach the exit door before the bar runs out.",
]

COMPLETE_TRIGGER = ((20.0, 1.2, 2.0), (5.6, 2.4, 1.6))  # centre, size: the vestibule beyond the exit door


def start_point(x, z, yaw):
    return obj("StartPoint", position=(x, 0.9, z), euler=(0, yaw, 0))


def complete_trigger():
    center, size = COMPLETE_TRIGGER
    return obj("Complete", position=center, tag="Complete", components=[box_collider(size, trigger=True)])


def intro_camera_clip(keys):
    """An Animation clip moving the object through (time, position, euler) keys."""
    return {"name": "Intro", "length": keys[-1][0], "wrap": "once", "curves": [
        {"property": "localPosition", "keys": [{"time": t, "value": r3(p)} for t, p, _ in keys]},
        {"property": "localEulerAngles", "keys": [{"time": t, "value": r3(e)} for t, _, e in keys]}]}


def camera(depth=1, torch=False):
    comps = [comp("Camera", depth=depth, fieldOfView=60)]
    if torch:
        # The torch reaches past the 8 m at which a door, the exit or Morva
        # must show, so she stands dark against the lit floor and wall
        # behind her.
        comps.append(comp("Light", kind="spot", color=[1.0, 0.95, 0.85, 1], intensity=1.5, range=20,
                          spotAngle=55))
    return comps


def itwana(**settings):
    """A scripted tween: Onclick false, so it starts when the intro shows."""
    base = {"Onclick": False, "repeat": False, "delay": 0.0}
    base.update(settings)
    return comp("itwana", **base)


def level1():
    return obj("Level1", active=False, children=[
        start_point(4.0, 11.0, 0),
        complete_trigger(),
        bed("L1_Bed", 1.9, 11.0, yaw=0, tag="L1_Bed"),
        obj("ShotPoints", children=[obj("MorvaInView", position=(20.5, 0.9, 17.5), euler=(0, 180, 0))]),
    ])


def level2():
    intro = obj("Intro", active=False, children=[
        obj("CamPath", components=[comp("TweenPath", pathName="L2Intro", nodes=[
            [12.0, 2.2, 24.5], [12.0, 2.0, 18.5], [16.0, 2.0, 18.0], [20.5, 2.2, 17.0], [20.5, 2.4, 12.0]])]),
        obj("IntroCamera", position=(12.0, 2.2, 24.5), euler=(15, 180, 0), components=camera() + [
            itwana(type=5, method=1, pathName="L2Intro", time=7.0, easeType=14, loopType=0)]),
    ])
    return obj("Level2", active=False, children=[
        intro,
        start_point(12.5, 23.5, 0),
        complete_trigger(),
        bed("L2_Bed", 12.5, 26.6, yaw=0, tag="L2_Bed"),
    ])


def level3():
    intro = obj("Intro", active=False, children=[
        obj("CamTarget", position=(20.5, 2.0, 12.0)),
        obj("IntroCamera", position=(20.5, 2.4, 26.0), euler=(12, 180, 0), components=camera() + [
            itwana(type=2, method=1, axis=8, Location="/Level3/Intro/CamTarget", time=4.5, easeType=2,
                   loopType=0)]),
    ])
    return obj("Level3", active=False, children=[
        intro,
        start_point(20.5, 24.0, 0),
        complete_trigger(),
        bed("Bed", 22.6, 23.6, yaw=90, tag="Bed", bare=True),
    ])


def level4():
    intro = obj("Intro", active=False, children=[
        obj("IntroCamera", position=(30.0, 2.3, 18.0), euler=(10, 90, 0), components=camera() + [
            itwana(type=3, method=3, axis=2, y=-270.0, time=7.5, easeType=14, loopType=0)]),
    ])
    timer = {"name": "ShowTimer", "length": 8, "wrap": "once", "curves": [
        {"target": "RewardDialogue", "property": "active", "keys": [
            {"time": 0, "value": False}, {"time": 8, "value": True}]}]}
    return obj("Level4", active=False, components=[
        comp("Animation", clip="ShowTimer", playAutomatically=True, clips=[timer]),
    ], children=[
        intro,
        start_point(30.0, 10.5, 0),
        complete_trigger(),
        bed("L4_Bed", 28.0, 12.0, yaw=0, tag="L4_Bed"),
        wheelchair("Difficulty", 33.0, 16.6, yaw=160, tag="Difficulty"),
        reward_dialogue(),
    ])


# The height (canvas units) the gameplay screens' content frames lay their
# content out in, the same as the canvas's in gameplay_ui.json.
SCREEN_DESIGN_HEIGHT = 1240


def reward_dialogue():
    """Level 4's countdown: a panel near the top of the screen, kept below
    the banner and its bar by its content frame (laid out like the canvas's
    screens, in the same design height), whose bar runs empty in 90 s of
    game time; when it does (or the player gives up) the level fails."""
    rect = lambda amin, amax, size, pos: comp("RectTransform", anchorMin=amin, anchorMax=amax, sizeDelta=size,
                                              anchoredPosition=pos)
    drain = {"name": "Drain", "length": 90, "wrap": "once", "curves": [
        {"property": "fillAmount", "keys": [{"time": 0, "value": 1}, {"time": 90, "value": 0}]}]}
    bar = obj("Bar", layer=UI_LAYER, components=[
        rect([0.5, 0.5], [0.5, 0.5], [640, 36], [-90, -30, 0]),
        comp("Image", color=[0.95, 0.75, 0.2, 1], sprite="bar", fillAmount=1, raycastTarget=False),
        comp("Animation", playAutomatically=False, clips=[drain]),
        comp("Animator", defaultState="Drain", states=[{"name": "Drain", "clip": "Drain"}]),
        comp("ANimBAr", RewardDialogue="/Level4/RewardDialogue"),
    ])
    text = obj("Text", layer=UI_LAYER, components=[
        rect([0.5, 0.5], [0.5, 0.5], [760, 60], [-80, 30, 0]),
        comp("Text", text="The lights are failing - get out!", fontSize=40, color=[1, 1, 1, 1])])
    give_up = obj("GiveUp", layer=UI_LAYER, components=[
        rect([1, 0.5], [1, 0.5], [150, 70], [-90, 0, 0]),
        comp("Image", color=[0.3, 0.1, 0.1, 1], sprite="button"),
        comp("Text", text="Give up", fontSize=28, color=[1, 1, 1, 1]),
        comp("Button", onClick=[{"target": "/Level4/RewardDialogue/Bar", "component": "ANimBAr",
                                 "method": "DialoguesOff"}])])
    return obj("RewardDialogue", layer=UI_LAYER, active=False, components=[
        rect([0.5, 1], [0.5, 1], [1000, 150], [0, -110, 0]),
        comp("ContentFrame", designHeight=SCREEN_DESIGN_HEIGHT),
        comp("Image", color=[0.05, 0.05, 0.07, 1], sprite="panel", raycastTarget=False),
    ], children=[text, bar, give_up])


def cut_scene_camera():
    """Level 1's intro: ten seconds from the lobby, past Morva, down the
    corridor to the door of room 1."""
    keys = [(0, (20.5, 2.3, 6.0), (18, 0, 0)), (3, (20.5, 2.0, 14.0), (10, 0, 0)),
            (5.5, (17.0, 1.8, 18.0), (5, -80, 0)), (8, (6.0, 1.7, 18.0), (10, -100, 0)),
            (10, (4.0, 1.6, 17.0), (15, 180, 0))]
    return obj("CutSceneCam", active=False, position=keys[0][1], euler=keys[0][2], components=camera() + [
        comp("Animation", clip="Intro", playAutomatically=True, clips=[intro_camera_clip(keys)])])


# ---- the player --------------------------------------------------------------------

# The player's body: a capsule 1.8 m tall (its centre, the object's origin,
# 0.9 m above the floor) and slim enough to stand at arm's length (0.6 m)
# from a door or a bed; the eye at 1.5 m, so that the ray's 1 m reaches a
# door from 0.7 m at any look within 45 degrees of level, and a bed's reach
# volume (REACH_HEIGHT) from the same distance looking down at it.
PLAYER_RADIUS = 0.3
EYE_HEIGHT = 1.5


def player(plan):
    ray = dict(crossair="/Canvas/Plusmark", roomtable="/World/Furniture/RoomTable",
               L1_RoomMorva="/World/Morva/L1_RoomMorva", L2_RoomMorva="/World/Morva/L2_RoomMorva",
               L3_RoomMorva="/World/Morva/L3_RoomMorva", L4_RoomMorva="/World/Morva/L4_RoomMorva",
               LobbyMorva="/World/Morva/LobbyMorva", dooropen="/World/Sounds/DoorOpen",
               TableFall="/World/Sounds/TableFall", Bedsound="/World/Sounds/Bed", Hand="/Canvas/controlls/Hand")
    ray.update(door_paths(plan))
    cam = obj("PlayerCamera", position=(0, EYE_HEIGHT - 0.9, 0), tag="MainCamera", layer=IGNORE_RAYCAST,
              components=camera(depth=0, torch=True) + [comp("RayCast", **ray)])
    return obj("Player", active=False, position=(4.0, 0.9, 11.0), layer=IGNORE_RAYCAST, tag="Player", components=[
        comp("Rigidbody", mass=70, freezeRotation=True),
        comp("CapsuleCollider", radius=PLAYER_RADIUS, height=1.8, friction=0),
        comp("RigidbodyFirstPersonController", cam="/Player/PlayerCamera", forwardSpeed=4.0, backwardSpeed=2.5,
             strafeSpeed=3.0),
        comp("MouseLook", cam="/Player/PlayerCamera", XSensitivity=0.15, YSensitivity=0.15, MinimumX=-60,
             MaximumX=60),
        comp("MyScript", Joysticks="/Canvas/controlls/Joystick", Touch="/Canvas/controlls/TouchField"),
    ], children=[cam])


def sounds(plan):
    """The scripted sounds, each with its caption; the door's caption names
    the way to the leaf that swings (the left leaf of each door)."""
    return level_sound.sounds(["/World/Hospital/Doors/Door%s/Left" % DOORS[letter][0] for letter, *_ in plan.doors()])


# ---- the scene -----------------------------------------------------------------------


def game_manager():
    return obj("GameManager", components=[comp(
        "GameManager", Objective="/Canvas/Objective", Levels=["/Level1", "/Level2", "/Level3", "/Level4"],
        CutSceneCam=["/CutSceneCam"], controlls="/Canvas/controlls", Player="/Player",
        Plusmark="/Canvas/Plusmark",
        Level_start_point=["/Level%d/StartPoint" % n for n in range(1, 5)],
        Pause_Dialouge_Box="/Canvas/PauseDialog", Level_Complete_Dialogbox="/Canvas/LevelComplete",
        Level_Fail="/Canvas/LevelFailed", audiosource=["/Audio/Ambience", "/Audio/Music"])])




def death_screen(canvas):
    """The canvas's part in a death: the strike's flash after the blood
    overlay, and the level-failed title that says why (FailReason)."""
    children = canvas["children"]
    at = next(i for i, c in enumerate(children) if c["name"] == "Blood") + 1
    children.insert(at, obj("Strike", layer=UI_LAYER, active=False, components=[
        comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0], anchoredPosition=[0, 0, 0]),
        comp("Image", color=[1.0, 0.9, 0.86, 0], raycastTarget=False),
        comp("StrikeView", view="/Player/PlayerCamera")]))
    failed = next(c for c in children if c["name"] == "LevelFailed")
    box = next(c for c in failed["children"] if c["name"] == "Box")
    title = next(c for c in box["children"] if c["name"] == "Title")
    title["components"].append(comp("FailReason", bar="/Level4/RewardDialogue/Bar"))


def scene(plan, ui):
    by_name = {o["name"]: o for o in ui["objects"]}
    canvas = by_name["Canvas"]
    death_screen(canvas)
    objective = next(c for c in canvas["children"] if c["name"] == "Objective")
    for i, text in enumerate(OBJECTIVES):
        child = objective["children"][i]
        for c in child["components"]:
            if c["type"] == "Text":
                c["fields"]["text"] = text
    world = obj("World", children=[
        environment(),
        building(plan),
        furniture(),
        wayfinding(plan),
        obj("Morva", children=[morva_placement(*m) for m in MORVA]),
        sounds(plan),
    ])
    audio_root = obj("Audio", children=[
        obj("Ambience", components=[audio_source("Music", volume=0.6, loop=True, play_on_awake=True)]),
        obj("Music", components=[audio_source(volume=0.8, loop=True)]),
    ])
    objects = [by_name["AdsController"], by_name["RatingController"], by_name["MoreGManager"],
               reward_buttons_toggle(by_name), game_manager(),
               audio_root, world,
               cut_scene_camera(), player(plan), level1(), level2(), level3(), level4(), canvas]
    level_sound.caption_morva(objects)
    level_sound.check_audio(objects)
    return {"objects": objects}


def reward_buttons_toggle(ui_objects):
    """The scene's own copy of the reward buttons' remote toggle: the kept
    one came with the main menu, so this copy only applies the saved state
    to the level-failed dialog's "Watch a video" as the level loads, then
    goes."""
    toggle = ui_objects["ElementsManager"]
    assert any(c["type"] == "SomeElementsManager" and c["fields"]["elementsToManage"]
               for c in toggle["components"]), "the reward buttons' toggle lists no button"
    return toggle


def environment():
    """Ambient light and fog, the same at every quality level: the fog
    starts a fifth of the way out and is complete at 20 m, so what stands
    8 m away is still four-fifths itself."""
    return obj("Environment", components=[comp("Environment", ambient=[0.12, 0.125, 0.13, 1],
                                               fogColor=[0.01, 0.012, 0.015, 1], fogDistance=20)])


def render(plan_path, ui_path):
    plan = Plan(read_plan(plan_path))
    with open(ui_path) as f:
        ui = json.load(f)
    return json.dumps(scene(plan, ui), indent=1) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed scene, write nothing")
    parser.add_argument("--plan", default=os.path.join(HERE, "hospital.plan"))
    parser.add_argument("--ui", default=os.path.join(HERE, "gameplay_ui.json"))
    parser.add_argument("--out", default=SCENE)
    args = parser.parse_args(argv)
    text = render(args.plan, args.ui)
    if args.check:
        try:
            with open(args.out) as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print("%s is not what %s writes; run it to rebuild the scene" % (args.out, __file__),
                  file=sys.stderr)
            return 1
        return 0
    with open(args.out, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
