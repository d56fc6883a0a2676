#pragma once
// RayCast: the player's interaction probe, on the player's view (camera)
// object. Every frame it casts one short ray (rayRange, 1 unit) straight
// ahead and reads the tag of what it hits. The tag colours the crosshair,
// shows or hides the hand control, starts gaze-triggered scripted events
// (beds, the falling table, the completion trigger) and decides what a tap
// on the hand control (`HandClick`) does: open the double door looked at.
//
// Scripted events open particular doors after fixed delays (delayed calls in
// game time, so they wait while the game is paused) and move Morva from her
// lobby placement into a level-specific room by switching placement objects
// on and off.
//
// Doors (tag, leaf array, clip on element 0 / element 1, flag):
//   Room1 Room1Door R1_Left/R1_Right room1Opened
//   Room2 Room2Door RightDoorAnim/LeftDoorAnim room2Opened
//   Room3 Room3Door R3_Left/R3_Right ... Room4 Room4Door R4_Left/R4_Right
//   Ward1 WardDoor1 Ward1_Right/Ward1_Left  Ward2 WardDoor2 Ward2_Left/Ward2_Right
//   Ward3 WardDoor3 Ward3_Left/Ward3_Right  Ward4 WardDoor4 Ward4_Right/Ward4_Left
//   Ward5 WardDoor5 Ward5_Left/Ward5_Right  Exit1 ExitDoor1 Exit1_Left/Exit1_Right
//
// A missing scene reference, a door array shorter than two, or a leaf
// without an Animation is a configuration error: one line
// "RayCast: <field> is not set" (once per field), the operation is
// abandoned there, its flag stays unset, and the remaining rows of that
// frame or tap are skipped.
#include <optional>
#include <string>
#include <vector>

#include "game/flow/scene_refs.h"
#include "platform/audio/audio_source.h"
#include "platform/core/behaviour.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/builder.h"
#include "platform/ui/graphic.h"

namespace morva {

// The ray of the latest probe.
struct ViewRay {
  Vec3 origin;
  Vec3 direction;
};

// What the latest probe hit, kept past the frame: the collider (may go
// away), and the tag, point and distance read when it was hit.
struct ProbeHit {
  Ref<Collider> collider;
  std::string tag;
  Vec3 point;
  float distance = 0;
};

// Read-only for the driver: {"origin": [..], "direction": [..]}.
template <>
struct ValueTraits<ViewRay> {
  static const char* Name() { return "Ray"; }
  static Json ToJson(const ViewRay& r);
  static bool FromJson(const Json& j, ViewRay& out, const FieldContext& ctx);
};

// Read-only for the driver: null, or {"tag", "object", "point", "distance"}.
template <>
struct ValueTraits<std::optional<ProbeHit>> {
  static const char* Name() { return "RaycastHit"; }
  static Json ToJson(const std::optional<ProbeHit>& h);
  static bool FromJson(const Json& j, std::optional<ProbeHit>& out, const FieldContext& ctx);
};

class RayCast : public Behaviour {
  MORVA_COMPONENT(RayCast, Behaviour)
 public:
  // ---- Scene references --------------------------------------------------
  Ref<Image> crossair;
  std::vector<Ref<GameObject>> Room1Door, Room2Door, Room3Door, Room4Door;
  std::vector<Ref<GameObject>> WardDoor1, WardDoor2, WardDoor3, WardDoor4, WardDoor5;
  std::vector<Ref<GameObject>> ExitDoor1;
  Ref<GameObject> roomtable;  // Animation with the clip "RoomThngs"
  Ref<GameObject> L1_RoomMorva, L2_RoomMorva, L3_RoomMorva, L4_RoomMorva;
  Ref<GameObject> LobbyMorva;
  Ref<AudioSource> dooropen;
  Ref<AudioSource> TableFall;
  Ref<AudioSource> Bedsound;
  Ref<GameObject> Hand;

  // ---- Operations --------------------------------------------------------
  // The hand control's tap: acts on the latest probe's hit (no new ray).
  void HandClick();

  void OpenRoom1Door();
  void OpenRoom2Door();
  void OpenRoom3Door();
  void OpenRoom4Door();
  void OpenWard1Door();
  void OpenWard2Door();
  void OpenWard3Door();
  void OpenWard4Door();
  void OpenWard5Door();
  void OpenExit1Door();

  // Delayed calls: open the door if still shut, then Morva moves 1 s later.
  void ScriptedOpenRoom2Door();
  void ScriptedOpenRoom4Door();
  void ScriptedOpenWard2Door();
  void ScriptedOpenRoom1Door();

  void PlayBedSoundOnce();
  void KnockOverRoomTable();
  void StartL4BedSequence();
  void ShowL1RoomMorva();
  void ShowL2RoomMorva();
  void ShowL3RoomMorva();
  void ReturnL3MorvaToLobby();
  void ShowL4RoomMorva();
  void CompleteLevel();

  struct DoorRow;

 protected:
  void Start() override;
  void Update() override;

 private:
  static const DoorRow* Doors();  // the ten rows of the door table
  static const DoorRow* Door(const char* tag);
  // Each returns false when the operation was abandoned (configuration error).
  bool OpenDoor(const DoorRow& door);
  bool ScriptedOpen(const DoorRow& door, const char* morvaRoutine);
  bool SetCrosshair(Color color);
  bool SetHand(bool shown);
  bool PlaySource(const Ref<AudioSource>& source, const char* field);
  bool PlayClip(GameObject& object, const char* clip, const std::string& field);
  bool ShowMorva(const Ref<GameObject>& room, const char* field);
  bool PlayBedSound();  // as PlayBedSoundOnce; false on an error

  // ---- Run-time state (reachable by name through the driver) -------------
  ViewRay viewRay;
  std::optional<ProbeHit> lastHit;
  float rayRange = 1.0f;
  int levelNo = 0;
  bool room1Opened = false, room2Opened = false, room3Opened = false, room4Opened = false;
  bool ward1Opened = false, ward2Opened = false, ward3Opened = false, ward4Opened = false,
       ward5Opened = false;
  bool exit1Opened = false;
  bool bedUsed = false;
  bool roomThingsDone = false;

  flow::SceneRefs refs_{*this, "RayCast"};
};

}  // namespace morva
