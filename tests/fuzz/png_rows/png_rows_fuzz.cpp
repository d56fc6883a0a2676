// Fuzzes the plain-PNG decoding path with files whose CRCs and zlib stream
// are right, so the mutations reach the scanline filters and the stream's
// length checks instead of stopping at the CRC check. The input is a small
// header (size, colour type, how the image data is cut, whether the rest is
// raw scanlines to compress or a stream used as it is) and the bytes; the
// file built from it is decoded by the game and by libspng alone, and the
// two must agree: both refuse it, or both make the same pixels.
#include <libdeflate.h>
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/image/image.h"

namespace {

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, libdeflate_crc32(0, &out[start], data.size() + 4));
}

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// libspng alone, told what the game tells it: CRCs already checked.
bool SpngDecode(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return false;
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  if (spng_set_png_buffer(ctx.get(), png.data(), png.size())) return false;
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return false;
  rgba.resize(size);
  return spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t width = 1 + data[0] % 48, height = 1 + data[1] % 48;
  const uint8_t colour = (data[2] & 1) ? 6 : 2;
  const size_t cuts = 1 + (data[2] >> 1) % 4;  // the image data in this many chunks
  const bool rawStream = data[3] & 1;
  const std::span<const uint8_t> body(data + 4, size - 4);

  std::vector<uint8_t> stream;
  if (rawStream) {
    stream.assign(body.begin(), body.end());
  } else {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(1),
                                                                               libdeflate_free_compressor);
    stream.resize(libdeflate_zlib_compress_bound(c.get(), body.size()));
    stream.resize(libdeflate_zlib_compress(c.get(), body.data(), body.size(), stream.data(), stream.size()));
    if (stream.empty()) return 0;
  }

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colour, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  const size_t piece = stream.size() / cuts + 1;
  for (size_t at = 0; at < stream.size(); at += piece)
    PutChunk(png, "IDAT", std::span<const uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at)));
  PutChunk(png, "IEND", {});

  const morva::DecodedImage ours = morva::DecodeImage(png);
  std::vector<uint8_t> theirs;
  const bool spngOk = SpngDecode(png, theirs);
  if (ours.ok() != spngOk) std::abort();
  if (ours.ok() && (ours.image.width != static_cast<int>(width) ||
                    ours.image.height != static_cast<int>(height) || ours.image.rgba != theirs))
    std::abort();
  return 0;
}
