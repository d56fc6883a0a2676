// The web build's text rasterizer: the browser's Canvas 2D lays the string
// out and fills it (white, the font's size in pixels) into a scratch canvas
// of the page's; its pixels come back as RGBA bytes, rows top-down. The
// page's own sans-serif font is used (DejaVu Sans where the browser has it,
// the desktop's font), so no font file is packed. Lines break at '\n' and,
// with a wrap width, between words that would run past it, as SDL2_ttf's
// wrapped text on the desktop.
#include <emscripten.h>

#include "platform/render/gl/text.h"

namespace morva::gl {

namespace {

// Lays out and draws `text` into the scratch canvas; its size in pixels in
// `width` and `height` (0 when the browser has no 2D canvas).
// (The bodies are JavaScript the preprocessor passes through as text: no
// '===', '!==' or '=>', which it would split, and double-quoted strings.)
EM_JS(void, morva_canvas_text, (const char* text, int sizePx, int wrapPx, int align, int* width, int* height),
      {
        HEAP32[width >> 2] = 0;
        HEAP32[height >> 2] = 0;
        if (!Module.morvaTextCanvas) {
          if (typeof OffscreenCanvas != "undefined")
            Module.morvaTextCanvas = new OffscreenCanvas(1, 1);
          else if (typeof document != "undefined")
            Module.morvaTextCanvas = document.createElement("canvas");
        }
        const canvas = Module.morvaTextCanvas;
        const g = canvas ? canvas.getContext("2d", {willReadFrequently : true}) : null;
        if (!g) return;
        const font = sizePx + "px 'DejaVu Sans', sans-serif";
        g.font = font;
        const lines = [];
        const paragraphs = UTF8ToString(text).split("\n");
        for (let p = 0; p < paragraphs.length; ++p) {
          if (wrapPx <= 0) {
            lines.push(paragraphs[p]);
            continue;
          }
          const words = paragraphs[p].split(" ");
          let line = "";
          for (let k = 0; k < words.length; ++k) {
            const longer = line.length ? line + " " + words[k] : words[k];
            if (line.length && g.measureText(longer).width > wrapPx) {
              lines.push(line);
              line = words[k];
            } else {
              line = longer;
            }
          }
          lines.push(line);
        }
        const probe = g.measureText("Hg");
        const ascent = Math.ceil(probe.fontBoundingBoxAscent || sizePx * 0.93);
        const lineHeight = ascent + Math.ceil(probe.fontBoundingBoxDescent || sizePx * 0.24);
        const widths = [];
        let w = 1;
        for (let i = 0; i < lines.length; ++i) {
          widths.push(Math.ceil(g.measureText(lines[i]).width));
          w = Math.max(w, widths[i]);
        }
        w = Math.min(8192, w);
        const h = Math.max(1, Math.min(8192, lineHeight * lines.length));
        canvas.width = w;
        canvas.height = h;
        g.clearRect(0, 0, w, h);
        g.font = font;
        g.fillStyle = "#fff";
        g.textBaseline = "alphabetic";
        for (let i = 0; i < lines.length; ++i) {
          const x = align == 0 ? 0 : align == 2 ? w - widths[i] : Math.floor((w - widths[i]) / 2);
          g.fillText(lines[i], x, i * lineHeight + ascent);
        }
        HEAP32[width >> 2] = w;
        HEAP32[height >> 2] = h;
      });

// The scratch canvas's pixels into `out` (width x height x 4 bytes).
EM_JS(void, morva_canvas_pixels, (unsigned char* out, int width, int height), {
  const g = Module.morvaTextCanvas.getContext('2d');
  HEAPU8.set(g.getImageData(0, 0, width, height).data, out);
});

class CanvasRaster final : public TextRaster {
 public:
  Result Render(const std::string& text, int sizePx, int wrapWidthPx, TextAlign align, Image8& out) override {
    int width = 0, height = 0;
    const int alignCode = align == TextAlign::Left ? 0 : align == TextAlign::Right ? 2 : 1;
    morva_canvas_text(text.c_str(), sizePx, wrapWidthPx, alignCode, &width, &height);
    if (width <= 0 || height <= 0) return Result::NoFont;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    morva_canvas_pixels(out.rgba.data(), width, height);
    // The canvas keeps colour where coverage is nil; the text is white.
    for (size_t i = 0; i < out.rgba.size(); i += 4) out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255;
    return Result::Drawn;
  }
};

}  // namespace

std::unique_ptr<TextRaster> OpenTextRaster(Log& log, const std::filesystem::path&) {
  (void)log;
  return std::make_unique<CanvasRaster>();
}

}  // namespace morva::gl
