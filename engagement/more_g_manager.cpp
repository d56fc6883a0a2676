/*
 * Runs the promotion load as a chain in which each step starts the next: the activator check, the
 * catalogue, then one download routine per promoted record. Routines wait for requests and worker
 * jobs, while Invoke timers repeat the network and readiness checks. The downloads overlap and
 * meet only in the members: the ready count, the validators and the picture allowance. Workers are
 * handed moved or copied data and their results are taken up on the main thread, so the members
 * need no lock.
 */
#include "engagement/more_g_manager.h"

#include <filesystem>
#include <functional>
#include <utility>

#include "engagement/cache_jobs.h"
#include "engagement/image_validators.h"
#include "formats/deployment_settings.h"
#include "formats/switch_words.h"
#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/device/data_folder.h"
#include "platform/device/device.h"
#include "platform/image/image.h"
#include "platform/net/http.h"

namespace morva {

namespace {

struct MoreGClassWide {
  Ref<MoreGManager> instance;
};

constexpr float kNetworkRetrySeconds = 15;
constexpr float kFirstReadyCheckSeconds = 3;
constexpr float kReadyCheckPeriodSeconds = 10;

// An error while looking counts as no file: this overload sets `ec` and returns false instead of
// throwing.
bool FileThere(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

Json ValueTraits<GameData>::ToJson(const GameData& g) { return GameDataToJson(g); }

// Parses into a local record, so `out` keeps its old value when the document is refused.
bool ValueTraits<GameData>::FromJson(const Json& j, GameData& out, const FieldContext& ctx) {
  std::string why;
  GameData g;
  if (!GameDataFromJson(j, g, why)) {
    ctx.Problem(why);
    return false;
  }
  out = std::move(g);
  return true;
}

MORVA_DEFINE_COMPONENT(MoreGManager)

void MoreGManager::Describe(TypeBuilder<MoreGManager>& t) {
  t.Field("jSONLink", &Self::jSONLink)
      .Field("activatorLink", &Self::activatorLink)
      .Property("HAS_GRABBED_DATA", &Self::HAS_GRABBED_DATA)
      .Property("PROMOTABLE_GAMESDATA", &Self::PROMOTABLE_GAMESDATA)
      .Field("texturesReady", &Self::texturesReady)
      .Field("maxReadyChecks", &Self::maxReadyChecks)
      .Field("readyChecksDone", &Self::readyChecksDone)
      .Field("imageBytesReceived", &Self::imageBytesReceived)
      .Field("notModifiedAnswers", &Self::notModifiedAnswers)
      .Method("TryCheckActivator", &Self::TryCheckActivator)
      .Method("TryLoadData", &Self::TryLoadData)
      .Method("CheckTexturesReady", &Self::CheckTexturesReady);
}

// Defined here, like the destructor, because the header only declares ImageValidators and
// unique_ptr needs the complete type to delete it.
MoreGManager::MoreGManager() : validators_(std::make_unique<ImageValidators>()) {}
MoreGManager::~MoreGManager() = default;

MoreGManager* MoreGManager::instance(Engine& engine) {
  return engine.ClassWide<MoreGClassWide>().instance.Get();
}

// Both links must be settled before the last call, which starts the routine that requests
// `activatorLink`.
void MoreGManager::Awake() {
  KeepOneInstance(*this, engine().ClassWide<MoreGClassWide>().instance);
  const DeploymentSettings& deployed = ImportsOf(*this).deployment();
  PreferSceneLink(jSONLink, deployed.moreGamesCatalogueLink);
  PreferSceneLink(activatorLink, deployed.moreGamesActivatorLink);
  TryCheckActivator();
}

bool MoreGManager::NetworkReachable() const { return ImportsOf(*this).device().reachable(); }

std::string MoreGManager::DataFolder() const { return ImportsOf(*this).device().dataDir.native(); }

// Asks again every 15 seconds for as long as the network is unreachable; these retries have no
// limit, unlike the readiness checks.
void MoreGManager::TryCheckActivator() {
  if (NetworkReachable())
    StartRoutine(CheckActivatorRoutine());
  else
    Invoke(&Self::TryCheckActivator, kNetworkRetrySeconds);
}

Routine MoreGManager::CheckActivatorRoutine() {
  HttpResult r = co_await FetchText(ImportsOf(*this), activatorLink);
  if (r.networkError || r.httpError) co_return;
  bool on = false;
  try {
    on = IsSwitchOn(r.body);
  } catch (...) {
    on = true;  // the switch fails open
  }
  if (on) TryLoadData();
}

void MoreGManager::TryLoadData() {
  if (NetworkReachable())
    StartRoutine(CheckAndLoadDataRoutine());
  else
    Invoke(&Self::TryLoadData, kNetworkRetrySeconds);
}

Routine MoreGManager::CheckAndLoadDataRoutine() {
  HttpResult r = co_await FetchText(ImportsOf(*this), jSONLink);
  if (r.networkError || r.httpError) {
    Log(r.error);
    co_return;
  }
  std::string why;
  std::optional<allGamesData> parsed = ReadAllGamesData(r.body, &why);
  if (!parsed) {
    Log("MoreGManager: the catalogue cannot be read (" + why + ")");
    co_return;
  }
  // Set before the readiness check is scheduled, since an empty `allData` there means that there
  // is nothing to be ready.
  loadedData = std::move(*parsed);

  const std::string folder = DataFolder();
  // The stored validators must be in place before the loop, because each download looks up its
  // link in them. With no data folder the store stays as it was.
  if (!folder.empty()) {
    SweepTemporaryFiles(folder);
    *validators_ = ImageValidators::Load(folder);
  }
  std::vector<std::string> promotedLinks;
  for (const GameData& record : loadedData.allData) {
    if (record.gameState) {
      Log("Adding the Game: " + record.gameIdentifier);
      promotableGames.push_back(record);
      promotedLinks.push_back(record.advertisingImageLink);
      // The routine takes its own copy of the record: it outlives this loop, and `promotableGames`
      // may move its elements as it grows.
      StartRoutine(DownloadTextureData(record));
      continue;
    }
    DataFolderPath path = JoinDataFolderPath(folder, record.textureFullName);
    if (!path.ok()) {
      Log("MoreGManager: refused textureFullName \"" + record.textureFullName + "\": " + path.refusal);
      continue;
    }
    std::error_code ec;
    if (FileThere(path.path)) std::filesystem::remove(path.path, ec);
  }
  // Drops links that are no longer promoted, in memory only; the file follows with the next
  // SaveValidators.
  validators_->Retain(promotedLinks);
  Invoke(&Self::CheckTexturesReady, kFirstReadyCheckSeconds);
}

// Pushes one entry to `texturesReady` on the paths that end with the image's file in place, and
// returns without one on every failure. The path is checked before the request, so a refused name
// costs no download.
Routine MoreGManager::DownloadTextureData(GameData game) {
  const std::string textureName = game.textureFullName;
  const std::string folder = DataFolder();
  DataFolderPath path = JoinDataFolderPath(folder, textureName);
  if (!path.ok()) {
    Log("MoreGManager: refused textureFullName \"" + textureName + "\": " + path.refusal);
    co_return;
  }
  // Validators go out only for a file that is cached: a 304 then stands for it.
  HttpValidators send;
  if (FileThere(path.path)) send = validators_->Get(game.advertisingImageLink);

  ImageResult r = co_await FetchImage(ImportsOf(*this), game.advertisingImageLink, send, pictures_);
  imageBytesReceived += static_cast<long long>(r.bytes);
  if (r.networkError || r.httpError) {
    Log(r.error);
    co_return;
  }
  if (r.notModified()) {
    ++notModifiedAnswers;
    // Looked up again because the file may have gone while the request was under way. A 304 to a
    // request that carried no validators has nothing to stand for either.
    if (send.empty() || !FileThere(path.path)) {
      Log("MoreGManager: 304 Not Modified for an image that is not cached: " + game.advertisingImageLink);
      co_return;
    }
    texturesReady.push_back(1);
    co_return;
  }

  // (The jobs are made outside the routine: a lambda's type in a routine
  // frame has no linkage.)
  CacheJobResult job =
      co_await RunCacheJob(engine(), EncodeAndWriteJob(std::move(r.image), path.path, std::move(r.picture)));
  // Tested before the write outcome, because a failed encoding returns before any write and leaves
  // `job.write` at its default.
  if (!job.error.empty()) {
    Log("MoreGManager: cannot encode " + game.advertisingImageLink + ": " + job.error);
    co_return;
  }
  switch (job.write.outcome) {
    case FileWrite::Outcome::AlreadyThere:
      texturesReady.push_back(1);
      break;
    case FileWrite::Outcome::Written:
      texturesReady.push_back(1);
      Log("Texture Saved to: " + folder + textureName);
      break;
    case FileWrite::Outcome::Failed:
      Log("MoreGManager: cannot write " + path.path.native() + ": " + job.write.error);
      co_return;
  }
  // A failed write has returned above and leaves the link's earlier entry alone. A response
  // without validators erases the entry, as Put does for empty ones.
  validators_->Put(game.advertisingImageLink, r.validators);
  SaveValidators();
}

// Changes that come during a save share the next one: if three images finish while a write runs,
// they set the flag three times and the running routine writes once more.
void MoreGManager::SaveValidators() {
  validatorsDirty_ = true;
  if (!validatorsSaving_) StartRoutine(SaveValidatorsRoutine());
}

Routine MoreGManager::SaveValidatorsRoutine() {
  validatorsSaving_ = true;
  const std::string folder = DataFolder();
  while (validatorsDirty_ && !folder.empty()) {
    // Cleared before the snapshot is taken, so a change made during the wait sets it again and
    // brings another round. Cleared after the wait, it would wipe out that change's mark.
    validatorsDirty_ = false;
    std::string error = co_await RunCacheJob(engine(), SaveValidatorsJob(folder, validators_->ToText()));
    if (!error.empty()) Log("MoreGManager: cannot save the image validators: " + error);
  }
  validatorsSaving_ = false;
}

// Compares counts, so one promoted image that fails keeps them unequal. With no promoted records
// but a catalogue that is not empty, 0 equals 0 and the data is ready. By the default limit of 10,
// checks run 3, 13, 23 and so on up to 103 seconds after the catalogue was handled; the eleventh
// schedules no other.
void MoreGManager::CheckTexturesReady() {
  if (!loadedData.allData.empty() && texturesReady.size() == promotableGames.size()) hasGrabbedData = true;
  if (!hasGrabbedData && readyChecksDone < maxReadyChecks) {
    ++readyChecksDone;
    Invoke(&Self::CheckTexturesReady, kReadyCheckPeriodSeconds);
  }
}

}  // namespace morva
