#include "platform/image/image.h"

#include <spng.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace morva {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool ImageIsPng(std::span<const uint8_t> b) {
  return b.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), b.begin());
}
bool ImageIsJpeg(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

DecodedImage ImageFailure(std::string text) {
  DecodedImage d;
  d.error = std::move(text);
  return d;
}

// The pixel limit, checked on the header's dimensions before any pixel buffer exists.
std::string ImageSizeProblem(const char* format, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    return std::string(format) + ": the header gives no pixels (" + std::to_string(width) + "x" +
           std::to_string(height) + ")";
  if (width * height > ImageLimits::kMaxPixels)
    return std::string(format) + ": " + std::to_string(width) + "x" + std::to_string(height) +
           " is over the limit of " + std::to_string(ImageLimits::kMaxPixels) + " pixels";
  return {};
}

struct ImageSpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using ImageSpngPtr = std::unique_ptr<spng_ctx, ImageSpngFree>;

uint32_t ImageBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Checks the CRC of every chunk from the signature up to IEND, before any
// of the file is decoded. The decoder alone stops reading once the image
// data's stream has ended, so the last image-data chunk's CRC would never be
// compared and a changed byte there would decode as a wrong pixel. Bytes
// after IEND are not part of the image and are not read. The result is the
// problem, or empty when every chunk is intact.
std::string ImagePngChunkProblem(std::span<const uint8_t> bytes) {
  size_t at = sizeof kPngSignature;
  while (true) {
    if (bytes.size() - at < 12) return "PNG: the file ends inside a chunk";
    const uint32_t length = ImageBe32(&bytes[at]);
    if (length > 0x7fffffffu || length > bytes.size() - at - 12) return "PNG: the file ends inside a chunk";
    const uint8_t* typeAndData = &bytes[at + 4];
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), typeAndData, size_t{length} + 4);
    if (static_cast<uint32_t>(crc) != ImageBe32(typeAndData + 4 + length)) {
      const std::string type(reinterpret_cast<const char*>(typeAndData), 4);
      bool printable = true;
      for (char c : type) printable = printable && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
      return "PNG: the CRC of a chunk " + (printable ? "(" + type + ") " : std::string()) +
             "does not match its data";
    }
    if (std::equal(typeAndData, typeAndData + 4, "IEND")) return {};
    at += size_t{length} + 12;
  }
}

DecodedImage ImageDecodePng(std::span<const uint8_t> bytes) {
  // Every chunk's CRC is checked first (image data included), which catches
  // any changed byte the zlib stream's Adler-32 would; the decoder itself
  // then skips the Adler-32, which makes decoding about a tenth faster
  // (BM_PngDecode_Spng in bench/bench_image.cpp).
  if (std::string p = ImagePngChunkProblem(bytes); !p.empty()) return ImageFailure(p);
  ImageSpngPtr ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!ctx) return ImageFailure("PNG: out of memory");
  // Ancillary chunks (text, ICC profiles) are bounded too: a file may not
  // make the decoder hold more than its own size in metadata.
  spng_set_chunk_limits(ctx.get(), bytes.size(), bytes.size());
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
    return ImageFailure(std::string("PNG: ") + spng_strerror(rc));
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return ImageFailure(std::string("PNG: ") + spng_strerror(rc));
  if (std::string p = ImageSizeProblem("PNG", ihdr.width, ihdr.height); !p.empty()) return ImageFailure(p);

  size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size))
    return ImageFailure(std::string("PNG: ") + spng_strerror(rc));
  DecodedImage d;
  d.image.width = static_cast<int>(ihdr.width);
  d.image.height = static_cast<int>(ihdr.height);
  d.image.rgba.resize(size);
  if (int rc = spng_decode_image(ctx.get(), d.image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return ImageFailure(std::string("PNG: ") + spng_strerror(rc));
  return d;
}

struct ImageTjFree {
  void operator()(void* h) const { tjDestroy(h); }
};

DecodedImage ImageDecodeJpeg(std::span<const uint8_t> bytes) {
  std::unique_ptr<void, ImageTjFree> tj(tjInitDecompress());
  if (!tj) return ImageFailure(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
  // libjpeg's own reading is not const-correct; it never writes the input.
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto len = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data, len, &width, &height, &subsamp, &colorspace))
    return ImageFailure(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  if (std::string p = ImageSizeProblem("JPEG", width, height); !p.empty()) return ImageFailure(p);
  DecodedImage d;
  d.image.width = width;
  d.image.height = height;
  d.image.rgba.resize(static_cast<size_t>(width) * height * 4);
  // A warning (a truncated or damaged stream that libjpeg would pad with
  // grey) fails the image too: a half-grey picture is not the picture.
  if (tjDecompress2(tj.get(), data, len, d.image.rgba.data(), width, 0, height, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS))
    return ImageFailure(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  return d;
}

// What the first bytes look like, for the error text of something that is
// neither format (an HTML error page, a GIF, nothing at all).
std::string ImageDescribeStart(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return "no bytes";
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < 16; ++i) {
    const uint8_t c = bytes[i];
    shown += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
  }
  return "it starts \"" + shown + "\"";
}

}  // namespace

DecodedImage DecodeImage(std::span<const uint8_t> bytes) {
  if (bytes.size() > ImageLimits::kMaxInputBytes)
    return ImageFailure("the image is " + std::to_string(bytes.size()) + " bytes, over the limit of " +
                        std::to_string(ImageLimits::kMaxInputBytes));
  if (ImageIsPng(bytes)) return ImageDecodePng(bytes);
  if (ImageIsJpeg(bytes)) return ImageDecodeJpeg(bytes);
  return ImageFailure("not a PNG or JPEG image: " + ImageDescribeStart(bytes));
}

EncodedPng EncodePng(const RgbaImage& image) {
  EncodedPng out;
  if (image.empty() || static_cast<int64_t>(image.width) * image.height > ImageLimits::kMaxPixels ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    out.error = "PNG: the image is empty, over the pixel limit, or its pixels do not match its size";
    return out;
  }
  ImageSpngPtr ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    out.error = "PNG: out of memory";
    return out;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // zlib's fastest level with the Sub filter on every row: about 8 times
  // faster than libspng's defaults (level 6, every filter tried per row) for
  // a fifth more bytes; see BM_PngEncode_Spng in bench/bench_image.cpp.
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(image.width);
  ihdr.height = static_cast<uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  int rc =
      spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (rc) {
    out.error = std::string("PNG: ") + spng_strerror(rc);
    return out;
  }
  size_t len = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &rc);
  if (!buffer) {
    out.error = std::string("PNG: ") + spng_strerror(rc);
    return out;
  }
  const auto* p = static_cast<const uint8_t*>(buffer);
  out.bytes.assign(p, p + len);
  std::free(buffer);
  return out;
}

}  // namespace morva
