// The GL side's pure parts: the shapes' geometry, the procedural pictures
// and the built-in font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/math.h"
#include "platform/render/gl/images.h"
#include "platform/render/gl/meshes.h"
#include "platform/render/gl/text.h"

namespace morva::gl {
namespace {

Vec3 P(const Vertex& v) { return {v.px, v.py, v.pz}; }

TEST(Shapes, TrianglesFaceOutwardAlongTheirNormalsAndFitTheUnitSize) {
  for (Shape shape : {Shape::Box, Shape::Cylinder, Shape::Sphere, Shape::Quad}) {
    SCOPED_TRACE(static_cast<int>(shape));
    std::vector<Vertex> v = BuildShape(shape);
    ASSERT_FALSE(v.empty());
    // Vertices form a plain triangle list, three per face with no index buffer, so the loop below
    // can step by three.
    ASSERT_EQ(v.size() % 3, 0u);
    for (size_t i = 0; i < v.size(); i += 3) {
      Vec3 a = P(v[i]), b = P(v[i + 1]), c = P(v[i + 2]);
      // The corner order sets this vector's direction: swapping two corners flips its sign and
      // fails the checks below. Its length is twice the triangle's area, so a sliver gives almost
      // zero and no direction worth testing.
      Vec3 face = Cross(b - a, c - a);
      if (face.Length() < 1e-7f) continue;  // a sliver at a sphere's pole
      Vec3 n{v[i].nx, v[i].ny, v[i].nz};
      EXPECT_GT(Dot(face, n), 0) << "triangle " << i / 3;
      // A solid shape surrounds the origin, so a face points outward when it agrees with its own
      // centroid. A quad encloses nothing and can only be held to its stored normal.
      if (shape != Shape::Quad) {
        EXPECT_GT(Dot(face, (a + b + c) / 3), 0) << "triangle " << i / 3;
      }
      for (const Vec3& p : {a, b, c}) {
        EXPECT_LE(std::fabs(p.x), 0.5f + 1e-5f);
        EXPECT_LE(std::fabs(p.y), 0.5f + 1e-5f);
        EXPECT_LE(std::fabs(p.z), 0.5f + 1e-5f);
      }
    }
  }
  EXPECT_EQ(ShapeNamed("cylinder"), Shape::Cylinder);
  // An unknown name falls back to the box.
  EXPECT_EQ(ShapeNamed("teapot"), Shape::Box);
}

TEST(Pictures, EveryMaterialAndSpriteHasItsOwnPicture) {
  // Shared by both loops, and all pictures in it are 32 px, so a sprite that matches a material
  // fails too.
  std::set<std::vector<uint8_t>> seen;
  for (std::string_view m : kMaterials) {
    Image8 img = MaterialImage(m, 32);
    ASSERT_EQ(img.rgba.size(), 32u * 32 * 4) << m;
    if (m != "plain" && m != "glow") {
      EXPECT_TRUE(seen.insert(img.rgba).second) << m << " looks like another";
    }
  }
  EXPECT_EQ(MaterialImage("velvet", 16).rgba, MaterialImage("plain", 16).rgba);
  for (std::string_view s : kPictureSprites) {
    Image8 img = SpriteImage(s, 32);
    int covered = 0;
    // Starts at 3 and steps by 4 to read only the alpha bytes; each pixel more than half opaque
    // adds one.
    for (size_t i = 3; i < img.rgba.size(); i += 4) covered += img.rgba[i] > 128;
    EXPECT_GT(covered, 0) << s;
    EXPECT_TRUE(seen.insert(img.rgba).second) << s << " looks like another";
  }
  // The crosshair is a plus: the centre and the arms are drawn, the corners not.
  Image8 cross = SpriteImage("crosshair", 64);
  EXPECT_GT(cross.At(32, 32)[3], 200);
  EXPECT_GT(cross.At(32, 5)[3], 200);
  EXPECT_EQ(cross.At(5, 5)[3], 0);
}

TEST(FallbackFont, DrawsEveryLineAligned) {
  Image8 one = RenderFallbackText("PLAY", 14, TextAlign::Center);
  EXPECT_EQ(one.width, 4 * 4 * 2);  // four cells of 4 x 2 px at size 14
  EXPECT_EQ(one.height, 7 * 2);
  Image8 two = RenderFallbackText("ok\nlevel 2", 7, TextAlign::Right);
  // Size 7 gives one pixel per unit, so two lines of 7 rows make 14.
  EXPECT_EQ(two.height, 14);
  auto inked = [](const Image8& img, int y0, int y1, int x0, int x1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (img.At(x, y)[3]) return true;
    return false;
  };
  // Two cells of 4 px put "ok" in the last 8 columns; the longer second line sets the picture's
  // width and so starts at column 0.
  EXPECT_TRUE(inked(two, 0, 7, two.width - 8, two.width));  // "ok" sits on the right
  EXPECT_FALSE(inked(two, 0, 7, 0, two.width - 8));
  EXPECT_TRUE(inked(two, 7, 14, 0, 4));
}

// The tallest run of white pixels in one column: only an arrow's head is
// taller than the five units of a letter.
int TallestWhiteColumn(const Image8& img) {
  // The column stays -1 when nothing is white, which the caller tests for. On a tie the leftmost
  // column wins.
  int best = 0, column = -1;
  for (int x = 0; x < img.width; ++x) {
    int run = 0;
    for (int y = 0; y < img.height; ++y) {
      // Red and blue must both be full, so the plate's colour and any blend with it end the run.
      run = img.At(x, y)[0] == 255 && img.At(x, y)[2] == 255 ? run + 1 : 0;
      if (run > best) best = run, column = x;
    }
  }
  return column;
}

TEST(Signs, WordsAndArrowsOnAPlateOfTheSignsShape) {
  struct Case {
    const char* label;
    const char* words;
    // An arrow adds two cells to the words: "LOBBY EXIT" has 10 characters, so 12 with its arrow.
    int cells;
    int arrowSide;  // -1 left end, 0 none, 1 right end
  };
  const Case cases[] = {
      {"WARD 2", "WARD 2", 6, 0},
      {" LOBBY EXIT >", "LOBBY EXIT", 12, 1},
      {"< LOBBY EXIT", "LOBBY EXIT", 12, -1},
      {"^ LOBBY EXIT", "LOBBY EXIT", 12, -1},
  };
  const Color plate{0.0f, 0.2f, 0.6f, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ParseSign(c.label).words, c.words);
    EXPECT_EQ(ParseSign(c.label).cells(), c.cells);
    Image8 img = SignImage(c.label, plate, 4);
    // Four units per cell plus four more, at 4 px a unit: 6 cells give 112 px, 12 give 208.
    ASSERT_EQ(img.width, (4 * c.cells + 4) * 4);
    ASSERT_EQ(img.height, 11 * 4);
    // The plate's 0.2 and 0.6 become 51 and 153 of 255.
    const uint8_t* corner = img.At(1, 1);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 51);
    EXPECT_EQ(corner[2], 153);
    EXPECT_EQ(corner[3], 255);
    const int column = TallestWhiteColumn(img);
    ASSERT_GE(column, 0) << "no white at all";
    if (c.arrowSide > 0) {
      EXPECT_GT(column, img.width * 3 / 4);
    }
    if (c.arrowSide < 0) {
      EXPECT_LT(column, img.width / 4);
    }
  }
  // Letters alone are five units tall: no column of white is taller.
  Image8 words = SignImage("WARD 2", plate, 4);
  // Same scan as TallestWhiteColumn, but keeping the run's length instead of its column.
  int tallest = 0;
  for (int x = 0; x < words.width; ++x) {
    int run = 0;
    for (int y = 0; y < words.height; ++y) {
      run = words.At(x, y)[2] == 255 && words.At(x, y)[0] == 255 ? run + 1 : 0;
      tallest = std::max(tallest, run);
    }
  }
  EXPECT_EQ(tallest, 5 * 4);
}

}  // namespace
}  // namespace morva::gl
