#pragma once
// Small images made in memory for the codec and client tests: real PNG and
// JPEG files of a pattern, and hand-built PNG files whose header or data lie.
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace morva::image_test {

using Bytes = std::vector<uint8_t>;

// A smooth pattern with a varying alpha, so that every channel matters.
inline RgbaImage Pattern(int width, int height, bool opaque = false) {
  RgbaImage img;
  img.width = width;
  img.height = height;
  img.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = static_cast<uint8_t>((x + y) & 0xff);
      p[3] = opaque ? 255 : static_cast<uint8_t>(128 + ((x ^ y) & 0x7f));
    }
  return img;
}

inline Bytes PngOf(const RgbaImage& img) { return EncodePng(img).bytes; }

inline Bytes JpegOf(const RgbaImage& img, int quality = 90) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long len = 0;
  tjCompress2(tj, img.rgba.data(), img.width, 0, img.height, TJPF_RGBA, &out, &len, TJSAMP_420, quality,
              TJFLAG_ACCURATEDCT);
  Bytes b(out, out + len);
  tjFree(out);
  tjDestroy(tj);
  return b;
}

inline void PutBe32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// One PNG chunk with its length and CRC.
inline void PngChunk(Bytes& out, const char type[4], const Bytes& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG (8-bit RGBA) whose header says `width` x `height` and whose image data
// inflates to `rawBytes` zero bytes, whatever the header says.
inline Bytes HandMadePng(uint32_t width, uint32_t height, size_t rawBytes) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  Bytes raw(rawBytes, 0);
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(len);
  compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(len);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return out;
}

// `img` as a PNG with one IDAT whose deflate stream is stored, not
// compressed, and an optional tEXt chunk before it: a changed byte of the
// stream is then a changed pixel that inflates without complaint, so only
// the chunk's CRC (or the stream's Adler-32) can tell.
struct StoredPngParts {
  Bytes file;
  size_t idatPayload = 0;  // offset of the IDAT chunk's data in `file`
  size_t idatLength = 0;
};
inline StoredPngParts StoredPng(const RgbaImage& img, bool withText = false) {
  StoredPngParts parts;
  Bytes& out = parts.file;
  out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(img.width));
  PutBe32(ihdr, static_cast<uint32_t>(img.height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  if (withText) PngChunk(out, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
  Bytes raw;
  const size_t row = static_cast<size_t>(img.width) * 4;
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), img.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               img.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(len);
  compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 0);
  z.resize(len);
  parts.idatPayload = out.size() + 8;
  parts.idatLength = z.size();
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return parts;
}

// `img` as an 8-bit PNG with `channels` 3 (its alpha dropped) or 4, each
// row under filter type `firstFilter + y` (mod 5), so that every one of
// PNG's five filters is met, and the compressed stream cut into IDAT chunks
// of `idatPiece` bytes (a last shorter one).
inline Bytes FilteredPng(const RgbaImage& img, int channels, int firstFilter, size_t idatPiece) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(img.width));
  PutBe32(ihdr, static_cast<uint32_t>(img.height));
  ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  const size_t row = static_cast<size_t>(img.width) * channels;
  Bytes pixels;  // the rows as the file holds them, unfiltered
  for (size_t i = 0; i < img.rgba.size(); ++i)
    if (channels == 4 || i % 4 != 3) pixels.push_back(img.rgba[i]);
  Bytes raw;
  for (int y = 0; y < img.height; ++y) {
    const int filter = (firstFilter + y) % 5;
    raw.push_back(static_cast<uint8_t>(filter));
    const uint8_t* line = &pixels[row * static_cast<size_t>(y)];
    const uint8_t* up = y > 0 ? line - row : nullptr;
    for (size_t i = 0; i < row; ++i) {
      const int a = i >= static_cast<size_t>(channels) ? line[i - channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<size_t>(channels) ? up[i - channels] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
      const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
      raw.push_back(static_cast<uint8_t>(line[i] - predicted[filter]));
    }
  }
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(len);
  compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(len);
  for (size_t at = 0; at < z.size(); at += idatPiece)
    PngChunk(out, "IDAT",
             Bytes(z.begin() + static_cast<std::ptrdiff_t>(at),
                   z.begin() + static_cast<std::ptrdiff_t>(std::min(z.size(), at + idatPiece))));
  PngChunk(out, "IEND", {});
  return out;
}

// `jpeg` with the frame header's dimensions replaced.
inline Bytes JpegClaiming(Bytes jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  return jpeg;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cut(Bytes b, double keep) {
  b.resize(static_cast<size_t>(static_cast<double>(b.size()) * keep));
  return b;
}

}  // namespace morva::image_test
