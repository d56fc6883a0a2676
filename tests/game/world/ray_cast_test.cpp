// The interaction raycaster: gaze and tap on the door table, a scripted bed
// chain in game time, the completion trigger and a configuration error.
#include "game/world/ray_cast.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/flow/game_manager.h"
#include "platform/anim/animation.h"
#include "platform/anim/animation_system.h"
#include "platform/physics/collider.h"
#include "platform/prefs/pref_store.h"
#include "tests/game/flow/flow_test_support.h"
#include "tests/game/world/world_test_support.h"

namespace morva::world_test {
namespace {

// One row of the door table: looking at an object tagged `tag` and tapping must play `clip0` on
// leaf 0 and `clip1` on leaf 1 of `field`, then set `flag`.
struct DoorCase {
  const char* tag;
  const char* field;  // the leaf array
  const char* clip0;
  const char* clip1;
  const char* flag;
};

// The clip order follows the leaf index, not the side: Room2, Ward1 and Ward4 list their
// right-hand clip first, so don't sort these rows into a uniform left-right order.
const DoorCase kDoors[] = {
    {"Room1", "Room1Door", "R1_Left", "R1_Right", "room1Opened"},
    {"Room2", "Room2Door", "RightDoorAnim", "LeftDoorAnim", "room2Opened"},
    {"Room3", "Room3Door", "R3_Left", "R3_Right", "room3Opened"},
    {"Room4", "Room4Door", "R4_Left", "R4_Right", "room4Opened"},
    {"Ward1", "WardDoor1", "Ward1_Right", "Ward1_Left", "ward1Opened"},
    {"Ward2", "WardDoor2", "Ward2_Left", "Ward2_Right", "ward2Opened"},
    {"Ward3", "WardDoor3", "Ward3_Left", "Ward3_Right", "ward3Opened"},
    {"Ward4", "WardDoor4", "Ward4_Right", "Ward4_Left", "ward4Opened"},
    {"Ward5", "WardDoor5", "Ward5_Left", "Ward5_Right", "ward5Opened"},
    {"Exit1", "ExitDoor1", "Exit1_Left", "Exit1_Right", "exit1Opened"},
};

// Leaf() adds the whole list to each leaf, so a clip meant for another door would still be there
// to play and would show up as a wrong name in Clip(). "RoomThngs" is spelled as the raycaster
// plays it.
const char* kAllClips[] = {"R1_Left",    "R1_Right",    "RightDoorAnim", "LeftDoorAnim", "R3_Left",
                           "R3_Right",   "R4_Left",     "R4_Right",      "Ward1_Right",  "Ward1_Left",
                           "Ward2_Left", "Ward2_Right", "Ward3_Left",    "Ward3_Right",  "Ward4_Right",
                           "Ward4_Left", "Ward5_Left",  "Ward5_Right",   "Exit1_Left",   "Exit1_Right",
                           "RoomThngs"};

// A player's eye at the origin looking along +z, with every scene reference
// of the raycaster set, and boxes to look at placed on demand.
class Scene : public World {
 public:
  // A `level` of 0 leaves "LevelNo" unwritten, which is how a test gets the missing-key case. The
  // member initializers below have already opened the store and installed physics and animation
  // when this body runs.
  explicit Scene(int level) {
    Imports::Parts parts;
    parts.prefs = prefs;
    ProvideImports(engine, std::move(parts));
    if (level > 0) prefs->SetInt("LevelNo", level);
    // At 100 seconds the clip outlasts the longest test, about 23 seconds of game time, so
    // isPlaying() can't turn false just because a sound ran out.
    AudioClipPtr longClip = audio.clips().Add("Long", 100.0f);
    auto source = [&](const char* name) {
      auto* s = Spawn(name)->AddComponent<AudioSource>();
      s->playOnAwake = false;
      s->clip = longClip;
      return s;
    };
    eye = Spawn("Eye");
    ray = eye->AddComponent<RayCast>();
    ray->crossair = Spawn("Crossair")->AddComponent<Image>();
    // Blue satisfies neither Red() nor White(), so either one turning true proves that the
    // raycaster wrote the colour.
    ray->crossair->color = Color{0, 0, 1, 1};
    ray->Hand = Spawn("Hand");
    ray->Hand->SetActive(false);
    ray->dooropen = source("DoorOpen");
    ray->TableFall = source("TableFall");
    ray->Bedsound = source("BedSound");
    ray->roomtable = Leaf("RoomTable");
    ray->LobbyMorva = Spawn("LobbyMorva");
    // The four room placements start hidden while the lobby one stays active, so a move of Morva
    // is visible as both sides flipping.
    for (auto* room : {&ray->L1_RoomMorva, &ray->L2_RoomMorva, &ray->L3_RoomMorva, &ray->L4_RoomMorva}) {
      *room = Spawn("RoomMorva");
      (*room)->SetActive(false);
    }
    for (const DoorCase& d : kDoors)
      Doors(d.field) = {Leaf(std::string(d.field) + "_0"), Leaf(std::string(d.field) + "_1")};
  }

  // Maps a table name to the raycaster's array. A name that matches no branch yields ExitDoor1, so
  // a new row in kDoors needs its own branch here.
  std::vector<Ref<GameObject>>& Doors(std::string_view field) {
    if (field == "Room1Door") return ray->Room1Door;
    if (field == "Room2Door") return ray->Room2Door;
    if (field == "Room3Door") return ray->Room3Door;
    if (field == "Room4Door") return ray->Room4Door;
    if (field == "WardDoor1") return ray->WardDoor1;
    if (field == "WardDoor2") return ray->WardDoor2;
    if (field == "WardDoor3") return ray->WardDoor3;
    if (field == "WardDoor4") return ray->WardDoor4;
    if (field == "WardDoor5") return ray->WardDoor5;
    return ray->ExitDoor1;
  }
  // Leaves stand 50 units away and get no collider here, which keeps them out of the 1-unit gaze.
  // With automatic play off, a clip becomes current only when something plays it.
  GameObject* Leaf(std::string name) {
    GameObject* g = Spawn(std::move(name), {0, 0, 50});
    auto* anim = g->AddComponent<Animation>();
    anim->playAutomatically = false;
    for (const char* c : kAllClips) anim->AddClip(AnimationClip{c, 100.0f});
    return g;
  }
  static std::string Clip(const Ref<GameObject>& leaf) {
    return leaf->GetComponent<Animation>()->currentClip();
  }

  // Puts a box with `tag` `distance` ahead of the eye (others are moved away).
  GameObject* LookAt(const std::string& tag, float distance = 0.6f) {
    // The old target is moved far out of range rather than destroyed, so only the new box can be
    // hit.
    if (target) target->transform().localPosition = {0, 0, 500};
    // The box is 0.2 deep, so its centre goes 0.1 past `distance` to put the near face exactly
    // there: 0.6 gives a centre at 0.7 and faces at 0.6 and 0.8.
    target = Spawn("Target:" + tag, {0, 0, distance + 0.1f});
    target->SetTag(tag);
    target->AddComponent<BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
    return target;
  }
  void LookAway() {
    if (target) target->transform().localPosition = {0, 0, 500};
    target = nullptr;
  }
  bool Flag(const char* name) { return Get(*ray, name).get<bool>(); }
  // Red and white differ only in green; blue is not checked by either helper.
  bool Red() { return ray->crossair->color.r == 1 && ray->crossair->color.g == 0; }
  bool White() { return ray->crossair->color.r == 1 && ray->crossair->color.g == 1; }

  flow_test::ScratchDir dir;
  // Must stay declared after `dir`, because members are initialized in declaration order and the
  // store's path comes from that folder.
  std::shared_ptr<PrefStore> prefs =
      std::shared_ptr<PrefStore>(PrefStore::Open(dir.path() / "prefs.sqlite3", engine.log()));
  PhysicsWorld& physics = PhysicsWorld::Install(engine);
  AnimationSystem& animation = AnimationSystem::Install(engine);
  GameObject* eye = nullptr;
  RayCast* ray = nullptr;
  GameObject* target = nullptr;
};

TEST(RayCast, DoorTableGazeShowsHandTapOpensOnce) {
  for (const DoorCase& d : kDoors) {
    SCOPED_TRACE(d.tag);
    Scene s(1);
    // Start hooks run in the next frame, so this one lets the raycaster start before there is
    // anything to look at.
    s.Frames(1);
    s.LookAt(d.tag);
    s.Frames(1);
    EXPECT_TRUE(s.Red());
    EXPECT_TRUE(s.ray->Hand->activeSelf());
    // The gaze only offers the hand; the door must stay shut until the tap.
    EXPECT_FALSE(s.Flag(d.flag));

    s.ray->HandClick();
    EXPECT_FALSE(s.ray->Hand->activeSelf());
    EXPECT_TRUE(s.White());
    EXPECT_TRUE(s.ray->dooropen->isPlaying());
    std::vector<Ref<GameObject>>& leaves = s.Doors(d.field);
    EXPECT_EQ(Scene::Clip(leaves[0]), d.clip0);
    EXPECT_EQ(Scene::Clip(leaves[1]), d.clip1);
    EXPECT_TRUE(s.Flag(d.flag));

    // Open now: gazing and tapping again change nothing.
    s.Frames(30);
    // Half a second in, both positions are well above zero. A second opening would restart the
    // sound and the clip, so finding neither position lower after the next tap shows that nothing
    // was replayed.
    const float soundAt = s.ray->dooropen->time();
    const double leafAt = leaves[0]->GetComponent<Animation>()->time();
    EXPECT_GT(soundAt, 0.0f);
    s.Frames(1);
    s.ray->HandClick();
    EXPECT_TRUE(s.White());
    EXPECT_FALSE(s.ray->Hand->activeSelf());
    EXPECT_GE(s.ray->dooropen->time(), soundAt);
    EXPECT_GE(leaves[0]->GetComponent<Animation>()->time(), leafAt);
  }
}

TEST(RayCast, MissAndUntaggedGaze) {
  Scene s(1);
  s.Frames(1);
  s.LookAt("Room3");
  s.Frames(1);
  ASSERT_TRUE(s.Red());
  // Empty space: nothing changes, and a tap does nothing.
  s.LookAway();
  // The near face is at 1.5 and the centre at 1.6, so the ray ends before it reaches the box.
  s.LookAt("Room3", 1.5f);  // beyond the 1-unit range
  s.Frames(1);
  // The red crosshair and the hand are left over from the earlier hit, since a miss resets
  // neither. What disarms the tap is `lastHit`, which the miss does clear.
  EXPECT_TRUE(s.Red());
  EXPECT_TRUE(s.ray->Hand->activeSelf());
  EXPECT_TRUE(World::Get(*s.ray, "lastHit").is_null());
  s.ray->HandClick();
  EXPECT_FALSE(s.Flag("room3Opened"));
  EXPECT_FALSE(s.ray->dooropen->isPlaying());
  // An untagged object in range: white, hand hidden.
  s.LookAt("Untagged");
  // Unlike a miss, a hit on an object without a known tag does reset the crosshair and the hand.
  s.Frames(1);
  EXPECT_TRUE(s.White());
  EXPECT_FALSE(s.ray->Hand->activeSelf());
}

TEST(RayCast, L1BedOpensRoom2ThenMovesMorvaInGameTime) {
  Scene s(2);  // no level test for this tag
  s.Frames(1);
  s.LookAt("L1_Bed");
  s.Frames(1);
  EXPECT_TRUE(s.Red());
  EXPECT_TRUE(s.ray->Bedsound->isPlaying());
  EXPECT_TRUE(s.Flag("bedUsed"));
  s.LookAway();

  // Advance runs whole steps of 1/32 s, so 1.9 becomes 61 steps or 1.906 s, and the later 0.2
  // becomes 7 steps, reaching 2.125 s. The two checks thus bracket the opening at 2 s.
  s.Advance(1.9);
  EXPECT_FALSE(s.Flag("room2Opened"));
  // Paused: the pending opening waits.
  s.engine.time().SetTimeScale(0);
  // These are five seconds of unscaled time, far more than the remaining wait, so an opening that
  // ignored the time scale would show here.
  s.Frames(300);
  EXPECT_FALSE(s.Flag("room2Opened"));
  s.engine.time().SetTimeScale(1);
  s.Advance(0.2);
  EXPECT_TRUE(s.Flag("room2Opened"));
  EXPECT_TRUE(s.ray->dooropen->isPlaying());
  EXPECT_EQ(Scene::Clip(s.ray->Room2Door[0]), "RightDoorAnim");
  EXPECT_EQ(Scene::Clip(s.ray->Room2Door[1]), "LeftDoorAnim");
  // Morva moves a second after the door opens, so at this point the lobby placement must still be
  // the active one.
  EXPECT_FALSE(s.ray->L1_RoomMorva->activeSelf());
  EXPECT_TRUE(s.ray->LobbyMorva->activeSelf());

  s.Advance(1.0);
  EXPECT_TRUE(s.ray->L1_RoomMorva->activeSelf());
  EXPECT_FALSE(s.ray->LobbyMorva->activeSelf());
  EXPECT_FALSE(s.ray->IsInvoking());
}

// The other gaze chains, one row each: what plays at once, which door opens
// 2 s later (none for "Difficulty") and which placement gets Morva, and when.
TEST(RayCast, GazeChainsOpenTheirDoorAndMoveMorva) {
  struct Chain {
    const char* tag;
    int level;
    bool bedSound, tableFalls;
    const char* doorFlag;  // null: no door
    const char* field;
    const char* clip0;
    // The loop only tests this for zero; for the other rows the 3 s is fixed by the Advance calls
    // below, so changing the number here alone doesn't move the check.
    double morvaAfter;  // seconds after the gaze
    bool consumesBed;
  };
  const Chain chains[] = {
      {"RoomThings", 1, false, true, "room2Opened", "Room2Door", "RightDoorAnim", 3.0, false},
      {"L2_Bed", 2, true, false, "room4Opened", "Room4Door", "R4_Left", 3.0, true},
      {"L4_Bed", 4, true, false, "room1Opened", "Room1Door", "R1_Left", 3.0, true},
      {"Difficulty", 4, true, false, nullptr, nullptr, nullptr, 0.0, true},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.tag);
    Scene s(c.level);
    s.Frames(1);
    // "Difficulty" shares the last branch with "L4_Bed": both put Morva in the level 4 room.
    GameObject* room = std::string(c.tag) == "RoomThings" ? s.ray->L1_RoomMorva.Get()
                       : std::string(c.tag) == "L2_Bed"   ? s.ray->L2_RoomMorva.Get()
                                                          : s.ray->L4_RoomMorva.Get();
    s.LookAt(c.tag);
    s.Frames(1);
    EXPECT_TRUE(s.Red());
    EXPECT_EQ(s.ray->Bedsound->isPlaying(), c.bedSound);
    EXPECT_EQ(s.ray->TableFall->isPlaying(), c.tableFalls);
    if (c.tableFalls) {
      EXPECT_EQ(Scene::Clip(s.ray->roomtable), "RoomThngs");
      EXPECT_TRUE(s.Flag("roomThingsDone"));
    }
    EXPECT_EQ(s.Flag("bedUsed"), c.consumesBed);
    s.LookAway();
    if (c.morvaAfter == 0) {
      EXPECT_TRUE(room->activeSelf()) << "at once";
      EXPECT_FALSE(s.ray->LobbyMorva->activeSelf());
      EXPECT_FALSE(s.ray->IsInvoking());
      // Leaves before the door checks, because this row's flag, field and clip are null.
      continue;
    }
    s.Advance(1.9);
    EXPECT_FALSE(s.Flag(c.doorFlag));
    s.Advance(0.2);
    EXPECT_TRUE(s.Flag(c.doorFlag));
    EXPECT_EQ(Scene::Clip(s.Doors(c.field)[0]), c.clip0);
    EXPECT_FALSE(room->activeSelf());
    s.Advance(1.0);
    EXPECT_TRUE(room->activeSelf());
    EXPECT_FALSE(s.ray->LobbyMorva->activeSelf());
  }
}

// Two taps on the hand while the probe rests on an "L4_Bed": each replays
// the bed sound and schedules its own opening of room 1 and move of Morva.
TEST(RayCast, L4BedTapsEachStartTheSequence) {
  Scene s(4);
  s.Frames(1);
  s.LookAt("L4_Bed");
  s.Frames(1);  // the gaze: first sequence
  s.Advance(0.5);
  const float soundAt = s.ray->Bedsound->time();
  EXPECT_GT(soundAt, 0.0f);
  // The gaze has already used up the bed, yet a tap still starts a sequence. Both taps come before
  // LookAway and the next frame, while the last hit is still the bed.
  s.ray->HandClick();
  EXPECT_LT(s.ray->Bedsound->time(), soundAt) << "the tap restarts the sound";
  s.ray->HandClick();
  s.LookAway();
  // Gaze at 0, taps at 0.5: three openings of room 1, three moves of Morva.
  s.Advance(2.1);
  EXPECT_TRUE(s.Flag("room1Opened"));
  // About 2.6 s after the gaze, the openings due at 2.0 and 2.5 s have run, but the moves due at
  // 3.0 and 3.5 s are still pending. The next advance passes them all.
  EXPECT_TRUE(s.ray->IsInvoking("ShowL4RoomMorva"));
  s.Advance(1.6);
  EXPECT_TRUE(s.ray->L4_RoomMorva->activeSelf());
  EXPECT_FALSE(s.ray->IsInvoking());
}

TEST(RayCast, BedAtLevel3WardChainAndReturnToLobby) {
  Scene s(3);
  s.Frames(1);
  EXPECT_EQ(World::Get(*s.ray, "levelNo").get<int>(), 3);
  s.LookAt("Bed");
  s.Frames(1);
  s.LookAway();
  s.Advance(2.1);
  EXPECT_TRUE(s.Flag("ward2Opened"));
  EXPECT_EQ(Scene::Clip(s.ray->WardDoor2[0]), "Ward2_Left");
  s.Advance(1.0);
  EXPECT_TRUE(s.ray->L3_RoomMorva->activeSelf());
  EXPECT_FALSE(s.ray->LobbyMorva->activeSelf());
  // Ends about 23.1 s after the gaze, when Morva must be back in the lobby; the exact moment of
  // the return is not pinned down.
  s.Advance(20.0);
  EXPECT_FALSE(s.ray->L3_RoomMorva->activeSelf());
  EXPECT_TRUE(s.ray->LobbyMorva->activeSelf());
}

TEST(RayCast, BedWithoutLevelOnlyConsumesTheBed) {
  Scene s(0);  // "LevelNo" missing
  s.Frames(1);
  EXPECT_EQ(World::Get(*s.ray, "levelNo").get<int>(), 0);
  s.LookAt("Bed");
  s.Frames(1);
  EXPECT_TRUE(s.Flag("bedUsed"));
  EXPECT_FALSE(s.ray->IsInvoking());
  s.LookAt("L1_Bed");  // the bed is used up
  // "L1_Bed" would normally start the room 2 chain at any level; nothing gets scheduled here
  // because `bedUsed` is shared between the bed tags.
  s.Frames(1);
  EXPECT_FALSE(s.ray->IsInvoking());
}

// A stored level beyond the four is kept as read and opens no ward.
TEST(RayCast, ALevelBeyondTheFourIsKeptAsReadAndTheBedOpensNothing) {
  Scene s(7);
  s.Frames(1);
  EXPECT_EQ(World::Get(*s.ray, "levelNo").get<int>(), 7);
  s.LookAt("Bed");
  s.Frames(1);
  EXPECT_TRUE(s.Flag("bedUsed"));
  EXPECT_FALSE(s.ray->IsInvoking());
}

TEST(RayCast, CompleteCallsOnCompleteEveryFrame) {
  Scene s(2);
  s.Frames(1);
  s.LookAt("Complete");
  s.Frames(1);
  // The level controller's onComplete: "UnlockLevels" raised past level 2 and time frozen.
  EXPECT_EQ(s.prefs->GetInt("UnlockLevels"), 3);
  EXPECT_EQ(s.engine.time().timeScale(), 0.0f);
  // Undoing the unlock and seeing it return after one frame shows that the call repeats while the
  // gaze rests there, even with game time frozen.
  s.prefs->SetInt("UnlockLevels", 0);
  s.Frames(1);
  EXPECT_EQ(s.prefs->GetInt("UnlockLevels"), 3);
}

TEST(RayCast, MissingDoorElementLogsOneLineAndLeavesTheDoorShut) {
  Scene s(1);
  // Keeps leaf 0 and drops leaf 1, so the message must name index 1 and the door must not count as
  // opened with only one leaf present.
  s.ray->Room4Door.resize(1);
  s.Frames(1);
  s.LookAt("Room4");
  s.Frames(1);
  // Drops what startup and the gaze logged, so the count below covers only the taps and the frames
  // between them.
  s.log->Clear();
  for (int i = 0; i < 3; ++i) {
    s.ray->HandClick();
    // A frame between taps lets the gaze find the door again, so each tap is a new attempt to open
    // it; all three together may log only one line.
    s.Frames(1);
  }
  EXPECT_FALSE(s.Flag("room4Opened"));
  int count = 0;
  for (const auto& line : s.log->Lines())
    if (line.find("RayCast") != std::string::npos) {
      ++count;
      EXPECT_NE(line.find("RayCast: Room4Door[1] is not set"), std::string::npos) << line;
    }
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace morva::world_test
