#include "engagement/panel_more_g_user.h"

#include <fstream>
#include <functional>
#include <iterator>

#include "engagement/more_g_manager.h"
#include "imports/imports.h"
#include "platform/core/background.h"
#include "platform/core/engine.h"
#include "platform/device/data_folder.h"
#include "platform/device/device.h"
#include "platform/image/image.h"
#include "platform/reflect/builder.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace morva {

namespace {

constexpr float kPanelRetrySeconds = 7;

// The picture in the file at `path` as a sprite over the whole of it, pivot
// at the bottom-left corner; null when the file cannot be read or its bytes
// do not decode. Touches nothing of the engine: safe on any thread.
std::shared_ptr<const Sprite> SpriteFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DecodedImage decoded = DecodeImage(bytes);
  if (!decoded.ok() || decoded.image.empty()) return nullptr;
  auto sprite = std::make_shared<Sprite>();
  const float w = static_cast<float>(decoded.image.width), h = static_cast<float>(decoded.image.height);
  sprite->texture = std::make_shared<const RgbaImage>(std::move(decoded.image));
  sprite->rect = Rect{0, 0, w, h};
  sprite->pivot = Vec2{0, 0};
  return sprite;
}

// A spot's picture, found and read off the main thread: the cached file of
// `name` in `folder`, or null when the cache refuses the name (it was never
// written) or the file does not decode.
std::function<std::shared_ptr<const Sprite>()> CachedSpriteJob(std::filesystem::path folder,
                                                               std::string name) {
  return [folder = std::move(folder), name = std::move(name)]() -> std::shared_ptr<const Sprite> {
    DataFolderPath path = JoinDataFolderPath(folder, name);
    return path.ok() ? SpriteFromFile(path.path.native()) : nullptr;
  };
}

}  // namespace

MORVA_DEFINE_COMPONENT(PanelMoreGUser)

void PanelMoreGUser::Describe(TypeBuilder<PanelMoreGUser>& t) {
  t.Field("moreGamesSpots", &Self::moreGamesSpots)
      .Method("FillTheMoreGamesSpots", &Self::FillTheMoreGamesSpots)
      .Method("OnOpenMoreGameBtnClicked", &Self::OnOpenMoreGameBtnClicked);
}

void PanelMoreGUser::OnEnable() { FillTheMoreGamesSpots(); }

void PanelMoreGUser::FillTheMoreGamesSpots() {
  // Without a manager (a scene loaded on its own) the catalogue is as good
  // as not ready.
  MoreGManager* manager = MoreGManager::instance(engine());
  if (!manager || !manager->HAS_GRABBED_DATA()) {
    Invoke(&Self::FillTheMoreGamesSpots, kPanelRetrySeconds);
    return;
  }
  for (const Ref<GameObject>& spot : moreGamesSpots)
    if (GameObject* g = spot.Get()) g->SetActive(false);

  const std::vector<GameData> games = manager->PROMOTABLE_GAMESDATA();
  const std::vector<int> picked = PickGameIndices(static_cast<int>(moreGamesSpots.size()), games);
  const size_t shown = picked.size();
  for (size_t i = 0; i < shown; ++i)
    if (GameObject* g = moreGamesSpots[i].Get()) g->SetActive(true);

  const std::filesystem::path folder = ImportsOf(*this).device().dataDir;
  ++fills_;
  for (size_t i = 0; i < shown; ++i) {
    GameObject* spot = moreGamesSpots[i].Get();
    if (!spot || !spot->activeInHierarchy()) continue;
    const GameData& game = games[static_cast<size_t>(picked[i])];
    if (auto* button = spot->GetComponent<Button>()) {
      button->RemoveAllListeners();
      Ref<PanelMoreGUser> self(this);
      button->AddListener([self, link = game.destinationLink] {
        if (PanelMoreGUser* panel = self.Get()) panel->OnOpenMoreGameBtnClicked(link);
      });
    }
    // Reading and decoding a large picture would hold up the frame, so the
    // spot waits hidden while a background worker does it, and shows again
    // with its picture; one whose file does not decode stays hidden.
    spot->SetActive(false);
    StartRoutine(FillSpotRoutine(moreGamesSpots[i], fills_, folder, game.textureFullName));
  }
}

Routine PanelMoreGUser::FillSpotRoutine(Ref<GameObject> spot, int fill, std::filesystem::path folder,
                                        std::string name) {
  std::shared_ptr<const Sprite> sprite =
      co_await RunOffMainThread(engine(), CachedSpriteJob(std::move(folder), std::move(name)));
  // A picture's texture is uploaded in the frame that first draws it (a
  // 2048 x 2048 one costs a software renderer several milliseconds), so the
  // pictures land one a frame rather than all in the frame their reads end.
  while (fill == fills_ && landedFrame_ == engine().time().frameCount()) co_await NextFrame();
  if (fill != fills_) co_return;  // a later fill has the spot now
  landedFrame_ = engine().time().frameCount();
  GameObject* g = spot.Get();
  auto* image = g ? g->GetComponent<Image>() : nullptr;
  if (!sprite || !image) co_return;
  image->picture = std::move(sprite);
  g->SetActive(true);
}

void PanelMoreGUser::OnOpenMoreGameBtnClicked(std::string link) {
  Imports& in = ImportsOf(*this);
  if (!in.Has(Part::Device) || !in.device().OpenURL(link)) Log("PanelMoreGUser: cannot open '" + link + "'");
}

std::vector<int> PanelMoreGUser::PickGameIndices(int count, const std::vector<GameData>& games) {
  const int n = static_cast<int>(games.size());
  std::vector<int> picked;
  if (count <= 0 || n == 0) return picked;
  if (n >= count) {
    std::vector<bool> taken(static_cast<size_t>(n), false);
    while (static_cast<int>(picked.size()) < count) {
      const int r = engine().random().Range(0, n);
      if (r < 0 || r >= n || taken[static_cast<size_t>(r)]) continue;
      taken[static_cast<size_t>(r)] = true;
      picked.push_back(r);
    }
    return picked;
  }
  for (int i = 0; i < n; ++i) picked.push_back(i);
  return picked;
}

std::shared_ptr<const Sprite> PanelMoreGUser::LoadSpriteFromFile(const std::string& path) {
  return SpriteFromFile(path);
}

}  // namespace morva
