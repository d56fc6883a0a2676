#pragma once
// Promotion images for benchmarks and tests: 512 x 512 pictures made here,
// every one different, half PNG and half JPEG, as a more-games catalogue
// would promote them.
//
//   WritePromoImages(dir, 30);          // promo00.png, promo01.jpg, ... promo29.jpg
//   Bytes b = PromoImageFile(7);        // the bytes of promo07.jpg
//
// A picture is a soft two-colour gradient with a few flat shapes, a band of
// stripes and a light film grain, so that its PNG is neither a trivial run of
// equal bytes nor incompressible noise (about 0.3 to 0.5 MB as PNG, 50 to 80
// KB as JPEG at quality 85).
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace morva::promo {

using Bytes = std::vector<uint8_t>;

inline constexpr int kPromoSize = 512;

inline uint32_t PromoHash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

inline RgbaImage PromoImage(int index, int size = kPromoSize) {
  RgbaImage img;
  img.width = img.height = size;
  img.rgba.resize(static_cast<size_t>(size) * size * 4);
  const uint32_t seed = PromoHash(static_cast<uint32_t>(index) + 1);
  const int c0[3] = {int(seed & 0xff), int((seed >> 8) & 0xff), int((seed >> 16) & 0xff)};
  const uint32_t s2 = PromoHash(seed);
  const int c1[3] = {int(s2 & 0xff), int((s2 >> 8) & 0xff), int((s2 >> 16) & 0xff)};
  const int cx = size / 4 + int(seed % (size / 2)), cy = size / 4 + int(s2 % (size / 2));
  const int radius = size / 8 + int((seed >> 24) % (size / 6));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * size + x) * 4];
      const int t = (x + y) * 255 / (2 * size - 2);
      int rgb[3];
      for (int k = 0; k < 3; ++k) rgb[k] = (c0[k] * (255 - t) + c1[k] * t) / 255;
      const int dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy < radius * radius)
        for (int k = 0; k < 3; ++k) rgb[k] = 255 - rgb[k];
      if (y > size * 3 / 4 && y < size * 7 / 8 && ((x / 12) & 1))
        for (int k = 0; k < 3; ++k) rgb[k] = rgb[k] / 2 + 64;
      const int grain = int(PromoHash(uint32_t(y * size + x) ^ seed) % 9) - 4;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(rgb[k] + grain, 0, 255));
      p[3] = 255;
    }
  return img;
}

inline bool PromoIsPng(int index) { return index % 2 == 0; }

inline std::string PromoImageName(int index) {
  std::string n = std::to_string(index);
  if (n.size() < 2) n = "0" + n;
  return "promo" + n + (PromoIsPng(index) ? ".png" : ".jpg");
}

inline Bytes PromoJpeg(const RgbaImage& img, int quality = 85) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long len = 0;
  tjCompress2(tj, img.rgba.data(), img.width, 0, img.height, TJPF_RGBA, &out, &len, TJSAMP_420, quality, 0);
  Bytes b(out, out + len);
  tjFree(out);
  tjDestroy(tj);
  return b;
}

inline Bytes PromoImageFile(int index) {
  RgbaImage img = PromoImage(index);
  return PromoIsPng(index) ? EncodePng(img).bytes : PromoJpeg(img);
}

// Writes `count` images into `dir` (made if missing); returns their names in order.
inline std::vector<std::string> WritePromoImages(const std::filesystem::path& dir, int count = 30) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(PromoImageName(i));
    Bytes b = PromoImageFile(i);
    std::ofstream(dir / names.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  return names;
}

}  // namespace morva::promo
