#pragma once
// Text for the UI: strings rendered by SDL2_ttf with the game's font into
// textures, cached per (text, size, wrap width, alignment) and dropped when a
// few seconds' worth of frames have not used them. Without the font file
// (or SDL2_ttf) one log line is written and a small built-in bitmap font
// draws the text instead, so labels never vanish.
#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/gl/images.h"

typedef struct _TTF_Font TTF_Font;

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
  bool usingFallback() const { return fonts_.empty() && !fontOk_; }

 private:
  TTF_Font* FontAt(int sizePx);

  Log& log_;
  std::filesystem::path fontFile_;
  bool ttfReady_ = false, fontOk_ = false;
  std::map<int, TTF_Font*> fonts_;
  std::map<std::tuple<std::string, int, int, int>, TextTexture> cache_;
  uint64_t frame_ = 0;
};

}  // namespace morva::gl
