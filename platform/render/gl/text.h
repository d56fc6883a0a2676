#pragma once
// Text for the UI: strings rendered with the game's font into textures,
// cached per (text, size, wrap width, alignment) and dropped when a few
// seconds' worth of frames have not used them. The platform's rasterizer
// draws the strings: SDL2_ttf with the font file on the desktop
// (text_ttf.cpp), the browser's Canvas 2D in the web build
// (web/text_canvas.cpp). Without one (no font file, no SDL2_ttf) one log
// line is written and a small built-in bitmap font draws the text instead,
// so labels never vanish.
#include "platform/render/gl/gl_api.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/gl/images.h"

namespace morva::gl {

struct TextTexture {
  GLuint texture = 0;
  int width = 0, height = 0;  // pixels; rows top-down
  uint64_t lastUsed = 0;
};

enum class TextAlign { Left, Center, Right };
TextAlign TextAlignNamed(const std::string& name);

// The built-in bitmap font: `text` (ASCII, lower case drawn as capitals, '\n'
// breaks lines) at a whole-number scale picked for `sizePx`, white on
// transparent, rows top-down. Pure, tested headless.
Image8 RenderFallbackText(const std::string& text, int sizePx, TextAlign align);

// A sign's words and arrows (a MeshRenderer's `label`): "<" before the
// words points left, "^" before them straight ahead, ">" after them right.
struct SignParts {
  bool left = false, ahead = false, right = false;
  std::string words;
  // Character cells across the plate, an arrow counting as two.
  int cells() const;
};
SignParts ParseSign(const std::string& label);
// The sign's picture, rows bottom-up: white capitals of the built-in font
// and white arrows on a plate of `plate`, (4 x cells + 4) x 11 units of
// `scale` pixels, the letters five units tall in the middle. Pure, tested
// headless.
Image8 SignImage(const std::string& label, Color plate, int scale = 6);

// Draws strings with a real font: `text` white on transparent, rows
// top-down, into `out`.
class TextRaster {
 public:
  enum class Result { Drawn, Failed, NoFont };
  virtual ~TextRaster() = default;
  // Failed: nothing drawn for this string; NoFont: the font cannot be
  // used (the log says why), the built-in font draws from now on.
  virtual Result Render(const std::string& text, int sizePx, int wrapWidthPx, TextAlign align,
                        Image8& out) = 0;
};
// The platform's rasterizer for `fontFile`, or null (one log line says why).
std::unique_ptr<TextRaster> OpenTextRaster(Log& log, const std::filesystem::path& fontFile);

class TextRenderer {
 public:
  TextRenderer(Log& log, std::filesystem::path fontFile);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The texture of `text` at `sizePx`, wrapped at `wrapWidthPx` (0: only at
  // line breaks); null for an empty string.
  const TextTexture* Get(const std::string& text, int sizePx, int wrapWidthPx, TextAlign align);
  // Call once per frame after drawing: frees textures unused for a while.
  void EndFrame();
  bool usingFallback() const { return !raster_; }

 private:
  std::unique_ptr<TextRaster> raster_;
  std::map<std::tuple<std::string, int, int, int>, TextTexture> cache_;
  uint64_t frame_ = 0;
};

}  // namespace morva::gl
