"""The GamePlay scene is what the level tool writes from the floor plan, and
the content the game's components rely on is in it: both leaves of every
double door with the door's tag and clip, each level's start point, exit
trigger and intro, and Morva's placements with their patrols."""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "level", "build_gameplay.py")
SCENE = os.path.join(ROOT, "assets", "scenes", "GamePlay.json")

# Door field -> (tag, clip of element 0, clip of element 1), as the ray caster plays them.
DOORS = {
    "Room1Door": ("Room1", "R1_Left", "R1_Right"),
    "Room2Door": ("Room2", "RightDoorAnim", "LeftDoorAnim"),
    "Room3Door": ("Room3", "R3_Left", "R3_Right"),
    "Room4Door": ("Room4", "R4_Left", "R4_Right"),
    "WardDoor1": ("Ward1", "Ward1_Right", "Ward1_Left"),
    "WardDoor2": ("Ward2", "Ward2_Left", "Ward2_Right"),
    "WardDoor3": ("Ward3", "Ward3_Left", "Ward3_Right"),
    "WardDoor4": ("Ward4", "Ward4_Right", "Ward4_Left"),
    "WardDoor5": ("Ward5", "Ward5_Left", "Ward5_Right"),
    "ExitDoor1": ("Exit1", "Exit1_Left", "Exit1_Right"),
}


def index(scene):
    """Every object by path."""
    out = {}

    def walk(o, parent):
        path = parent + "/" + o["name"]
        out[path] = o
        for c in o.get("children", []):
            walk(c, path)

    for o in scene["objects"]:
        walk(o, "")
    return out


def component(o, type_name):
    return next((c for c in o.get("components", []) if c["type"] == type_name), None)


class LevelTool(unittest.TestCase):
    def test_the_committed_scene_is_what_the_tool_writes(self):
        r = subprocess.run([sys.executable, TOOL, "--check"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_changed_plan_no_longer_agrees(self):
        with tempfile.TemporaryDirectory() as tmp:
            plan = os.path.join(tmp, "hospital.plan")
            with open(os.path.join(ROOT, "tools", "level", "hospital.plan")) as f:
                rows = f.read().splitlines()
            rows = [r.replace("#.......#", "#...#...#", 1) if r.startswith("#....") else r for r in rows]
            with open(plan, "w") as f:
                f.write("\n".join(rows) + "\n")
            r = subprocess.run([sys.executable, TOOL, "--check", "--plan", plan], capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn("run it to rebuild", r.stderr)


    def test_the_tool_refuses_a_scene_whose_scripted_sound_would_play_as_it_loads(self):
        found = importlib.util.spec_from_file_location("level_sound", os.path.join(os.path.dirname(TOOL),
                                                                                  "level_sound.py"))
        tool = importlib.util.module_from_spec(found)
        found.loader.exec_module(tool)
        source = lambda **fields: [{"name": "Sounds", "children": [
            {"name": "Door", "components": [{"type": "AudioSource", "fields": fields}]}]}]
        tool.check_audio(source(clip="DoorOpen", volume=1, loop=False, playOnAwake=False))
        for fields, why in ((dict(clip="DoorOpen", volume=1, loop=False), "does not write playOnAwake"),
                            (dict(clip="DoorOpen", volume=1, playOnAwake=False), "does not write loop"),
                            (dict(clip="DoorOpen", volume=1, loop=False, playOnAwake=True), "plays on awake")):
            with self.subTest(why=why):
                with self.assertRaises(SystemExit) as caught:
                    tool.check_audio(source(**fields))
                self.assertIn("/Sounds/Door: ", str(caught.exception))
                self.assertIn(why, str(caught.exception))


class SceneContent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCENE) as f:
            cls.objects = index(json.load(f))
        cls.ray = component(cls.objects["/Player/PlayerCamera"], "RayCast")["fields"]

    def test_every_double_door_has_two_tagged_leaves_with_their_clips(self):
        for field, (tag, clip0, clip1) in DOORS.items():
            with self.subTest(door=field):
                leaves = self.ray[field]
                self.assertEqual(len(leaves), 2)
                for path, clip in zip(leaves, (clip0, clip1)):
                    leaf = self.objects[path]
                    self.assertEqual(leaf.get("tag"), tag)
                    self.assertIsNotNone(component(leaf, "BoxCollider"), path)
                    clips = [c["name"] for c in component(leaf, "Animation")["fields"]["clips"]]
                    self.assertEqual(clips, [clip])

    def test_every_reference_of_the_ray_caster_and_morva_exists(self):
        for name, value in self.ray.items():
            for path in value if isinstance(value, list) else [value]:
                self.assertIn(path, self.objects, "RayCast.%s" % name)
        table = self.objects[self.ray["roomtable"]]
        self.assertEqual(table["tag"], "RoomThings")
        self.assertEqual([c["name"] for c in component(table, "Animation")["fields"]["clips"]], ["RoomThngs"])
        for placement in ("LobbyMorva", "L1_RoomMorva", "L2_RoomMorva", "L3_RoomMorva", "L4_RoomMorva"):
            with self.subTest(placement=placement):
                root = self.objects[self.ray[placement]]
                self.assertEqual(root.get("active", True), placement == "LobbyMorva")
                enemy = component(root["children"][0], "Enemy")["fields"]
                self.assertGreaterEqual(len(enemy["waypoint"]), 2)
                for ref in enemy["waypoint"] + [enemy["player"], enemy["soundenemy"], enemy["bloodimg"]]:
                    self.assertIn(ref, self.objects)

    def test_morva_carries_a_body_the_walls_hold_and_the_ray_looks_past(self):
        for placement in ("LobbyMorva", "L1_RoomMorva", "L2_RoomMorva", "L3_RoomMorva", "L4_RoomMorva"):
            with self.subTest(placement=placement):
                figure = self.objects[self.ray[placement]]["children"][0]
                body = component(figure, "Rigidbody")["fields"]
                self.assertFalse(body["useGravity"])
                self.assertFalse(body.get("isKinematic", False), "a kinematic body is not held by walls")
                self.assertEqual(body["constraints"] & (4 | 112), 4 | 112, "height and rotation frozen")
                capsule = component(figure, "CapsuleCollider")["fields"]
                bottom = capsule["center"][1] - capsule["height"] / 2
                top = capsule["center"][1] + capsule["height"] / 2
                self.assertGreater(bottom, 0.02, "her feet would drag on the floor")
                self.assertLess(top, 2.2, "she would not pass under a lintel")
                self.assertEqual(figure.get("layer"), 2)
        lobby = self.objects[self.ray["LobbyMorva"]]["children"][0]
        self.assertTrue(component(lobby, "itwana")["fields"]["repeat"], "she goes back to her start on return")

    def test_a_closed_doorway_is_filled_by_a_tagged_block_the_opening_clip_switches_off(self):
        # Across a closed door the player and Morva stand at least the leaf
        # and the block apart, plus both radii: more than her strike (1.5 m).
        radii = (component(self.objects["/Player"], "CapsuleCollider")["fields"]["radius"]
                 + component(self.objects[self.ray["LobbyMorva"]]["children"][0], "CapsuleCollider")["fields"]["radius"])
        for field, (tag, _, _) in DOORS.items():
            for path in self.ray[field]:
                with self.subTest(leaf=path):
                    block = self.objects[path + "/Block"]
                    self.assertEqual(block.get("tag"), tag)
                    depth = component(block, "BoxCollider")["fields"]["size"][2]
                    leaf = component(self.objects[path], "BoxCollider")["fields"]["size"][2]
                    self.assertGreater(depth + leaf + radii, 1.5, "Morva could strike through the closed door")
                    curves = component(self.objects[path], "Animation")["fields"]["clips"][0]["curves"]
                    off = [c for c in curves if c.get("target") == "Block" and c["property"] == "active"]
                    self.assertEqual(off[0]["keys"][0], {"time": 0, "value": False})

    def test_the_gaze_triggers_carry_a_reach_volume_with_their_tag(self):
        for tag in ("L1_Bed", "L2_Bed", "Bed", "L4_Bed", "RoomThings", "Difficulty"):
            with self.subTest(tag=tag):
                thing = next(o for o in self.objects.values() if o.get("tag") == tag)
                boxes = [c["fields"] for c in thing["components"] if c["type"] == "BoxCollider"]
                reach = [b for b in boxes if b.get("isTrigger")]
                self.assertEqual(len(reach), 1)
                self.assertGreaterEqual(reach[0]["size"][1], 1.3)

    def test_each_level_has_its_start_exit_intro_and_gaze_trigger(self):
        triggers = {1: "L1_Bed", 2: "L2_Bed", 3: "Bed", 4: "L4_Bed"}
        for level in range(1, 5):
            with self.subTest(level=level):
                root = "/Level%d" % level
                self.assertIn(root + "/StartPoint", self.objects)
                complete = self.objects[root + "/Complete"]
                self.assertEqual(complete["tag"], "Complete")
                self.assertTrue(component(complete, "BoxCollider")["fields"]["isTrigger"])
                tags = [o.get("tag") for p, o in self.objects.items() if p.startswith(root + "/")]
                self.assertIn(triggers[level], tags)
                if level > 1:
                    intro = self.objects[root]["children"][0]
                    self.assertEqual(intro["name"], "Intro")
                    camera = self.objects[root + "/Intro/IntroCamera"]
                    self.assertIsNotNone(component(camera, "itwana"))
                    self.assertIsNotNone(component(camera, "Camera"))
        self.assertIn("Difficulty", [o.get("tag") for o in self.objects.values()])
        self.assertIsNotNone(component(self.objects["/CutSceneCam"], "Animation"))

    def test_every_sound_says_whether_it_plays_on_awake_and_only_the_ambience_does(self):
        # The engine's default is to play on awake: a source that leaves it
        # out would sound its door, bed, trolley or hit as the level loads.
        sources = {p: component(o, "AudioSource")["fields"] for p, o in self.objects.items()
                   if component(o, "AudioSource")}
        self.assertGreaterEqual(len(sources), 11)
        for path, fields in sources.items():
            with self.subTest(source=path):
                self.assertIn("playOnAwake", fields)
                self.assertIn("loop", fields)
                self.assertEqual(fields["playOnAwake"], path == "/Audio/Ambience")

    def test_every_scripted_sound_has_a_caption_that_reads_it(self):
        captioned = {p for p, o in self.objects.items() if component(o, "SoundCaption")}
        scripted = {self.ray["dooropen"], self.ray["TableFall"], self.ray["Bedsound"]}
        for placement in ("LobbyMorva", "L1_RoomMorva", "L2_RoomMorva", "L3_RoomMorva", "L4_RoomMorva"):
            figure = self.ray[placement] + "/Morva"
            scripted |= {figure, component(self.objects[figure], "Enemy")["fields"]["soundenemy"]}
        self.assertEqual(scripted - captioned, set())
        for path in scripted:
            fields = component(self.objects[path], "SoundCaption")["fields"]
            self.assertTrue(fields["text"], path)
            self.assertIn(fields["listener"], self.objects)
            for place in fields.get("places", []):
                self.assertIn(place, self.objects)
        overlay = component(self.objects["/Canvas/Captions"], "Captions")["fields"]
        self.assertIn(overlay["label"], self.objects)


if __name__ == "__main__":
    unittest.main()
