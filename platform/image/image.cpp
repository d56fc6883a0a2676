#include "platform/image/image.h"

#include <libdeflate.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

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

// Sizes a decoded picture's pixels, with room for one more byte a row, so
// that EncodePng can lay the rows out as PNG scanlines where they are
// instead of in a second buffer of the picture's size.
void ImageReservePixels(RgbaImage& image, size_t bytes) {
  image.rgba.reserve(bytes + static_cast<size_t>(image.height));
  image.rgba.resize(bytes);
}

struct ImageFreeBuffer {
  void operator()(uint8_t* p) const { std::free(p); }
};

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
    const uint32_t crc = libdeflate_crc32(0, typeAndData, size_t{length} + 4);
    if (crc != ImageBe32(typeAndData + 4 + length)) {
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

struct ImageInflaterFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread, kept, like the encoder's compressor.
libdeflate_decompressor* ImageInflater() {
  thread_local std::unique_ptr<libdeflate_decompressor, ImageInflaterFree> d(libdeflate_alloc_decompressor());
  return d.get();
}

uint8_t ImagePaeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes PNG's filters on `height` scanlines of `row` bytes each (after
// their filter byte), `bpp` bytes a pixel, in place. False on a filter type
// PNG does not have.
bool ImageUnfilterRows(uint8_t* lines, size_t row, int height, size_t bpp) {
  const uint8_t* prior = nullptr;
  for (int y = 0; y < height; ++y) {
    uint8_t* line = lines + (row + 1) * static_cast<size_t>(y);
    const uint8_t filter = line[0];
    uint8_t* d = line + 1;
    switch (filter) {
      case 0:
        break;
      case 1:
        for (size_t i = bpp; i < row; ++i) d[i] = static_cast<uint8_t>(d[i] + d[i - bpp]);
        break;
      case 2:
        if (prior)
          for (size_t i = 0; i < row; ++i) d[i] = static_cast<uint8_t>(d[i] + prior[i]);
        break;
      case 3:
        for (size_t i = 0; i < row; ++i) {
          const int left = i >= bpp ? d[i - bpp] : 0, up = prior ? prior[i] : 0;
          d[i] = static_cast<uint8_t>(d[i] + ((left + up) >> 1));
        }
        break;
      case 4:
        for (size_t i = 0; i < row; ++i) {
          const uint8_t left = i >= bpp ? d[i - bpp] : 0, up = prior ? prior[i] : 0;
          const uint8_t upLeft = prior && i >= bpp ? prior[i - bpp] : 0;
          d[i] = static_cast<uint8_t>(d[i] + ImagePaeth(left, up, upLeft));
        }
        break;
      default:
        return false;
    }
    prior = d;
  }
  return true;
}

// The common PNG decoded without libspng: 8-bit truecolour, with alpha or
// without, not interlaced, and nothing but IHDR, the image data and IEND
// (promotion art as most encoders and our own write it). libdeflate inflates
// the image data in one call, two to three times faster than zlib's inflate
// does it inside libspng. Anything else, and anything this path finds
// wrong (a stream that ends short of the image or runs past it, a filter
// type PNG has not got), is left to libspng, whose result and error text
// stand: false then, and `d` is untouched. The chunks' CRCs have been checked.
bool ImageDecodePlainPng(std::span<const uint8_t> bytes, DecodedImage& d) {
  const uint8_t* ihdr = &bytes[8 + 8];  // IHDR's data, checked to be there
  if (ImageBe32(&bytes[8]) != 13 || !std::equal(ihdr - 4, ihdr, "IHDR")) return false;
  const uint32_t width = ImageBe32(ihdr), height = ImageBe32(ihdr + 4);
  const uint8_t depth = ihdr[8], colour = ihdr[9];
  if (depth != 8 || (colour != 2 && colour != 6) || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
    return false;
  if (!ImageSizeProblem("PNG", width, height).empty()) return false;
  // The image data, in one chunk or several; any other chunk before IEND
  // sends the file to libspng.
  std::vector<std::span<const uint8_t>> pieces;
  size_t at = 8 + 25;
  for (;;) {
    const uint32_t length = ImageBe32(&bytes[at]);
    const uint8_t* type = &bytes[at + 4];
    if (std::equal(type, type + 4, "IEND")) break;
    if (!std::equal(type, type + 4, "IDAT")) return false;
    pieces.emplace_back(type + 4, length);
    at += size_t{length} + 12;
  }
  std::vector<uint8_t> joined;
  std::span<const uint8_t> stream;
  if (pieces.size() == 1) {
    stream = pieces[0];
  } else {
    for (std::span<const uint8_t> p : pieces) joined.insert(joined.end(), p.begin(), p.end());
    stream = joined;
  }
  // The zlib header: deflate, a window PNG allows, no preset dictionary.
  if (stream.size() < 2 + 4 || (stream[0] & 0x0f) != 8 || (stream[0] >> 4) > 7 || (stream[1] & 0x20) ||
      ((stream[0] << 8) | stream[1]) % 31 != 0)
    return false;
  const size_t bpp = colour == 6 ? 4 : 3;
  const size_t row = size_t{width} * bpp;
  const size_t lines = (row + 1) * height;
  std::unique_ptr<uint8_t, ImageFreeBuffer> raw(static_cast<uint8_t*>(std::malloc(lines)));
  libdeflate_decompressor* inflater = ImageInflater();
  if (!raw || !inflater) return false;
  size_t used = 0, made = 0;
  // The Adler-32 after the stream is not compared, as libspng is told not to: the CRCs cover it.
  if (libdeflate_deflate_decompress_ex(inflater, stream.data() + 2, stream.size() - 2, raw.get(), lines,
                                       &used, &made) != LIBDEFLATE_SUCCESS ||
      made != lines || stream.size() - 2 - used != 4)
    return false;
  if (!ImageUnfilterRows(raw.get(), row, static_cast<int>(height), bpp)) return false;
  d.image.width = static_cast<int>(width);
  d.image.height = static_cast<int>(height);
  ImageReservePixels(d.image, size_t{width} * height * 4);
  uint8_t* out = d.image.rgba.data();
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = raw.get() + (row + 1) * y + 1;
    if (bpp == 4) {
      std::copy_n(s, row, out);
      out += row;
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, s += 3, out += 4) {
      out[0] = s[0];
      out[1] = s[1];
      out[2] = s[2];
      out[3] = 0xff;
    }
  }
  return true;
}

DecodedImage ImageDecodePng(std::span<const uint8_t> bytes) {
  // Every chunk's CRC is checked first (image data included), which catches
  // any changed byte the zlib stream's Adler-32 would; the decoders then
  // compare neither the CRCs again nor the Adler-32, which makes decoding
  // about a tenth faster (BM_PngDecode_Spng in bench/bench_image.cpp).
  if (std::string p = ImagePngChunkProblem(bytes); !p.empty()) return ImageFailure(p);
  if (DecodedImage d; ImageDecodePlainPng(bytes, d)) return d;
  ImageSpngPtr ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!ctx) return ImageFailure("PNG: out of memory");
  // Ancillary chunks (text, ICC profiles) are bounded too: a file may not
  // make the decoder hold more than its own size in metadata.
  spng_set_chunk_limits(ctx.get(), bytes.size(), bytes.size());
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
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
  ImageReservePixels(d.image, size);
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
  ImageReservePixels(d.image, static_cast<size_t>(width) * height * 4);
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

size_t DecodedImageBytes(std::span<const uint8_t> bytes) {
  int64_t width = 0, height = 0, scanlines = 0;
  if (bytes.size() > ImageLimits::kMaxInputBytes) return 0;
  if (ImageIsPng(bytes)) {
    // The signature, then IHDR's length and type, then its width and height.
    if (bytes.size() < 24 || !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) return 0;
    width = ImageBe32(&bytes[16]);
    height = ImageBe32(&bytes[20]);
    // A plain 8-bit truecolour PNG is inflated whole before its rows become
    // RGBA (ImageDecodePlainPng), so its scanlines are held beside the picture
    // while it decodes; they count too, or two such decodes would hold twice
    // what the allowance says.
    if (bytes.size() >= 29 && bytes[24] == 8 && (bytes[25] == 2 || bytes[25] == 6) && bytes[28] == 0 &&
        width <= 0x7fffffff && height <= 0x7fffffff && ImageSizeProblem("", width, height).empty())
      scanlines = (width * (bytes[25] == 6 ? 4 : 3) + 1) * height;
  } else if (ImageIsJpeg(bytes)) {
    std::unique_ptr<void, ImageTjFree> tj(tjInitDecompress());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (!tj || tjDecompressHeader3(tj.get(), const_cast<unsigned char*>(bytes.data()),
                                   static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &colorspace))
      return 0;
    width = w;
    height = h;
  }
  if (width > 0x7fffffff || height > 0x7fffffff || !ImageSizeProblem("", width, height).empty()) return 0;
  return static_cast<size_t>(width * height * 4 + scanlines);
}

DecodedImage DecodeImage(std::span<const uint8_t> bytes) {
  if (bytes.size() > ImageLimits::kMaxInputBytes)
    return ImageFailure("the image is " + std::to_string(bytes.size()) + " bytes, over the limit of " +
                        std::to_string(ImageLimits::kMaxInputBytes));
  if (ImageIsPng(bytes)) return ImageDecodePng(bytes);
  if (ImageIsJpeg(bytes)) return ImageDecodeJpeg(bytes);
  return ImageFailure("not a PNG or JPEG image: " + ImageDescribeStart(bytes));
}

namespace {

bool ImageIsOpaque(const RgbaImage& image) {
  const uint8_t* p = image.rgba.data();
  const size_t n = image.rgba.size();
  uint8_t all = 0xff;
  for (size_t i = 3; i < n; i += 4) all &= p[i];
  return all == 0xff;
}

// Lays `height` rows of RGBA pixels out as PNG's filtered scanlines: each
// row a filter byte (1, Sub) and its bytes minus those of the pixel to their
// left, with `channels` of the four (3 drops alpha). `dst` may be `src`
// itself: three channels shrink the rows, so they are written front to back
// (each pixel read before it is overwritten); four grow them by the filter
// byte, so they are written back to front. Separate buffers take either way.
void ImageSubFilterRows(const uint8_t* src, uint8_t* dst, int width, int height, int channels) {
  const size_t in = static_cast<size_t>(width) * 4;
  const size_t out = static_cast<size_t>(width) * channels + 1;
  if (channels == 3) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = src + in * static_cast<size_t>(y);
      uint8_t* d = dst + out * static_cast<size_t>(y);
      uint8_t pr = 0, pg = 0, pb = 0;
      for (int x = 0; x < width; ++x) {
        const uint8_t r = s[4 * x], g = s[4 * x + 1], b = s[4 * x + 2];
        if (x == 0) d[0] = 1;
        d[1 + 3 * x] = static_cast<uint8_t>(r - pr);
        d[2 + 3 * x] = static_cast<uint8_t>(g - pg);
        d[3 + 3 * x] = static_cast<uint8_t>(b - pb);
        pr = r, pg = g, pb = b;
      }
    }
    return;
  }
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* s = src + in * static_cast<size_t>(y);
    uint8_t* d = dst + out * static_cast<size_t>(y) + 1;
    for (size_t i = in; i-- > 4;) d[i] = static_cast<uint8_t>(s[i] - s[i - 4]);
    for (size_t i = 4; i-- > 0;) d[i] = s[i];
    d[-1] = 1;
  }
}

void ImagePutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

struct ImageDeflaterFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

constexpr int kPngDeflateLevel = 1;

// libdeflate's fastest level: with the Sub filter it is several times
// faster than zlib's level 1 for about the same bytes (BM_PngEncode_Deflate
// in bench/bench_image.cpp). One compressor per thread, kept: making one
// costs more than compressing a small picture.
libdeflate_compressor* ImageDeflater() {
  thread_local std::unique_ptr<libdeflate_compressor, ImageDeflaterFree> c(
      libdeflate_alloc_compressor(kPngDeflateLevel));
  return c.get();
}

// The PNG of `filtered` scanlines: signature, IHDR, one IDAT, IEND. The
// compressor writes into a buffer of its worst case, taken uninitialised
// (only the pages it writes are ever touched), and the file is copied out.
EncodedPng ImagePngOfScanlines(const uint8_t* filtered, size_t size, int width, int height, int channels) {
  EncodedPng out;
  libdeflate_compressor* deflater = ImageDeflater();
  if (!deflater) {
    out.error = "PNG: out of memory";
    return out;
  }
  constexpr size_t kHead = 8 + 25 + 8;  // signature, IHDR, IDAT's length and type
  constexpr size_t kTail = 4 + 12;      // IDAT's CRC, IEND
  const size_t bound = libdeflate_zlib_compress_bound(deflater, size);
  std::unique_ptr<uint8_t, ImageFreeBuffer> buffer(static_cast<uint8_t*>(std::malloc(kHead + bound + kTail)));
  if (!buffer) {
    out.error = "PNG: out of memory";
    return out;
  }
  uint8_t* b = buffer.get();
  const size_t z = libdeflate_zlib_compress(deflater, filtered, size, b + kHead, bound);
  if (z == 0 || z > 0x7fffffffu) {
    out.error = "PNG: the compressed image does not fit a chunk";
    return out;
  }
  std::copy(std::begin(kPngSignature), std::end(kPngSignature), b);
  uint8_t* ihdr = b + 8;
  ImagePutBe32(ihdr, 13);
  std::copy_n("IHDR", 4, ihdr + 4);
  ImagePutBe32(ihdr + 8, static_cast<uint32_t>(width));
  ImagePutBe32(ihdr + 12, static_cast<uint32_t>(height));
  ihdr[16] = 8;                        // bit depth
  ihdr[17] = channels == 3 ? 2 : 6;    // truecolour, with alpha or without
  ihdr[18] = ihdr[19] = ihdr[20] = 0;  // deflate, adaptive filtering, no interlace
  ImagePutBe32(ihdr + 21, libdeflate_crc32(0, ihdr + 4, 17));
  uint8_t* idat = b + 33;
  ImagePutBe32(idat, static_cast<uint32_t>(z));
  std::copy_n("IDAT", 4, idat + 4);
  uint8_t* end = idat + 8 + z;
  ImagePutBe32(end, libdeflate_crc32(0, idat + 4, z + 4));
  uint8_t* iend = end + 4;
  ImagePutBe32(iend, 0);
  std::copy_n("IEND", 4, iend + 4);
  ImagePutBe32(iend + 8, libdeflate_crc32(0, iend + 4, 4));
  out.bytes.assign(b, iend + 12);
  return out;
}

bool ImageEncodable(const RgbaImage& image, EncodedPng& out) {
  if (image.empty() || static_cast<int64_t>(image.width) * image.height > ImageLimits::kMaxPixels ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    out.error = "PNG: the image is empty, over the pixel limit, or its pixels do not match its size";
    return false;
  }
  return true;
}

size_t ImageScanlineBytes(const RgbaImage& image, int channels) {
  return (static_cast<size_t>(image.width) * channels + 1) * static_cast<size_t>(image.height);
}

}  // namespace

// An opaque picture (every JPEG, most promotion art) is written without its
// alpha channel: a quarter less to filter and compress, and it decodes to
// the same RGBA.
EncodedPng EncodePng(const RgbaImage& image) {
  EncodedPng out;
  if (!ImageEncodable(image, out)) return out;
  const int channels = ImageIsOpaque(image) ? 3 : 4;
  const size_t size = ImageScanlineBytes(image, channels);
  std::unique_ptr<uint8_t, ImageFreeBuffer> scanlines(static_cast<uint8_t*>(std::malloc(size)));
  if (!scanlines) {
    out.error = "PNG: out of memory";
    return out;
  }
  ImageSubFilterRows(image.rgba.data(), scanlines.get(), image.width, image.height, channels);
  return ImagePngOfScanlines(scanlines.get(), size, image.width, image.height, channels);
}

EncodedPng EncodePng(RgbaImage&& image) {
  EncodedPng out;
  if (!ImageEncodable(image, out)) return out;
  RgbaImage own = std::move(image);
  const int channels = ImageIsOpaque(own) ? 3 : 4;
  const size_t size = ImageScanlineBytes(own, channels);
  // Filtered in place: four channels need one more byte a row, which the
  // decoders leave room for (ImageReservePixels); three need less.
  if (size > own.rgba.size()) own.rgba.resize(size);
  ImageSubFilterRows(own.rgba.data(), own.rgba.data(), own.width, own.height, channels);
  return ImagePngOfScanlines(own.rgba.data(), size, own.width, own.height, channels);
}

}  // namespace morva
