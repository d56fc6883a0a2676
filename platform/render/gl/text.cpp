/*
 * Turns strings into RGBA pictures and keeps their textures for the UI. TextRenderer::Get looks a
 * string up in its cache, asks the platform's rasterizer for a picture on a miss, and draws with
 * the built-in 3 x 5 font once that rasterizer is gone. Signs use the same glyph table but not the
 * cache: ParseSign splits the label and SignImage paints it. Get stamps an entry with the current
 * frame; EndFrame advances that counter and frees entries left unstamped too long.
 */
#include "platform/render/gl/text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/render/gl/textures.h"

namespace morva::gl {

namespace {

// 3 x 5 glyphs: five rows, top first, bits 4 2 1 from left to right.
struct Glyph {
  char c;
  // Each row is a mask: 'L' is {4, 4, 4, 4, 7}, so four rows light the left column alone and the
  // last lights all three.
  uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'A', {2, 5, 7, 5, 5}},  {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}},  {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}},  {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}},  {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}},  {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}},  {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}},  {'Z', {7, 1, 2, 4, 7}}, {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}},
    {'2', {6, 1, 2, 4, 7}},  {'3', {6, 1, 2, 1, 6}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 6, 1, 6}},
    {'6', {3, 4, 7, 5, 7}},  {'7', {7, 1, 1, 2, 2}}, {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 6}},
    {'.', {0, 0, 0, 0, 2}},  {',', {0, 0, 0, 2, 4}}, {'!', {2, 2, 2, 0, 2}}, {'?', {6, 1, 2, 0, 2}},
    {':', {0, 2, 0, 2, 0}},  {'-', {0, 0, 7, 0, 0}}, {'+', {0, 2, 7, 2, 0}}, {'/', {1, 1, 2, 4, 4}},
    {'\'', {2, 2, 0, 0, 0}}, {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}}, {'%', {5, 1, 2, 4, 5}},
    {'=', {0, 7, 0, 7, 0}},  {' ', {0, 0, 0, 0, 0}},
};

// Searches the table after folding a-z to capitals, the only letters it holds. The result points
// into static storage and is never null: a byte without a glyph, such as each byte of a multi-byte
// UTF-8 character, gets a hollow box.
const uint8_t* GlyphRows(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  static constexpr uint8_t kUnknown[5] = {7, 5, 5, 5, 7};
  return kUnknown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line, '\n')) out.push_back(line);
  // getline yields nothing for an empty string, yet the picture's height needs at least one line.
  // A trailing '\n' adds no extra line.
  if (out.empty()) out.push_back("");
  return out;
}

}  // namespace

TextAlign TextAlignNamed(const std::string& name) {
  if (name == "left") return TextAlign::Left;
  if (name == "right") return TextAlign::Right;
  return TextAlign::Center;
}

Image8 RenderFallbackText(const std::string& text, int sizePx, TextAlign align) {
  // A cell is 4 x 7 font dots: the glyph, a blank column to its right and a blank row above and
  // below. Size 24 gives 24 / 7 = 3.43, so scale 3 and cells of 12 x 21 pixels.
  const int scale = std::max(1, static_cast<int>(std::lround(sizePx / 7.0)));
  const int cellW = 4 * scale, cellH = 7 * scale;
  std::vector<std::string> lines = Lines(text);
  size_t longest = 0;
  for (auto& l : lines) longest = std::max(longest, l.size());
  Image8 img;
  img.width = std::max(1, static_cast<int>(longest) * cellW);
  img.height = static_cast<int>(lines.size()) * cellH;
  img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 0);
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string& line = lines[li];
    int lineW = static_cast<int>(line.size()) * cellW;
    int x0 = align == TextAlign::Left    ? 0
             : align == TextAlign::Right ? img.width - lineW
                                         : (img.width - lineW) / 2;
    int y0 = static_cast<int>(li) * cellH + scale;
    for (size_t ci = 0; ci < line.size(); ++ci) {
      const uint8_t* rows = GlyphRows(line[ci]);
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col) {
          if (!(rows[row] & (4 >> col))) continue;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              uint8_t* p =
                  img.At(x0 + static_cast<int>(ci) * cellW + col * scale + dx, y0 + row * scale + dy);
              p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
  }
  return img;
}

// Trims first so that arrows are found at the very ends, then again for spaces between arrow and
// words. One leading arrow at most is taken, so left and ahead are never both set. "< EXIT >"
// gives left, right and the words "EXIT".
SignParts ParseSign(const std::string& label) {
  SignParts sign;
  std::string rest = label;
  auto trim = [&rest] {
    const size_t a = rest.find_first_not_of(' ');
    const size_t b = rest.find_last_not_of(' ');
    rest = a == std::string::npos ? std::string() : rest.substr(a, b - a + 1);
  };
  trim();
  if (!rest.empty() && (rest.front() == '<' || rest.front() == '^')) {
    (rest.front() == '<' ? sign.left : sign.ahead) = true;
    rest.erase(0, 1);
  }
  if (!rest.empty() && rest.back() == '>') {
    sign.right = true;
    rest.pop_back();
  }
  trim();
  sign.words = rest;
  return sign;
}

int SignParts::cells() const {
  return static_cast<int>(words.size()) + 2 * ((left || ahead) ? 1 : 0) + 2 * (right ? 1 : 0);
}

Image8 SignImage(const std::string& label, Color plate, int scale) {
  const SignParts sign = ParseSign(label);
  scale = std::max(1, scale);
  constexpr int kUnitsHigh = 11;
  // Cells are 4 units wide, with a margin of 2 units at either end: "< EXIT" has 2 + 4 = 6 cells,
  // so 28 units, or 168 x 66 pixels at scale 6.
  const int unitsWide = 4 * sign.cells() + 4;
  Image8 img;
  img.width = unitsWide * scale;
  img.height = kUnitsHigh * scale;
  img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); };
  const uint8_t bg[4] = {byte(plate.r), byte(plate.g), byte(plate.b), 255};
  // (u, v) in units from the top-left corner, at each pixel's centre.
  auto white = [&](float u, float v) {
    auto arrowAcross = [](float x, float y) {  // points to -x within a box 8 wide
      // The head widens from its tip at x = 0.5 to 3.5 units either side of the plate's middle;
      // the shaft starts half a unit inside the head, so no gap shows between them.
      const float d = std::fabs(y - 5.5f);
      return (x >= 0.5f && x <= 4.0f && d <= x - 0.5f) || (x >= 3.5f && x <= 7.5f && d <= 1.0f);
    };
    // Measured from the left margin; each part passed is then subtracted, so the next one starts
    // at 0 again.
    float x = u - 2;
    if (sign.left || sign.ahead) {
      if (x >= 0 && x < 8) {
        if (sign.left) return arrowAcross(x, v);
        const float d = std::fabs(x - 4);
        return (v >= 2 && v <= 5.5f && d <= v - 2) || (v >= 5 && v <= 9 && d <= 1);
      }
      x -= 8;
    }
    const int chars = static_cast<int>(sign.words.size());
    if (x >= 0 && x < 4.0f * chars) {
      const int ci = static_cast<int>(x / 4);
      // Centres the 3 x 5 glyph: half a unit in from the cell's side and 3 units down the 11-unit
      // plate.
      const float gx = x - 4.0f * ci - 0.5f, gy = v - 3;
      if (gx < 0 || gx >= 3 || gy < 0 || gy >= 5) return false;
      const uint8_t* rows = GlyphRows(sign.words[static_cast<size_t>(ci)]);
      return (rows[static_cast<int>(gy)] & (4 >> static_cast<int>(gx))) != 0;
    }
    x -= 4.0f * chars;
    return sign.right && x >= 0 && x < 8 && arrowAcross(8 - x, v);
  };
  for (int py = 0; py < img.height; ++py)
    for (int px = 0; px < img.width; ++px) {
      // Rows are stored bottom-up while v grows downwards, so row 0 gets the largest v.
      const float u = (px + 0.5f) / scale, v = kUnitsHigh - (py + 0.5f) / scale;
      uint8_t* p = img.At(px, py);
      if (white(u, v))
        p[0] = p[1] = p[2] = p[3] = 255;
      else
        std::copy_n(bg, 4, p);
    }
  return img;
}

TextRenderer::TextRenderer(Log& log, std::filesystem::path fontFile)
    : raster_(OpenTextRaster(log, fontFile)) {}

TextRenderer::~TextRenderer() {
  for (auto& [_, t] : cache_) glDeleteTextures(1, &t.texture);
}

// The result points at the map's own entry. Later calls leave it in place, but EndFrame may erase
// it, so it must not be kept beyond the frame.
const TextTexture* TextRenderer::Get(const std::string& text, int sizePx, int wrapWidthPx, TextAlign align) {
  if (text.empty()) return nullptr;
  sizePx = std::clamp(sizePx, 4, 400);
  auto key = std::make_tuple(text, sizePx, wrapWidthPx, static_cast<int>(align));
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TextTexture t;
  t.lastUsed = frame_;
  Image8 img;
  const TextRaster::Result drawn = raster_
                                       ? raster_->Render(text, sizePx, std::max(0, wrapWidthPx), align, img)
                                       : TextRaster::Result::NoFont;
  // Nothing is cached for a failed string, so the next call tries it again.
  if (drawn == TextRaster::Result::Failed) return nullptr;
  if (drawn == TextRaster::Result::NoFont) {
    // Makes the switch permanent; textures the rasterizer already made stay cached until they age
    // out. The built-in font takes no wrap width.
    raster_.reset();
    img = RenderFallbackText(text, sizePx, align);
  }
  t.width = img.width;
  t.height = img.height;
  t.texture = UploadTexture(t.width, t.height, img.rgba.data(), false);
  return &(cache_[key] = t);
}

void TextRenderer::EndFrame() {
  ++frame_;
  constexpr uint64_t kKeepFrames = 300;
  for (auto it = cache_.begin(); it != cache_.end();) {
    // frame_ has just advanced, so an entry used in the frame now ending is 1 behind. It goes at
    // the end of its 300th unused frame in a row, about five seconds at 60 frames a second.
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      glDeleteTextures(1, &it->second.texture);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace morva::gl
