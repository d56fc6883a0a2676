// The image codecs: what comes back whole, and how every kind of bad input
// ends as an error text with no image (and, for lying headers, before any
// pixel memory is taken).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "tests/platform/image/image_fixtures.h"

namespace morva::image_test {
namespace {

TEST(ImageCodec, APngRoundTripsEveryPixelAndChannel) {
  RgbaImage src = Pattern(37, 19);  // odd sizes: no row padding assumed
  EncodedPng png = EncodePng(src);
  ASSERT_TRUE(png.ok()) << png.error;
  DecodedImage back = DecodeImage(png.bytes);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.image.width, 37);
  EXPECT_EQ(back.image.height, 19);
  EXPECT_TRUE(back.image.rgba == src.rgba);
}

// Every way in to the encoder: a picture with alpha and an opaque one (which
// is written without its alpha channel), left as it is or consumed (its rows
// laid out in its own buffer, with the decoder's room for the filter bytes or
// without it), at odd sizes and a single pixel. Each comes back whole.
TEST(ImageCodec, EveryEncodingRoundTripsItsPixels) {
  struct Case {
    int width, height;
    bool opaque;
  };
  for (const Case c : {Case{37, 19, false}, Case{37, 19, true}, Case{1, 1, false}, Case{1, 1, true},
                       Case{300, 2, false}, Case{2, 300, true}}) {
    const RgbaImage src = Pattern(c.width, c.height, c.opaque);
    const int colourType = c.opaque ? 2 : 6;  // IHDR's colour type: truecolour without or with alpha
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.opaque ? " opaque" : "") +
                   " way " + std::to_string(way));
      EncodedPng png;
      if (way == 0) {
        png = EncodePng(src);
      } else if (way == 1) {
        png = EncodePng(RgbaImage(src));  // exactly as many bytes as its pixels
      } else {
        DecodedImage decoded = DecodeImage(PngOf(src));  // with the decoder's room
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        png = EncodePng(std::move(decoded.image));
      }
      ASSERT_TRUE(png.ok()) << png.error;
      ASSERT_GT(png.bytes.size(), 25u);
      EXPECT_EQ(png.bytes[25], colourType);
      DecodedImage back = DecodeImage(png.bytes);
      ASSERT_TRUE(back.ok()) << back.error;
      EXPECT_EQ(back.image.width, c.width);
      EXPECT_EQ(back.image.height, c.height);
      EXPECT_TRUE(back.image.rgba == src.rgba);
    }
  }
}

// Files as other encoders write them: every filter type PNG has, from each
// row of a picture on, with alpha and without, in one image-data chunk or
// many. Each decodes to the picture's pixels (an opaque one with alpha 255).
// Damage to any one predictor shows as a wrong pixel here.
TEST(ImageCodec, EveryFilterTypeAndChunkingDecodesToThePicture) {
  struct Case {
    int width, height, channels;
    size_t idatPiece;
  };
  for (const Case c : {Case{37, 19, 4, 1 << 20}, Case{37, 19, 3, 1 << 20}, Case{1, 7, 4, 5},
                       Case{64, 10, 3, 97}, Case{5, 5, 4, 1}}) {
    RgbaImage src = Pattern(c.width, c.height, c.channels == 3);
    // A grain over it, so that the predictors' ties and wraps are met too.
    for (size_t i = 0; i < src.rgba.size(); ++i)
      if (c.channels == 4 || i % 4 != 3)
        src.rgba[i] = static_cast<uint8_t>(src.rgba[i] + ((i * 2654435761u) >> 27));
    for (int firstFilter = 0; firstFilter < 5; ++firstFilter) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " channels " +
                   std::to_string(c.channels) + " IDAT " + std::to_string(c.idatPiece) + " first filter " +
                   std::to_string(firstFilter));
      DecodedImage d = DecodeImage(FilteredPng(src, c.channels, firstFilter, c.idatPiece));
      ASSERT_TRUE(d.ok()) << d.error;
      EXPECT_EQ(d.image.width, c.width);
      EXPECT_EQ(d.image.height, c.height);
      EXPECT_TRUE(d.image.rgba == src.rgba);
    }
  }
}

// The size a decode would take, from the header alone; nothing for bytes
// that are no image or a header over the limits.
TEST(ImageCodec, TheDecodedSizeIsReadFromTheHeader) {
  // A plain RGBA PNG: the picture and, while it decodes, its inflated
  // scanlines (a filter byte and 37 pixels of 4 bytes each, 19 rows).
  EXPECT_EQ(DecodedImageBytes(PngOf(Pattern(37, 19))), size_t{37 * 19 * 4 + (37 * 4 + 1) * 19});
  EXPECT_EQ(DecodedImageBytes(JpegOf(Pattern(20, 10, true))), size_t{20 * 10 * 4});
  Bytes cut = PngOf(Pattern(8, 8));
  cut.resize(20);
  EXPECT_EQ(DecodedImageBytes(cut), 0u);
  EXPECT_EQ(DecodedImageBytes(HandMadePng(1 << 16, 1 << 16, 16)), 0u);
  const std::string page = "<html>no</html>";
  EXPECT_EQ(DecodedImageBytes(std::span(reinterpret_cast<const uint8_t*>(page.data()), page.size())), 0u);
}

TEST(ImageCodec, AJpegDecodesToOpaqueRgbaCloseToItsSource) {
  RgbaImage src = Pattern(64, 48, /*opaque=*/true);
  DecodedImage d = DecodeImage(JpegOf(src, 95));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.image.width, 64);
  ASSERT_EQ(d.image.height, 48);
  ASSERT_EQ(d.image.rgba.size(), src.rgba.size());
  int worst = 0;
  for (size_t i = 0; i < src.rgba.size(); ++i) {
    if (i % 4 == 3) {
      EXPECT_EQ(d.image.rgba[i], 255);
      continue;
    }
    worst = std::max(worst, std::abs(int(d.image.rgba[i]) - int(src.rgba[i])));
  }
  EXPECT_LT(worst, 40);
}

TEST(ImageCodec, EncodingAnImageWhosePixelsDoNotMatchItsSizeFails) {
  RgbaImage bad = Pattern(8, 8);
  bad.rgba.resize(10);
  EXPECT_FALSE(EncodePng(bad).ok());
  EXPECT_FALSE(EncodePng(RgbaImage{}).ok());
}

// ---- Bad input -----------------------------------------------------------------

struct BadImageCase {
  const char* name;
  std::function<Bytes()> bytes;
  std::string error;  // a part of the error text
};

class ImageBadInput : public ::testing::TestWithParam<BadImageCase> {};

TEST_P(ImageBadInput, EndsAsAnErrorTextAndNoImage) {
  const BadImageCase& c = GetParam();
  DecodedImage d = DecodeImage(c.bytes());
  EXPECT_FALSE(d.ok());
  EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
  EXPECT_TRUE(d.image.rgba.empty());
  EXPECT_EQ(d.image.width, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Image, ImageBadInput,
    ::testing::Values(
        BadImageCase{"TruncatedPng", [] { return Cut(PngOf(Pattern(64, 64)), 0.5); }, "PNG: "},
        BadImageCase{"PngCutInsideItsHeader",
                     [] {
                       Bytes b = PngOf(Pattern(64, 64));
                       b.resize(20);
                       return b;
                     },
                     "PNG: "},
        // One byte of the image data changed: the chunk's CRC no longer holds.
        BadImageCase{"PngWithADamagedImageByte",
                     [] {
                       Bytes b = PngOf(Pattern(64, 64));
                       b[b.size() / 2] ^= 0x01;
                       return b;
                     },
                     "PNG: "},
        // The same in a PNG whose only IDAT is stored: one pixel byte near
        // the end changed, the old CRC kept. It inflates cleanly, so only
        // the CRC of the last image-data chunk can refuse it.
        BadImageCase{"PngWithOneStoredIdatWhoseLastPixelByteChanged",
                     [] {
                       StoredPngParts p = StoredPng(Pattern(16, 16));
                       p.file[p.idatPayload + p.idatLength - 5] ^= 0x01;  // before the Adler-32
                       return p.file;
                     },
                     "PNG: the CRC of a chunk (IDAT) does not match its data"},
        BadImageCase{"PngWhoseTextChunkCrcIsWrong",
                     [] {
                       StoredPngParts p = StoredPng(Pattern(16, 16), true);
                       p.file[p.idatPayload - 8 - 1] ^= 0x01;  // the tEXt chunk's CRC
                       return p.file;
                     },
                     "PNG: the CRC of a chunk (tEXt) does not match its data"},
        BadImageCase{"PngWhoseIendCrcIsWrong",
                     [] {
                       Bytes b = PngOf(Pattern(8, 8));
                       b.back() ^= 0x01;
                       return b;
                     },
                     "PNG: the CRC of a chunk (IEND) does not match its data"},
        BadImageCase{"PngWithNoIend",
                     [] {
                       Bytes b = PngOf(Pattern(8, 8));
                       b.resize(b.size() - 12);
                       return b;
                     },
                     "PNG: the file ends inside a chunk"},
        BadImageCase{"TruncatedJpeg", [] { return Cut(JpegOf(Pattern(64, 64)), 0.5); }, "JPEG: "},
        BadImageCase{"Gif", [] { return Text(std::string("GIF89a\x01\x00\x01\x00", 10)); },
                     "not a PNG or JPEG image"},
        BadImageCase{"NoBytes", [] { return Bytes{}; }, "not a PNG or JPEG image: no bytes"},
        BadImageCase{"HtmlErrorPage",
                     [] { return Text("<!DOCTYPE html><html><body>502 Bad Gateway</body></html>"); },
                     "not a PNG or JPEG image: it starts \"<!DOCTYPE html><\""},
        BadImageCase{"PngClaimingAMillionByAMillion", [] { return HandMadePng(1000000, 1000000, 16); },
                     "1000000x1000000 is over the limit of 16777216 pixels"},
        BadImageCase{"PngOneRowTooLong", [] { return HandMadePng(16777217, 1, 16); }, "over the limit"},
        BadImageCase{"PngClaimingZeroWidth", [] { return HandMadePng(0, 16, 16); }, "PNG: "},
        BadImageCase{"JpegClaiming65535Square",
                     [] { return JpegClaiming(JpegOf(Pattern(16, 16)), 60000, 60000); },
                     "60000x60000 is over the limit"},
        BadImageCase{"JpegOverItsFormatsOwnLimit",
                     [] { return JpegClaiming(JpegOf(Pattern(16, 16)), 65535, 65535); }, "JPEG: "},
        // A few hundred bytes claiming just over 16 M pixels: refused on the header.
        BadImageCase{"PngOnePixelRowOverTheLimit", [] { return HandMadePng(4097, 4096, 16); },
                     "4097x4096 is over the limit"},
        // An image whose data is short of what its header promises.
        BadImageCase{"IdatShortOfTheImage", [] { return HandMadePng(256, 256, 1000); }, "PNG: "},
        // A row whose filter byte is none of PNG's five.
        BadImageCase{"PngWithAnUnknownFilterType",
                     [] {
                       Bytes b = FilteredPng(Pattern(4, 4), 4, 0, 1 << 20);
                       Bytes out(b.begin(), b.begin() + 33);  // the signature and IHDR
                       Bytes raw;
                       for (int y = 0; y < 4; ++y) {
                         raw.push_back(y == 2 ? 5 : 0);
                         raw.insert(raw.end(), 16, 0x40);
                       }
                       uLongf len = compressBound(static_cast<uLong>(raw.size()));
                       Bytes z(len);
                       compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 6);
                       z.resize(len);
                       PngChunk(out, "IDAT", z);
                       PngChunk(out, "IEND", {});
                       return out;
                     },
                     "PNG: "},
        BadImageCase{"OverSixteenMiBOfInput",
                     [] {
                       Bytes b = PngOf(Pattern(4, 4));
                       b.resize(ImageLimits::kMaxInputBytes + 1, 0);
                       return b;
                     },
                     "over the limit of 16777216"}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored fixture is a real picture: it decodes to its pixels, so the
// damaged cases above fail on the damage alone. Bytes after IEND are not
// part of the image.
TEST(ImageCodec, AStoredPngDecodesToItsPixelsWhateverFollowsItsEnd) {
  const RgbaImage img = Pattern(16, 16);
  Bytes file = StoredPng(img, true).file;
  file.insert(file.end(), {'t', 'r', 'a', 'i', 'l'});
  DecodedImage d = DecodeImage(file);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.image.rgba, img.rgba);
}

// A few kilobytes whose image data would inflate to 8 MiB: the decoder
// inflates only what the header's 16 x 16 pixels need and stops there, so
// the output is that small image and nothing bigger is ever held.
TEST(ImageCodec, ImageDataThatInflatesPastItsHeaderYieldsOnlyTheHeadersPixels) {
  Bytes bomb = HandMadePng(16, 16, size_t{8} << 20);
  ASSERT_LT(bomb.size(), size_t{64} << 10);
  DecodedImage d = DecodeImage(bomb);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.image.width, 16);
  EXPECT_EQ(d.image.height, 16);
  EXPECT_EQ(d.image.rgba.size(), size_t{16 * 16 * 4});
}

// Formats are told by their signatures: what a file is named or served as
// does not matter.
TEST(ImageCodec, AJpegStoredUnderAPngNameDecodesAsTheJpegItIs) {
  Bytes jpeg = JpegOf(Pattern(20, 10, true));
  DecodedImage d = DecodeImage(jpeg);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.image.width, 20);
  EXPECT_EQ(d.image.height, 10);
}

}  // namespace
}  // namespace morva::image_test
