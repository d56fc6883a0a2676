"""Morva in the level: her figure (gown, face, long arms), her body and
behaviour, and where she waits on each level."""

from level_objects import IGNORE_RAYCAST, STRIKE_PATH, comp, mesh, obj, r3  # noqa: F401
from level_sound import audio_source


def morva_eyes():
    """Two glowing eyes deep in dark sockets of her face, big enough to show
    as two red points from 8 m at the lowest render scale: what a player
    sees of her in the dark. They stay at the height they always had
    (2.1 m), on the face that hangs forward of her stooped shoulders."""
    glow = [1, 0.25, 0.12, 1]
    socket = [0.06, 0.03, 0.03, 1]
    return obj("Eyes", position=(0, 2.1, 0.53), children=[
        obj("EyeL", position=(-0.065, 0, 0.02), components=[
            mesh((0.12, 0.09, 0.03), socket, "glow", shape="sphere", offset=(0, 0.005, -0.01)),
            mesh((0.085, 0.055, 0.03), glow, "glow", shape="sphere")]),
        obj("EyeR", position=(0.065, 0, 0.02), components=[
            mesh((0.12, 0.09, 0.03), socket, "glow", shape="sphere", offset=(0, 0.005, -0.01)),
            mesh((0.085, 0.055, 0.03), glow, "glow", shape="sphere")])])


MORVA_SKIN = [0.72, 0.72, 0.66, 1]   # grey-white, like something kept from the light
MORVA_CLOTH = [0.1, 0.09, 0.085, 1]  # a soiled dark gown
MORVA_HAIR = [0.05, 0.045, 0.04, 1]


def morva_arm(name, side):
    """One arm from the shoulder: a torn sleeve, then a long bony bare arm
    whose hand, with three long fingers, hangs at her knees. The clips
    swing it about the shoulder."""
    fingers = [mesh((0.02, 0.24, 0.02), MORVA_SKIN, "figure", offset=(dx, -1.5, 0.09 + dz))
               for dx, dz in ((-0.03, 0.01), (0.0, 0.03), (0.03, 0.01))]
    return obj(name, position=(side * 0.27, 2.15, 0.25), components=[
        mesh((0.13, 0.55, 0.13), MORVA_CLOTH, "plain", offset=(0, -0.22, 0.04)),  # the sleeve
        mesh((0.055, 1.15, 0.055), MORVA_SKIN, "figure", offset=(0, -0.74, 0.08)),
        mesh((0.08, 0.12, 0.035), MORVA_SKIN, "figure", offset=(0, -1.33, 0.09)),  # the palm
    ] + fingers)


def morva_figure(waypoint_paths):
    """Morva: a tall, thin figure in a long dark gown, stooped, her pale
    face hanging forward below the hump of her shoulders, lank hair either
    side of it, arms so long her hands hang at her knees. She walks her
    waypoints (Enemy), with an animator over three clips and her own voice."""
    clips = [
        {"name": "MorvaIdle", "length": 2, "wrap": "pingPong", "curves": [
            {"target": "Body", "property": "localPosition",
             "keys": [{"time": 0, "value": [0, 1.0, 0]}, {"time": 2, "value": [0, 1.04, 0]}]}]},
        {"name": "MorvaWalk", "length": 0.8, "wrap": "pingPong", "curves": [
            {"target": "ArmL", "property": "localEulerAngles",
             "keys": [{"time": 0, "value": [-25, 0, 0]}, {"time": 0.8, "value": [25, 0, 0]}]},
            {"target": "ArmR", "property": "localEulerAngles",
             "keys": [{"time": 0, "value": [25, 0, 0]}, {"time": 0.8, "value": [-25, 0, 0]}]}]},
        {"name": "MorvaAttack", "length": 0.35, "wrap": "pingPong", "curves": [
            {"target": "ArmL", "property": "localEulerAngles",
             "keys": [{"time": 0, "value": [-80, 0, 0]}, {"time": 0.35, "value": [-120, 0, 0]}]},
            {"target": "ArmR", "property": "localEulerAngles",
             "keys": [{"time": 0, "value": [-80, 0, 0]}, {"time": 0.35, "value": [-120, 0, 0]}]}]},
    ]
    animator = comp("Animator", parameters={"isIdle": True, "isWalking": False, "isAttacking": False},
                    defaultState="Idle",
                    states=[{"name": "Idle", "clip": "MorvaIdle"}, {"name": "Walk", "clip": "MorvaWalk"},
                            {"name": "Attack", "clip": "MorvaAttack"}],
                    transitions=[
                        {"from": "*", "to": "Attack", "parameter": "isAttacking", "value": True},
                        {"from": "*", "to": "Walk", "parameter": "isWalking", "value": True},
                        {"from": "Walk", "to": "Idle", "parameter": "isWalking", "value": False},
                        {"from": "Attack", "to": "Idle", "parameter": "isAttacking", "value": False}])
    # The gown from her feet to the chest, its skirt wider, a strip torn
    # from its hem; the
    # back leans forward from the hips (the stoop), ending in the hump of the
    # shoulders above the head.
    body = obj("Body", position=(0, 1.0, 0), components=[
        mesh((0.4, 1.5, 0.34), MORVA_CLOTH, "plain", shape="cylinder", offset=(0, -0.2, 0)),
        mesh((0.5, 1.05, 0.42), MORVA_CLOTH, "plain", shape="cylinder", offset=(0, -0.43, 0)),  # the skirt
        mesh((0.12, 0.3, 0.03), MORVA_CLOTH, "plain", offset=(-0.16, -0.95, 0.24)),
    ], children=[
        obj("Back", position=(0, 0.5, 0), euler=(20, 0, 0), components=[
            mesh((0.36, 0.85, 0.26), MORVA_CLOTH, "plain", shape="cylinder", offset=(0, 0.4, 0)),
            mesh((0.58, 0.26, 0.34), MORVA_CLOTH, "plain", shape="sphere", offset=(0, 0.8, -0.02))]),
    ])
    head = obj("Head", position=(0, 2.13, 0.42), euler=(12, 0, 0), components=[
        mesh((0.24, 0.36, 0.27), MORVA_SKIN, "figure", shape="sphere"),
        # The mouth hangs open, a long dark hole under the eyes.
        mesh((0.07, 0.12, 0.03), [0.1, 0.01, 0.01, 1], "glow", shape="sphere", offset=(0, -0.11, 0.115)),
        # Hair: a dark hood of it behind the face, lank strands either side.
        mesh((0.3, 0.4, 0.26), MORVA_HAIR, "plain", shape="sphere", offset=(0, 0.03, -0.05)),
        mesh((0.05, 0.55, 0.05), MORVA_HAIR, "plain", offset=(-0.12, -0.28, 0.04)),
        mesh((0.05, 0.6, 0.05), MORVA_HAIR, "plain", offset=(0.12, -0.3, 0.04)),
        comp("Light", kind="point", color=[1.0, 0.25, 0.2, 1], intensity=1.2, range=4.5)])
    eyes = morva_eyes()
    arm_l = morva_arm("ArmL", -1)
    arm_r = morva_arm("ArmR", 1)
    return obj("Morva", components=[
        comp("Enemy", player="/Player", waypoint=waypoint_paths, hitSound="Hit", Enemysound="MorvaBreath",
             soundenemy="/World/Sounds/MorvaHit", bloodimg="/Canvas/Blood", strike=STRIKE_PATH),
        comp("Animation", playAutomatically=False, clips=clips),
        animator,
        audio_source(volume=0.7),
    ], children=[body, head, eyes, arm_l, arm_r])


# Morva's body: a capsule that the physics world keeps out of walls, closed
# doors and furniture while her behaviour walks her by her transform. Gravity
# is off and height and rotation are frozen, so on open floor she goes
# exactly where she is walked and turns only as she turns herself; the drag
# ends within a step any push she takes from something moving (a swinging
# leaf, the player). Constraints: y position (4) and all rotations (112).
MORVA_RADIUS = 0.3
MORVA_BODY = dict(mass=60, useGravity=False, drag=1000, constraints=4 | 112)


def morva_placement(name, start, yaw, waypoints, active):
    """A placement: Morva standing at `start`, and the loop of points she
    walks, kept beside her (not under her) so they stay put. The lobby's
    figure goes back to where it started whenever its placement comes back
    (level 3's return to the lobby): a tween trigger that watches for its
    reactivation, with a request that changes nothing."""
    base = "/World/Morva/%s/Waypoints/" % name
    points = [obj("W%d" % i, position=(x, 0, z)) for i, (x, z) in enumerate(waypoints)]
    figure = morva_figure([base + p["name"] for p in points])
    figure["position"] = r3((start[0], 0, start[1]))
    if yaw:
        figure["euler"] = r3((0, yaw, 0))
    # The ray caster looks past her, as before she had a body.
    figure["layer"] = IGNORE_RAYCAST
    figure["components"] += [
        comp("Rigidbody", **MORVA_BODY),
        # Her feet clear the floor, her head the lintels (2.2 m).
        comp("CapsuleCollider", radius=MORVA_RADIUS, height=1.9, center=[0, 1.05, 0], friction=0),
    ]
    if name == "LobbyMorva":
        figure["components"].append(comp("itwana", type=1, method=1, axis=7, x=1.0, y=1.0, z=1.0, time=0.1,
                                         delay=0.0, easeType=21, loopType=0, Onclick=False, repeat=True))
    return obj(name, active=active, children=[figure, obj("Waypoints", children=points)])


# Where Morva stands and walks: the lobby, and the room each level's scripted
# chain sends her to. She counts a point as reached 5 m away and turns
# slowly, and walls hold her, so each loop is two points out beyond a wall
# of her room, 4.3 m behind it: she walks along that wall towards one until
# it is within reach, about 2.5 m short of the point's foot, turns towards
# the other and walks back. Each room's search runs along its far side from
# the way out of that level (the back wall of room 2, room 4's east half,
# room 1's back wall, ward 2's wall with ward 1), more than 7 m from it; in
# the lobby she walks its west wall, from beside the corridor's mouth to
# about 7 m north of the exit door, which she therefore guards, and she
# starts (and comes back, on level 3) at its north end, about 9.5 m from
# the exit door.
MORVA = [
    ("LobbyMorva", (15.4, 14.2), 180, [(11.0, 7.0), (11.0, 17.0)], True),
    ("L1_RoomMorva", (37.0, 9.6), 270, [(33.0, 5.0), (41.0, 5.0)], False),
    ("L2_RoomMorva", (32.0, 9.6), 90, [(34.0, 5.0), (28.0, 5.0)], False),
    ("L3_RoomMorva", (7.6, 24.5), 0, [(12.0, 30.0), (12.0, 19.5)], False),
    ("L4_RoomMorva", (4.0, 9.6), 270, [(0.0, 5.0), (8.0, 5.0)], False),
]
