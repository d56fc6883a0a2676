/*
 * Each frame Update casts a ray from the view object, stores the result in lastHit and reacts to
 * the tag it finds; HandClick later acts on that stored hit. Doors are handled through one table,
 * so a tag leads to its leaves, clips, flag and open routine. Longer events are chains of Invoke
 * calls that name the next routine by string: bed or table, then door, then ShowMorva. The helpers
 * return false when a reference is missing, and callers stop there, so a step's flag is normally
 * set after its work has succeeded. Start must run first, since it loads levelNo and clears the
 * flags.
 */
#include "game/world/ray_cast.h"

#include <cstring>

#include "game/flow/flow_support.h"
#include "game/flow/game_manager.h"
#include "game/flow/game_prefs.h"
#include "imports/imports.h"
#include "platform/anim/animation.h"
#include "platform/core/engine.h"

namespace morva {

namespace {

constexpr const char* kRayCast = "RayCast";
// The delays add up along a chain: a bed looked at in second 0 opens its door at 2 s, and Morva
// appears in the room at 3 s. The 20 s return delay counts from the moment she is shown in the L3
// room.
constexpr float kBedDelay = 2.0f;
constexpr float kMorvaDelay = 1.0f;
constexpr float kL3ReturnDelay = 20.0f;
constexpr int kDoorCount = 10;

const Color kRed{1, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

}  // namespace

// Fields are reached through pointers to members, so one static table serves every RayCast
// instance. The field text is used for error reports and has to match the array that leaves points
// to.
struct RayCast::DoorRow {
  const char* tag;
  std::vector<Ref<GameObject>> RayCast::*leaves;
  const char* field;
  const char* clip0;
  const char* clip1;
  bool RayCast::*flag;
  void (RayCast::*open)();
};

// Clip order follows the leaf order of each array, not a left/right rule: Room2, Ward1 and Ward4
// have the right-hand clip on element 0. Keep kDoorCount equal to the number of rows; a larger
// count would leave rows with a null tag, which strcmp in Door must not receive.
const RayCast::DoorRow* RayCast::Doors() {
  // clang-format off
  static const DoorRow rows[kDoorCount] = {
      {"Room1", &RayCast::Room1Door, "Room1Door", "R1_Left",       "R1_Right",     &RayCast::room1Opened, &RayCast::OpenRoom1Door},
      {"Room2", &RayCast::Room2Door, "Room2Door", "RightDoorAnim", "LeftDoorAnim", &RayCast::room2Opened, &RayCast::OpenRoom2Door},
      {"Room3", &RayCast::Room3Door, "Room3Door", "R3_Left",       "R3_Right",     &RayCast::room3Opened, &RayCast::OpenRoom3Door},
      {"Room4", &RayCast::Room4Door, "Room4Door", "R4_Left",       "R4_Right",     &RayCast::room4Opened, &RayCast::OpenRoom4Door},
      {"Ward1", &RayCast::WardDoor1, "WardDoor1", "Ward1_Right",   "Ward1_Left",   &RayCast::ward1Opened, &RayCast::OpenWard1Door},
      {"Ward2", &RayCast::WardDoor2, "WardDoor2", "Ward2_Left",    "Ward2_Right",  &RayCast::ward2Opened, &RayCast::OpenWard2Door},
      {"Ward3", &RayCast::WardDoor3, "WardDoor3", "Ward3_Left",    "Ward3_Right",  &RayCast::ward3Opened, &RayCast::OpenWard3Door},
      {"Ward4", &RayCast::WardDoor4, "WardDoor4", "Ward4_Right",   "Ward4_Left",   &RayCast::ward4Opened, &RayCast::OpenWard4Door},
      {"Ward5", &RayCast::WardDoor5, "WardDoor5", "Ward5_Left",    "Ward5_Right",  &RayCast::ward5Opened, &RayCast::OpenWard5Door},
      {"Exit1", &RayCast::ExitDoor1, "ExitDoor1", "Exit1_Left",    "Exit1_Right",  &RayCast::exit1Opened, &RayCast::OpenExit1Door},
  };
  // clang-format on
  return rows;
}

// A null result is how Update and HandClick learn that a tag is not a door. The Open and
// ScriptedOpen wrappers dereference the result unchecked, so the tags they pass must stay spelled
// exactly as in the table.
const RayCast::DoorRow* RayCast::Door(const char* tag) {
  for (int i = 0; i < kDoorCount; ++i)
    if (std::strcmp(Doors()[i].tag, tag) == 0) return &Doors()[i];
  return nullptr;
}

// ---- Reflection -------------------------------------------------------------

Json ValueTraits<ViewRay>::ToJson(const ViewRay& r) {
  return Json{{"origin", ValueTraits<Vec3>::ToJson(r.origin)},
              {"direction", ValueTraits<Vec3>::ToJson(r.direction)}};
}

// The target is left untouched; returning false with a reported problem is how a write is refused.
bool ValueTraits<ViewRay>::FromJson(const Json&, ViewRay&, const FieldContext& ctx) {
  ctx.Problem("viewRay is read-only");
  return false;
}

Json ValueTraits<std::optional<ProbeHit>>::ToJson(const std::optional<ProbeHit>& h) {
  if (!h) return nullptr;
  // The collider may have gone since the probe, so the object is looked up again here and can be
  // null while tag, point and distance still hold the values saved at the hit.
  const Collider* c = h->collider.Get();
  return Json{{"tag", h->tag},
              {"object", ObjectToPathJson(c ? &c->gameObject() : nullptr)},
              {"point", ValueTraits<Vec3>::ToJson(h->point)},
              {"distance", h->distance}};
}

bool ValueTraits<std::optional<ProbeHit>>::FromJson(const Json&, std::optional<ProbeHit>&,
                                                    const FieldContext& ctx) {
  ctx.Problem("lastHit is read-only");
  return false;
}

MORVA_DEFINE_COMPONENT(RayCast)

void RayCast::Describe(TypeBuilder<RayCast>& t) {
  // The strings given to Invoke in this file are among the method names registered here. The
  // compiler does not compare them, so rename a routine in both places.
  t.Field("crossair", &RayCast::crossair)
      .Field("Room1Door", &RayCast::Room1Door)
      .Field("Room2Door", &RayCast::Room2Door)
      .Field("Room3Door", &RayCast::Room3Door)
      .Field("Room4Door", &RayCast::Room4Door)
      .Field("WardDoor1", &RayCast::WardDoor1)
      .Field("WardDoor2", &RayCast::WardDoor2)
      .Field("WardDoor3", &RayCast::WardDoor3)
      .Field("WardDoor4", &RayCast::WardDoor4)
      .Field("WardDoor5", &RayCast::WardDoor5)
      .Field("ExitDoor1", &RayCast::ExitDoor1)
      .Field("roomtable", &RayCast::roomtable)
      .Field("L1_RoomMorva", &RayCast::L1_RoomMorva)
      .Field("L2_RoomMorva", &RayCast::L2_RoomMorva)
      .Field("L3_RoomMorva", &RayCast::L3_RoomMorva)
      .Field("L4_RoomMorva", &RayCast::L4_RoomMorva)
      .Field("LobbyMorva", &RayCast::LobbyMorva)
      .Field("dooropen", &RayCast::dooropen)
      .Field("TableFall", &RayCast::TableFall)
      .Field("Bedsound", &RayCast::Bedsound)
      .Field("Hand", &RayCast::Hand)
      // Run-time state.
      .Field("viewRay", &RayCast::viewRay)
      .Field("lastHit", &RayCast::lastHit)
      .Field("rayRange", &RayCast::rayRange)
      .Field("levelNo", &RayCast::levelNo)
      .Field("room1Opened", &RayCast::room1Opened)
      .Field("room2Opened", &RayCast::room2Opened)
      .Field("room3Opened", &RayCast::room3Opened)
      .Field("room4Opened", &RayCast::room4Opened)
      .Field("ward1Opened", &RayCast::ward1Opened)
      .Field("ward2Opened", &RayCast::ward2Opened)
      .Field("ward3Opened", &RayCast::ward3Opened)
      .Field("ward4Opened", &RayCast::ward4Opened)
      .Field("ward5Opened", &RayCast::ward5Opened)
      .Field("exit1Opened", &RayCast::exit1Opened)
      .Field("bedUsed", &RayCast::bedUsed)
      .Field("roomThingsDone", &RayCast::roomThingsDone)
      // Operations.
      .Method("HandClick", &RayCast::HandClick)
      .Method("OpenRoom1Door", &RayCast::OpenRoom1Door)
      .Method("OpenRoom2Door", &RayCast::OpenRoom2Door)
      .Method("OpenRoom3Door", &RayCast::OpenRoom3Door)
      .Method("OpenRoom4Door", &RayCast::OpenRoom4Door)
      .Method("OpenWard1Door", &RayCast::OpenWard1Door)
      .Method("OpenWard2Door", &RayCast::OpenWard2Door)
      .Method("OpenWard3Door", &RayCast::OpenWard3Door)
      .Method("OpenWard4Door", &RayCast::OpenWard4Door)
      .Method("OpenWard5Door", &RayCast::OpenWard5Door)
      .Method("OpenExit1Door", &RayCast::OpenExit1Door)
      .Method("ScriptedOpenRoom2Door", &RayCast::ScriptedOpenRoom2Door)
      .Method("ScriptedOpenRoom4Door", &RayCast::ScriptedOpenRoom4Door)
      .Method("ScriptedOpenWard2Door", &RayCast::ScriptedOpenWard2Door)
      .Method("ScriptedOpenRoom1Door", &RayCast::ScriptedOpenRoom1Door)
      .Method("PlayBedSoundOnce", &RayCast::PlayBedSoundOnce)
      .Method("KnockOverRoomTable", &RayCast::KnockOverRoomTable)
      .Method("StartL4BedSequence", &RayCast::StartL4BedSequence)
      .Method("ShowL1RoomMorva", &RayCast::ShowL1RoomMorva)
      .Method("ShowL2RoomMorva", &RayCast::ShowL2RoomMorva)
      .Method("ShowL3RoomMorva", &RayCast::ShowL3RoomMorva)
      .Method("ReturnL3MorvaToLobby", &RayCast::ReturnL3MorvaToLobby)
      .Method("ShowL4RoomMorva", &RayCast::ShowL4RoomMorva)
      .Method("CompleteLevel", &RayCast::CompleteLevel);
}

// ---- Hooks ------------------------------------------------------------------

void RayCast::Start() {
  // Read once per Start, so a later change of the stored preference does not reach the level test
  // in the "Bed" branch of Update.
  levelNo = flow::GetStoredPref(*this, flow::kPrefLevelNo);
  room1Opened = room2Opened = room3Opened = room4Opened = false;
  ward1Opened = ward2Opened = ward3Opened = ward4Opened = ward5Opened = false;
  exit1Opened = bedUsed = roomThingsDone = false;
}

void RayCast::Update() {
  // Set before the physics check, so the reported ray follows the view even when nothing can be
  // probed.
  viewRay = {transform().position(), transform().forward()};
  Imports& in = ImportsOf(*this);
  PhysicsWorld* physics = in.physics();
  if (!physics) {
    in.Lacks(*this, "RayCast", Part::Physics, "nothing is probed");
    return;
  }
  std::optional<RaycastHit> hit = physics->Raycast(viewRay.origin, viewRay.direction, rayRange,
                                                   kDefaultRaycastLayers, TriggerQuery::UseGlobal);
  // Clearing lastHit makes a tap on empty space do nothing. The crosshair and hand keep their last
  // state on a miss; in this method it takes an "Untagged" hit to reset them.
  if (!hit) {
    lastHit.reset();
    return;
  }
  lastHit = ProbeHit{hit->collider, hit->tag(), hit->point, hit->distance};
  const std::string tag = lastHit->tag;  // a copy: the actions below may run any code

  if (const DoorRow* door = Door(tag.c_str())) {
    // A door that is already open changes nothing on screen, yet the return below still ends the
    // frame's work, because a door tag has no other meaning.
    if (!(this->*door->flag)) {
      if (!SetCrosshair(kRed)) return;
      SetHand(true);
    }
    return;
  }
  if (tag == "Untagged") {
    if (!SetCrosshair(kWhite)) return;
    SetHand(false);
  } else if (tag == "RoomThings") {
    // Looking is enough to tip the table, and this flag keeps it from happening again on each
    // following frame.
    if (roomThingsDone) return;
    if (!SetCrosshair(kRed)) return;
    KnockOverRoomTable();
  } else if (tag == "Complete") {
    CompleteLevel();
  } else if (tag == "L1_Bed" || tag == "L2_Bed" || tag == "Bed" || tag == "L4_Bed" || tag == "Difficulty") {
    // All five tags share bedUsed, so the first one looked at uses up the event for the others
    // too, until Start clears it.
    if (bedUsed) return;
    if (!SetCrosshair(kRed)) return;
    // On failure bedUsed stays false and nothing is scheduled, so the next frame that hits the tag
    // tries again.
    if (!PlayBedSound()) return;
    if (tag == "L1_Bed") {
      Invoke("ScriptedOpenRoom2Door", kBedDelay);
    } else if (tag == "L2_Bed") {
      Invoke("ScriptedOpenRoom4Door", kBedDelay);
    } else if (tag == "Bed") {
      // On other levels this tag gives just the sound and the red crosshair.
      if (levelNo == 3) Invoke("ScriptedOpenWard2Door", kBedDelay);
    } else if (tag == "L4_Bed") {
      StartL4BedSequence();
    } else {
      // Reached for "Difficulty": Morva is shown at once, with no door and no delay.
      ShowL4RoomMorva();
    }
  }
}

// ---- The tap ----------------------------------------------------------------

void RayCast::HandClick() {
  if (!lastHit) return;
  const std::string tag = lastHit->tag;
  // The && stops at the first failure: without a Hand the crosshair keeps its colour, and the
  // caller drops the whole tap before any door or sound starts.
  auto dismiss = [this] { return SetHand(false) && SetCrosshair(kWhite); };

  if (const DoorRow* door = Door(tag.c_str())) {
    // Tested before dismiss, so tapping at an open door leaves the hand and crosshair as they are.
    if (this->*door->flag) return;
    if (!dismiss()) return;
    (this->*door->open)();
  } else if (tag == "RoomThings") {
    if (roomThingsDone) return;
    if (!dismiss()) return;
    KnockOverRoomTable();
  } else if (tag == "Bed") {
    if (!dismiss()) return;
    // Silent if the gaze branch has already set bedUsed; the tap then just hides the hand and
    // whitens the crosshair.
    PlayBedSoundOnce();
  } else if (tag == "L4_Bed") {
    if (!dismiss()) return;
    // True also when the bed was used before, so a tap can still start the sequence after the gaze
    // has.
    if (!PlayBedSound()) return;
    StartL4BedSequence();
  }
}

// ---- Doors ------------------------------------------------------------------

void RayCast::OpenRoom1Door() { OpenDoor(*Door("Room1")); }
void RayCast::OpenRoom2Door() { OpenDoor(*Door("Room2")); }
void RayCast::OpenRoom3Door() { OpenDoor(*Door("Room3")); }
void RayCast::OpenRoom4Door() { OpenDoor(*Door("Room4")); }
void RayCast::OpenWard1Door() { OpenDoor(*Door("Ward1")); }
void RayCast::OpenWard2Door() { OpenDoor(*Door("Ward2")); }
void RayCast::OpenWard3Door() { OpenDoor(*Door("Ward3")); }
void RayCast::OpenWard4Door() { OpenDoor(*Door("Ward4")); }
void RayCast::OpenWard5Door() { OpenDoor(*Door("Ward5")); }
void RayCast::OpenExit1Door() { OpenDoor(*Door("Exit1")); }

// Does not look at the flag itself; callers that must not replay an open door test it first. For
// Room2, element 0 plays RightDoorAnim and element 1 LeftDoorAnim, and further elements are
// ignored. If element 1 fails, the sound and the first leaf have already started, but the flag
// stays false and the door still counts as shut.
bool RayCast::OpenDoor(const DoorRow& door) {
  if (!PlaySource(dooropen, "dooropen")) return false;
  const std::vector<Ref<GameObject>>& leaves = this->*door.leaves;
  const char* clips[2] = {door.clip0, door.clip1};
  for (int i = 0; i < 2; ++i) {
    GameObject* leaf = refs_.Need(leaves, i, door.field);
    if (!leaf) return false;
    if (!PlayClip(*leaf, clips[i], flow::Indexed(door.field, i))) return false;
  }
  this->*door.flag = true;
  return true;
}

// A door the player has already opened skips the sound and clips but still schedules Morva, so
// opening it early does not break the chain. If opening fails, she is not scheduled.
bool RayCast::ScriptedOpen(const DoorRow& door, const char* morvaRoutine) {
  if (!(this->*door.flag) && !OpenDoor(door)) return false;
  Invoke(morvaRoutine, kMorvaDelay);
  this->*door.flag = true;
  return true;
}

// Door and level numbers differ on purpose of the pairing: Room2 leads to L1, Room4 to L2, Ward2
// to L3 and Room1 to L4. The Room2 routine is scheduled both by L1_Bed and by the falling table.
void RayCast::ScriptedOpenRoom2Door() { ScriptedOpen(*Door("Room2"), "ShowL1RoomMorva"); }
void RayCast::ScriptedOpenRoom4Door() { ScriptedOpen(*Door("Room4"), "ShowL2RoomMorva"); }
void RayCast::ScriptedOpenWard2Door() { ScriptedOpen(*Door("Ward2"), "ShowL3RoomMorva"); }
void RayCast::ScriptedOpenRoom1Door() { ScriptedOpen(*Door("Room1"), "ShowL4RoomMorva"); }

// ---- Other routines ---------------------------------------------------------

void RayCast::PlayBedSoundOnce() { PlayBedSound(); }

// The result means "no error", not "sound played": a used bed returns true in silence. The flag is
// set after the source was found, so a missing Bedsound does not use up the bed.
bool RayCast::PlayBedSound() {
  if (bedUsed) return true;
  if (!PlaySource(Bedsound, "Bedsound")) return false;
  bedUsed = true;
  return true;
}

void RayCast::KnockOverRoomTable() {
  if (!PlaySource(TableFall, "TableFall")) return;
  GameObject* table = refs_.Need(roomtable, "roomtable");
  // The null test must come first, as PlayClip takes the table by reference.
  if (!table || !PlayClip(*table, "RoomThngs", "roomtable")) return;
  Invoke("ScriptedOpenRoom2Door", kBedDelay);
  // Set last, so a missing source, table or Animation leaves the event open. The callers check
  // this flag; the routine does not.
  roomThingsDone = true;
}

void RayCast::StartL4BedSequence() {
  // Plays the source directly instead of through PlayBedSound, so bedUsed neither blocks this
  // routine nor is changed by it.
  if (!PlaySource(Bedsound, "Bedsound")) return;
  Invoke("ScriptedOpenRoom1Door", kBedDelay);
}

void RayCast::ShowL1RoomMorva() { ShowMorva(L1_RoomMorva, "L1_RoomMorva"); }
void RayCast::ShowL2RoomMorva() { ShowMorva(L2_RoomMorva, "L2_RoomMorva"); }
void RayCast::ShowL4RoomMorva() { ShowMorva(L4_RoomMorva, "L4_RoomMorva"); }

void RayCast::ShowL3RoomMorva() {
  // The return trip is scheduled only after a complete swap; if the lobby object is missing, the
  // room stays shown and no return follows.
  if (!ShowMorva(L3_RoomMorva, "L3_RoomMorva")) return;
  Invoke("ReturnL3MorvaToLobby", kL3ReturnDelay);
}

void RayCast::ReturnL3MorvaToLobby() {
  GameObject* room = refs_.Need(L3_RoomMorva, "L3_RoomMorva");
  if (!room) return;
  // Undoes ShowMorva. Both references are looked up afresh, because 20 s of game time have passed
  // since the swap.
  room->SetActive(false);
  GameObject* lobby = refs_.Need(LobbyMorva, "LobbyMorva");
  if (!lobby) return;
  lobby->SetActive(true);
}

void RayCast::CompleteLevel() {
  // Without a GameManager the call does nothing and reports nothing.
  if (GameManager* manager = GameManager::instance(engine())) manager->onComplete();
}

// ---- Helpers ----------------------------------------------------------------

bool RayCast::ShowMorva(const Ref<GameObject>& room, const char* field) {
  GameObject* placement = refs_.Need(room, field);
  if (!placement) return false;
  // The room is switched on before the lobby is looked up, so a false result can still mean that
  // the room is now visible.
  placement->SetActive(true);
  GameObject* lobby = refs_.Need(LobbyMorva, "LobbyMorva");
  if (!lobby) return false;
  lobby->SetActive(false);
  return true;
}

// Images and audio sources are checked by hand here and in PlaySource, while GameObject references
// go through refs_.Need. ReportOnce matters because Update can come here every frame.
bool RayCast::SetCrosshair(Color color) {
  Image* image = crossair.Get();
  if (!image) {
    refs_.ReportOnce("crossair is not set");
    return false;
  }
  image->color = color;
  return true;
}

bool RayCast::SetHand(bool shown) {
  GameObject* hand = refs_.Need(Hand, "Hand");
  if (!hand) return false;
  hand->SetActive(shown);
  return true;
}

bool RayCast::PlaySource(const Ref<AudioSource>& source, const char* field) {
  AudioSource* s = source.Get();
  if (!s) {
    refs_.ReportOnce(std::string(field) + " is not set");
    return false;
  }
  s->Play();
  return true;
}

// The field text serves the error report alone; the clip name is handed to Play without a check
// here.
bool RayCast::PlayClip(GameObject& object, const char* clip, const std::string& field) {
  auto* anim = object.GetComponent<Animation>();
  if (!anim) {
    refs_.ReportOnce(field + " has no Animation");
    return false;
  }
  anim->Play(clip);
  return true;
}

}  // namespace morva
