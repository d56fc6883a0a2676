// The desktop's text rasterizer (SDL2_ttf), without a GL context: what it
// draws with the game's font, and the built-in font's turn when there is
// none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/core/log.h"
#include "platform/render/gl/text.h"

namespace morva::gl {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(TextRaster, WithoutTheFontFileThereIsNoneAndOneLineSaysSo) {
  Log log;
  auto lines = std::make_shared<MemorySink>();
  log.AddSink(lines);
  EXPECT_EQ(OpenTextRaster(log, "/nonexistent/font.ttf"), nullptr);
  ASSERT_EQ(lines->Lines().size(), 1u);
  EXPECT_EQ(lines->Lines()[0], "Text: font /nonexistent/font.ttf not found; using the built-in font");
}

TEST(TextRaster, DrawsWhiteTextRowsTopDownAndWrapsAtTheWidth) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "no " << kFont;
  Log log;
  std::unique_ptr<TextRaster> raster = OpenTextRaster(log, kFont);
  ASSERT_NE(raster, nullptr);
  Image8 line, wrapped;
  ASSERT_EQ(raster->Render("Play the game", 40, 0, TextAlign::Center, line), TextRaster::Result::Drawn);
  ASSERT_EQ(raster->Render("Play the game", 40, 150, TextAlign::Center, wrapped), TextRaster::Result::Drawn);
  ASSERT_EQ(line.rgba.size(), static_cast<size_t>(line.width) * line.height * 4);
  EXPECT_GT(line.width, line.height);
  EXPECT_GE(wrapped.height, 2 * line.height - 2) << "wrapped onto two lines or more";
  EXPECT_LE(wrapped.width, 150);
  // Covered pixels are white; the glyphs cover part of the picture, not all.
  size_t covered = 0;
  for (size_t i = 0; i < line.rgba.size(); i += 4)
    if (line.rgba[i + 3] > 128) {
      ++covered;
      EXPECT_EQ(std::min({line.rgba[i], line.rgba[i + 1], line.rgba[i + 2]}), 255);
    }
  EXPECT_GT(covered, line.rgba.size() / 4 / 20);
  EXPECT_LT(covered, line.rgba.size() / 4 / 2);
}

}  // namespace
}  // namespace morva::gl
