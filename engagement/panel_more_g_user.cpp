#include "engagement/panel_more_g_user.h"

#include <fstream>
#include <iterator>

#include "engagement/more_g_manager.h"
#include "imports/imports.h"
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
  for (size_t i = 0; i < shown; ++i) {
    GameObject* spot = moreGamesSpots[i].Get();
    if (!spot || !spot->activeInHierarchy()) continue;
    const GameData& game = games[static_cast<size_t>(picked[i])];
    // A name the cache refuses was never written; its spot has no picture.
    DataFolderPath path = JoinDataFolderPath(folder, game.textureFullName);
    std::shared_ptr<const Sprite> sprite = path.ok() ? LoadSpriteFromFile(path.path.native()) : nullptr;
    if (auto* button = spot->GetComponent<Button>()) {
      button->RemoveAllListeners();
      Ref<PanelMoreGUser> self(this);
      button->AddListener([self, link = game.destinationLink] {
        if (PanelMoreGUser* panel = self.Get()) panel->OnOpenMoreGameBtnClicked(link);
      });
    }
    auto* image = spot->GetComponent<Image>();
    if (sprite && image)
      image->picture = std::move(sprite);
    else
      spot->SetActive(false);
  }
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

}  // namespace morva
