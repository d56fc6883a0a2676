#pragma once
// MoreGManager: once per launch, fetches the remote catalogue of other games
// to promote, caches each promoted game's image in the data folder, and
// tells the more-games panel when everything is ready.
//
// At creation (the first manager is kept across scene loads; a later one
// still runs its creation step, which ends with its destroyed object):
//   TryCheckActivator   network reachable? GET `activatorLink`; else again in 15 s
//   activator body      exactly "true"/"True"/"TRUE": TryLoadData; anything
//                       else, or a failed request (nothing logged): off for
//                       this launch
//   TryLoadData         network reachable? GET `jSONLink`; else again in 15 s
//   catalogue           a failed request logs its error text alone; an
//                       unreadable document (game_data.h) ends the load. Each
//                       record in order: promoted ("gameState" true) logs
//                       "Adding the Game: <id>", joins `promotableGames` and
//                       its image download starts at once (all run together);
//                       withdrawn deletes its cached file if there is one.
//                       CheckTexturesReady follows in 3 s.
//   each image          always requested, even when cached; a failure logs
//                       its error text and is not counted. Otherwise it is
//                       encoded as PNG and written to the data folder path
//                       followed directly by `textureFullName` unless a file
//                       is there already ("Texture Saved to: <path>" only for
//                       a write); either way 1 joins `texturesReady`.
//   CheckTexturesReady  ready (`hasGrabbedData`) when `allData` is not empty
//                       and every promoted image is counted; else again in
//                       10 s, at most 10 more times.
//
// The cache (platform/device/data_folder.h): a file is written under a
// temporary name, synced and renamed into place, so a crash never leaves a
// partial image that would never be replaced. A `textureFullName` whose
// joined path would leave the data folder, or reach one of the game's own
// files there (the preference store and every file named after it, the log,
// ".morva-" files; by any spelling or link), is refused with one log line;
// that image is not requested, written, deleted or counted, and the panel
// shows no picture for it. When the catalogue arrives, the temporary files
// that no running write holds (what an interrupted write of this game or of
// another game on the same folder left) are swept. Encoding and writing run
// off the main thread.
//
// Memory: every image is requested at once, but the decoded pictures alive
// at a time share an allowance of kPictureBytesInFlight bytes of RGBA
// (platform/image/picture_budget.h): an image's decode waits until its
// picture's size (read from its header) fits beside those alive, and the
// permit goes with the picture to its encode-and-write job and comes back
// once the file is written (or the write has failed). The allowance is two
// of the largest pictures the decoder accepts, so a thousand records of a
// small PNG that decodes to 64 MiB need no more memory than two, while
// promotion images of a few MiB each all decode, encode and write at once.
// Bodies wait in line as they came.
//
// Validators (image_validators.h): the ETag and Last-Modified an image
// response gave are kept beside the cache and sent with the next request of
// the same link when its file is cached; a 304 for a cached file counts as
// its download (the file is not rewritten).
//
// Scene fields: `jSONLink`, `activatorLink` (default: the deployment's
// "moreGamesCatalogueLink" and "moreGamesActivatorLink"; a link set in the
// scene wins). Read by the panel and the driver: `HAS_GRABBED_DATA`,
// `PROMOTABLE_GAMESDATA`; the driver also reads `texturesReady`,
// `readyChecksDone`, and for measurements `imageBytesReceived` (image body
// bytes this launch) and `notModifiedAnswers` (304s).
#include <memory>
#include <string>
#include <vector>

#include "formats/game_data.h"
#include "platform/core/behaviour.h"
#include "platform/core/routine.h"
#include "platform/image/image.h"
#include "platform/image/picture_budget.h"
#include "platform/reflect/builder.h"

namespace morva {

class ImageValidators;

// A record as the driver sees it: an object with the five members.
template <>
struct ValueTraits<GameData> {
  static const char* Name() { return "GameData"; }
  static Json ToJson(const GameData& g);
  static bool FromJson(const Json& j, GameData& out, const FieldContext& ctx);
};

class MoreGManager : public Behaviour {
  MORVA_COMPONENT(MoreGManager, Behaviour)
  using Self = MoreGManager;

 public:
  MoreGManager();
  ~MoreGManager() override;

  // The kept manager (per engine), or null.
  static MoreGManager* instance(Engine& engine);

  // Bytes of decoded pictures alive at once, from decode to written file:
  // two of the largest (ImageLimits::kMaxPixels of RGBA).
  static constexpr int64_t kPictureBytesInFlight = 2 * ImageLimits::kMaxPixels * 4;

  std::string jSONLink;
  std::string activatorLink;

  bool HAS_GRABBED_DATA() const { return hasGrabbedData; }
  const std::vector<GameData>& PROMOTABLE_GAMESDATA() const { return promotableGames; }
  // Records the catalogue held, promoted or withdrawn (0 before it came).
  size_t recordsRead() const { return loadedData.allData.size(); }

  void TryCheckActivator();
  void TryLoadData();
  void CheckTexturesReady();
  Routine CheckActivatorRoutine();
  Routine CheckAndLoadDataRoutine();
  Routine DownloadTextureData(GameData game);

 protected:
  void Awake() override;

 private:
  bool NetworkReachable() const;
  std::string DataFolder() const;
  // Writes the validators store off the main thread, one save at a time.
  void SaveValidators();
  Routine SaveValidatorsRoutine();

  allGamesData loadedData;
  std::vector<GameData> promotableGames;
  std::vector<int> texturesReady;
  int maxReadyChecks = 10;
  int readyChecksDone = 0;
  bool hasGrabbedData = false;

  PictureBudget pictures_{kPictureBytesInFlight};
  std::unique_ptr<ImageValidators> validators_;
  bool validatorsDirty_ = false;
  bool validatorsSaving_ = false;
  // Body bytes the image responses of this launch carried (304s carry none).
  long long imageBytesReceived = 0;
  int notModifiedAnswers = 0;
};

}  // namespace morva
