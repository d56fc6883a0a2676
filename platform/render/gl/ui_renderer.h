#pragma once
// Draws a DrawList (the 2D layer) over whatever the framebuffer holds:
// plain and rounded rectangles, rings and circles drawn by the shader at any
// size, picture sprites from Textures, and text from the TextRenderer.
// Items are drawn in list order with alpha blending, one draw call each.
#include "platform/render/gl/gl_api.h"

#include "platform/render/draw_list.h"
#include "platform/render/gl/gl_util.h"
#include "platform/render/gl/text.h"
#include "platform/render/gl/textures.h"

namespace morva::gl {

class UiRenderer {
 public:
  UiRenderer(Textures& textures, TextRenderer& text, std::string& error);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  bool ok() const { return program_ != 0; }

  // Draws `list` onto the bound framebuffer of `widthPx` x `heightPx`.
  void Draw(const DrawList& list, int widthPx, int heightPx);
  // Draws a pixel onto the bound framebuffer with each kind of texture a
  // list may leave bound (none, a material's, a picture of any size), so that
  // a driver that builds a program's variants at their first draw builds them
  // all now. What it draws is meant to be drawn over.
  void Prepare(int widthPx, int heightPx);

 private:
  void BeginPass(int widthPx, int heightPx);
  void DrawRectItem(const DrawRect& r);
  void DrawTextItem(const DrawText& t);
  void Quad(const Rect& rect, Color color, int mode, float fill);

  Textures& textures_;
  TextRenderer& text_;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  GLint uScreen_ = -1, uRect_ = -1, uColor_ = -1, uMode_ = -1, uFill_ = -1, uRadius_ = -1, uBorder_ = -1,
        uRing_ = -1, uTex_ = -1, uFlipV_ = -1;
};

}  // namespace morva::gl
