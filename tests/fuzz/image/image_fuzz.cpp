// Fuzzes image decoding: the bytes are decoded as a downloaded promotion
// image or a cached file is. A decoded image must have the size its pixels
// say and must survive PNG encoding and decoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const morva::DecodedImage d = morva::DecodeImage(std::span<const uint8_t>(data, size));
  if (!d.ok()) return 0;
  const morva::RgbaImage& img = d.image;
  if (img.empty() || static_cast<int64_t>(img.width) * img.height > morva::ImageLimits::kMaxPixels ||
      img.rgba.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4)
    std::abort();
  const morva::EncodedPng png = morva::EncodePng(img);
  if (!png.ok()) std::abort();
  const morva::DecodedImage back = morva::DecodeImage(png.bytes);
  if (!back.ok() || back.image.width != img.width || back.image.height != img.height ||
      back.image.rgba != img.rgba)
    std::abort();
  return 0;
}
