#pragma once
// PanelMoreGUser: the more-games panel. Each time it is enabled it fills its
// spots with promoted games from MoreGManager: each spot shows the game's
// cached image and opens the game's `destinationLink` when tapped.
//
//   FillTheMoreGamesSpots   catalogue not ready (or no manager): again in
//                           7 s, spots untouched. Otherwise every spot is
//                           hidden, P games are picked (PickGameIndices), spots
//                           0..P-1 are shown, and each of them that is active
//                           in the hierarchy gets a click listener (the old
//                           ones removed first) that opens the link, and the
//                           game's picture from the cache (data folder path +
//                           `textureFullName`): the file is read and decoded
//                           on a background worker while the spot waits
//                           hidden, and the spot shows again with the picture
//                           a frame or more later (at most one spot a frame,
//                           so that their textures' uploads do not pile up);
//                           a spot whose picture does not decode stays hidden. A later fill takes the
//                           spots over: what an earlier one still loads is
//                           dropped.
//   PickGameIndices         more games than spots: that many distinct random
//                           indices in draw order; else 0..n-1 in order.
//
// A spot carries a Button and an Image. Links are opened through the
// device's link service (http and https only; the driver records them).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/game_data.h"
#include "platform/core/behaviour.h"
#include "platform/core/routine.h"

namespace morva {

struct Sprite;

class PanelMoreGUser : public Behaviour {
  MORVA_COMPONENT(PanelMoreGUser, Behaviour)
  using Self = PanelMoreGUser;

 public:
  void FillTheMoreGamesSpots();
  void OnOpenMoreGameBtnClicked(std::string link);
  std::vector<int> PickGameIndices(int count, const std::vector<GameData>& games);
  // The picture in the file at `path`, or null when its bytes are not a
  // decodable image (or the file cannot be read). Reads and decodes on the
  // calling thread; the fill does the same on a background worker.
  std::shared_ptr<const Sprite> LoadSpriteFromFile(const std::string& path);

 protected:
  void OnEnable() override;

 private:
  Routine FillSpotRoutine(Ref<GameObject> spot, int fill, std::filesystem::path folder, std::string name);

  std::vector<Ref<GameObject>> moreGamesSpots;
  int fills_ = 0;  // fills so far: a spot's picture goes only to the fill that asked for it
  uint64_t landedFrame_ = ~uint64_t{0};  // the frame the last picture went to its spot
};

}  // namespace morva
