#pragma once
// The autoplay bot: plays Morva from the main menu as a person would, with
// nothing but the player's inputs — taps on buttons, a finger on the
// joystick, a mouse drag on the look field and taps on the hand control.
// It reads the world (where the player stands, what is on screen) to decide,
// never to act.
//
//   morva --headless --autoplay        wins all four levels through the menus
//   morva --headless --autoplay lose   walks into Morva on level 1
//
// It prints one line per level ("level 2: won in 21.4 s of play, 0.09 s of
// wall time") and exits 0 when the mode's outcome was reached, 1 otherwise.
// The routes it walks are data: assets/config/autoplay.json, shared with
// the driver-based bot of the integration tests.
//
// Route steps, run in order once the level's intro is over:
//   {"walk": [x, z]}          walk to the point (metres), facing the way
//   {"face": [x, y, z]}       turn and tilt the view until it points there
//   {"tap": "hand"}           tap the hand control (waits up to 2 s for it)
//   {"wait": seconds}         stand still for that long in game time
//   {"chase": "/Path"}        walk at the object until the level ends
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace morva {

class GameApp;
class GameObject;

struct AutoplayStep {
  enum class Kind { Walk, Face, Tap, Wait, Chase };
  Kind kind = Kind::Wait;
  Vec3 target;        // walk: (x, 0, z); face: the point
  float seconds = 0;  // wait
  std::string path;   // tap: "hand"; chase: the object
};

struct AutoplayRoutes {
  std::map<int, std::vector<AutoplayStep>> win;  // by level number
  std::map<int, std::vector<AutoplayStep>> lose;
};

// Reads the routes file; on a problem returns false with `error` naming it.
bool LoadAutoplayRoutes(const std::filesystem::path& file, AutoplayRoutes& routes, std::string& error);

// Plays until the mode's goal or a failure; one line per level on `out`.
// The app must run on a manual clock (GameApp does that for autoplay).
int RunAutoplay(GameApp& app, std::ostream& out);

}  // namespace morva
