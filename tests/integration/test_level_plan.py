"""The GamePlay scene is what the level tool writes from the floor plan, and
the content the game's components rely on is in it: both leaves of every
double door with the door's tag and clip, each level's start point, exit
trigger and intro, and Morva's placements with their patrols."""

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


if __name__ == "__main__":
    unittest.main()
