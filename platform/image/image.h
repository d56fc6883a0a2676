#pragma once
// Decoded images and the codecs that make and read them.
//
//   DecodedImage d = DecodeImage(bytes);          // PNG or JPEG, told by signature
//   if (!d.ok()) { Log(d.error); return; }
//   EncodedPng png = EncodePng(d.image);          // always PNG, whatever came in
//
// PNG is read by libspng and written with libdeflate, JPEG read by
// libjpeg-turbo (chosen by bench/bench_image.cpp). Both are pure functions, safe on any thread; game code
// runs them off the main thread (platform/core/background.h) and awaits the result. A header is checked
// against the limits before any pixel memory is allocated, so a small file that claims a huge image costs
// nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morva {

// 8-bit RGBA, rows from the top, `width * height * 4` bytes.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  bool empty() const { return width <= 0 || height <= 0; }
};

struct ImageLimits {
  static constexpr int64_t kMaxPixels = int64_t{16} << 20;    // 16 M pixels
  static constexpr size_t kMaxInputBytes = size_t{16} << 20;  // 16 MiB of encoded input
};

struct DecodedImage {
  RgbaImage image;
  std::string error;  // empty on success: what was wrong with the bytes otherwise
  bool ok() const { return error.empty(); }
};

struct EncodedPng {
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

// PNG or JPEG bytes to RGBA. Anything else, a header over the limits, or
// damaged data gives an error text and an empty image.
DecodedImage DecodeImage(std::span<const uint8_t> bytes);

// The most bytes DecodeImage holds while it decodes `bytes`: the RGBA it
// makes, and for a plain 8-bit truecolour PNG also its inflated scanlines,
// which live beside the picture until the rows are converted. Read from the
// header alone (cheap: nothing is decoded); 0 when there is no readable
// header within the limits (DecodeImage then fails before any pixel memory).
size_t DecodedImageBytes(std::span<const uint8_t> bytes);

// RGBA to PNG bytes: 8-bit truecolour, with alpha unless every pixel is
// opaque, every row Sub-filtered, compressed by libdeflate. The second form
// consumes the picture and lays its rows out where they are (no second
// buffer of the picture's size); the first leaves it as it is.
EncodedPng EncodePng(const RgbaImage& image);
EncodedPng EncodePng(RgbaImage&& image);

}  // namespace morva
