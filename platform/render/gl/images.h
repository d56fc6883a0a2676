#pragma once
// Procedural pictures: the surface textures of the 3D materials and the
// built-in UI sprites, made on the CPU once at start-up (no image files).
// Pure: tested headless, uploaded by textures.h.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/render/view_components.h"

namespace morva::gl {

struct Image8 {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows bottom-up (GL's order), 4 bytes a pixel
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The materials a MeshRenderer may name; unknown names fall back to "plain".
inline constexpr const auto& kMaterials = kMaterialNames;
// A material's texture: near-white surfaces whose detail the object's colour tints.
Image8 MaterialImage(std::string_view material, int size = 128);

// Sprites drawn from a picture (the rest are shapes the UI shader draws).
inline constexpr std::string_view kPictureSprites[] = {
    "crosshair",         "lock",           "tick", "hand", "blood", "level1", "level2", "level3", "level4",
    "levels_background", "menu_background"};
// A sprite's picture; white where the sprite's colour shows, alpha its coverage.
Image8 SpriteImage(std::string_view sprite, int size = 128);

}  // namespace morva::gl
