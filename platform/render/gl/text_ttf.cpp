// The desktop's text rasterizer: SDL2_ttf with the game's font file, one
// opened font per pixel size.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>

#include "platform/render/gl/text.h"

namespace morva::gl {

namespace {

// Takes over the TTF_Init made by OpenTextRaster and ends it with TTF_Quit, so it may be built
// only after that call succeeded. A copy would close the fonts and quit a second time.
class TtfRaster final : public TextRaster {
 public:
  TtfRaster(Log& log, std::filesystem::path fontFile) : log_(log), fontFile_(std::move(fontFile)) {}
  ~TtfRaster() override {
    // Fonts have to be closed while SDL2_ttf is still running, hence before TTF_Quit.
    for (auto& [_, f] : fonts_) TTF_CloseFont(f);
    TTF_Quit();
  }
  TtfRaster(const TtfRaster&) = delete;
  TtfRaster& operator=(const TtfRaster&) = delete;

  Result Render(const std::string& text, int sizePx, int wrapWidthPx, TextAlign align, Image8& out) override {
    TTF_Font* font = FontAt(sizePx);
    if (!font) return Result::NoFont;
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(wrapWidthPx));
    // RGBA32 puts the bytes in memory as R, G, B, A on either byte order, as the GL_RGBA upload
    // reads them. A failed render leaves s null and ends as Failed, for this string alone.
    SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    if (!rgba) return Result::Failed;
    // Rows to tight packing for the upload.
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    // A surface's pitch can exceed w * 4, so rows are copied one at a time to leave the padding
    // behind.
    for (int y = 0; y < rgba->h; ++y)
      std::copy_n(static_cast<unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                  static_cast<size_t>(rgba->w) * 4, out.rgba.data() + static_cast<size_t>(y) * rgba->w * 4);
    SDL_FreeSurface(rgba);
    return Result::Drawn;
  }

 private:
  // Opens a size when it is first asked for and keeps it until destruction. One failure clears
  // fontOk_ for good: the log gets a single line, and later calls return null even for sizes
  // already open.
  TTF_Font* FontAt(int sizePx) {
    if (!fontOk_) return nullptr;
    auto it = fonts_.find(sizePx);
    if (it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(fontFile_.string().c_str(), sizePx);
    if (!font) {
      log_.Write("Text: cannot open " + fontFile_.string() + " (" + TTF_GetError() +
                 "); using the built-in font");
      fontOk_ = false;
      return nullptr;
    }
    fonts_[sizePx] = font;
    return font;
  }

  Log& log_;
  std::filesystem::path fontFile_;
  bool fontOk_ = true;
  std::map<int, TTF_Font*> fonts_;
};

}  // namespace

std::unique_ptr<TextRaster> OpenTextRaster(Log& log, const std::filesystem::path& fontFile) {
  if (TTF_Init() != 0) {
    log.Write(std::string("Text: SDL2_ttf did not start (") + TTF_GetError() + "); using the built-in font");
    return nullptr;
  }
  std::error_code ec;
  // The error_code overload reports a file system error as false instead of throwing. Whether the
  // file really is a font shows only when FontAt opens it.
  if (!std::filesystem::is_regular_file(fontFile, ec)) {
    log.Write("Text: font " + fontFile.string() + " not found; using the built-in font");
    // No TtfRaster exists yet to balance the TTF_Init above, so it is undone here.
    TTF_Quit();
    return nullptr;
  }
  return std::make_unique<TtfRaster>(log, fontFile);
}

}  // namespace morva::gl
