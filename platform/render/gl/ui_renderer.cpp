/*
 * Draws the 2D layer as one quad per rectangle or text, with a single shader whose uMode picks
 * plain, rounded, ring or textured. Draw sets the pass state, walks the list and ages the text
 * cache; the item methods set the uniforms their mode needs and call Quad, which sets the shared
 * ones and draws. Uniforms keep their values between quads, so an item must set whatever an
 * earlier one may have changed. Prepare runs the same program ahead of time with invisible quads.
 */
#include "platform/render/gl/ui_renderer.h"

#include <algorithm>
#include <cmath>

namespace morva::gl {

namespace {

// Places a unit square in window pixels, origin at the bottom left. In an 800 x 600 window, uRect
// (100, 50, 200, 40) puts corner (1, 1) at pixel (300, 90), which is (-0.25, -0.7) in clip space.
const char* kUiVertex = R"(layout(location = 0) in vec2 aPos;
uniform vec2 uScreen;
uniform vec4 uRect;
out vec2 vUv;
out vec2 vLocal;
void main() {
  vUv = aPos;
  vLocal = aPos * uRect.zw;
  vec2 p = (uRect.xy + vLocal) / uScreen * 2.0 - 1.0;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Modes: 0 plain, 1 rounded rectangle (with an optional darker border),
// 2 ring or disc (uRing: the ring's thickness as a fraction of the radius,
// 1 for a disc), 3 texture times colour.
const char* kUiFragment = R"(in vec2 vUv;
in vec2 vLocal;
uniform vec4 uRect;
uniform vec4 uColor;
uniform int uMode;
uniform float uFill;
uniform float uRadius;
uniform float uBorder;
uniform float uRing;
uniform sampler2D uTex;
uniform bool uFlipV;
out vec4 fragColor;
void main() {
  if (vUv.x > uFill) discard;
  vec4 c = uColor;
  if (uMode == 1) {
    vec2 hs = uRect.zw * 0.5;
    vec2 q = abs(vLocal - hs) - hs + vec2(uRadius);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
    if (uBorder > 0.0) c.rgb *= mix(1.0, 0.55, clamp(d + uBorder + 0.5, 0.0, 1.0));
  } else if (uMode == 2) {
    vec2 p = vUv * 2.0 - 1.0;
    float r = length(p);
    float px = 2.0 / max(1.0, min(uRect.z, uRect.w));
    float outer = clamp((1.0 - r) / px + 0.5, 0.0, 1.0);
    float inner = uRing >= 1.0 ? 1.0 : clamp((r - (1.0 - uRing)) / px + 0.5, 0.0, 1.0);
    c.a *= outer * inner;
  } else if (uMode == 3) {
    vec2 uv = uFlipV ? vec2(vUv.x, 1.0 - vUv.y) : vUv;
    c *= texture(uTex, uv);
  }
  if (c.a <= 0.0) discard;
  fragColor = c;
}
)";

}  // namespace

UiRenderer::UiRenderer(Textures& textures, TextRenderer& text, std::string& error)
    : textures_(textures), text_(text) {
  program_ = BuildProgram(kUiVertex, kUiFragment, error);
  // No buffers are made without a program; Draw and Prepare test program_ and return at once.
  if (!program_) return;
  uScreen_ = glGetUniformLocation(program_, "uScreen");
  uRect_ = glGetUniformLocation(program_, "uRect");
  uColor_ = glGetUniformLocation(program_, "uColor");
  uMode_ = glGetUniformLocation(program_, "uMode");
  uFill_ = glGetUniformLocation(program_, "uFill");
  uRadius_ = glGetUniformLocation(program_, "uRadius");
  uBorder_ = glGetUniformLocation(program_, "uBorder");
  uRing_ = glGetUniformLocation(program_, "uRing");
  uTex_ = glGetUniformLocation(program_, "uTex");
  uFlipV_ = glGetUniformLocation(program_, "uFlipV");
  const float quad[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // The vertex array records the buffer bound at this moment, so vbo_ must be bound before this
  // and drawing needs only vao_.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(0);
}

UiRenderer::~UiRenderer() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

// The 2D layer's state: over the scene, blended, the whole window.
void UiRenderer::BeginPass(int widthPx, int heightPx) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target collects coverage: a quad of alpha 0.5 over alpha
  // 0 leaves 0.5, where GL_SRC_ALPHA would leave 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, widthPx, heightPx);
  glUseProgram(program_);
  glUniform2f(uScreen_, static_cast<float>(widthPx), static_cast<float>(heightPx));
  glUniform1i(uTex_, 0);
}

void UiRenderer::Draw(const DrawList& list, int widthPx, int heightPx) {
  if (!program_ || widthPx <= 0 || heightPx <= 0) return;
  BeginPass(widthPx, heightPx);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  // With the depth test off, list order is stacking order: later items cover earlier ones.
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Rect)
      DrawRectItem(item.rect);
    else
      DrawTextItem(item.text);
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  // Counts one frame for the text cache, so Draw belongs once in each frame. It comes after the
  // loop because it may delete textures the items use.
  text_.EndFrame();
}

void UiRenderer::Prepare(int widthPx, int heightPx) {
  if (!program_ || widthPx <= 0 || heightPx <= 0) return;
  // A software renderer keys a program's compiled variants on the bound
  // texture's kind: none, mipmapped or not, and whether each side is a power
  // of two. Text and pictures come in every size, so each pairing is drawn.
  const int sides[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
  const unsigned char white[9 * 4] = {};
  GLuint sized[4] = {};
  for (int i = 0; i < 4; ++i) sized[i] = UploadTexture(sides[i][0], sides[i][1], white, false);
  BeginPass(widthPx, heightPx);
  glUniform1f(uBorder_, 0);
  glUniform1i(uFlipV_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  const Rect pixel{0, 0, 1, 1};
  // Alpha 0 makes the shader discard each fragment, so the quads exercise the program yet leave no
  // mark on the window.
  const Color clear{0, 0, 0, 0};
  for (GLuint t : {GLuint{0}, sized[0], sized[1], sized[2], sized[3], textures_.Material(MeshMaterial{})}) {
    glBindTexture(GL_TEXTURE_2D, t);
    Quad(pixel, clear, t ? 3 : 0, 1);
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(4, sized);
}

// fill cuts the shape rather than squeezing it: the shader drops fragments to the right of it, so
// 0.25 of a 200-pixel bar shows the left 50. Radius, border, ring and flip must be set before the
// call where the mode reads them.
void UiRenderer::Quad(const Rect& rect, Color color, int mode, float fill) {
  glUniform4f(uRect_, rect.x, rect.y, rect.width, rect.height);
  glUniform4f(uColor_, color.r, color.g, color.b, color.a);
  glUniform1i(uMode_, mode);
  glUniform1f(uFill_, fill);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void UiRenderer::DrawRectItem(const DrawRect& r) {
  if (r.fillAmount <= 0 || r.color.a <= 0 || r.rect.width <= 0 || r.rect.height <= 0) return;
  const float shortSide = std::min(r.rect.width, r.rect.height);
  const float fill = std::min(1.0f, r.fillAmount);
  glUniform1f(uBorder_, 0);
  // A text item leaves the flip at 1, which would turn the next sprite upside down.
  glUniform1i(uFlipV_, 0);
  if (r.picture) {
    // A picture without pixels gives 0 and falls through to the sprite's name.
    if (GLuint t = textures_.Picture(r.picture)) {
      glBindTexture(GL_TEXTURE_2D, t);
      glUniform1i(uFlipV_, 1);  // the picture's rows run from the top
      Quad(r.rect, r.color, 3, fill);
      glUniform1i(uFlipV_, 0);
      return;
    }
  }
  if (r.sprite == "button" || r.sprite == "panel") {
    // The corner formula needs a radius of at most half the short side: a panel 40 pixels high
    // gets 20 instead of 24. A button 60 high gets 15.
    glUniform1f(uRadius_, std::min(shortSide * 0.5f, r.sprite == "button" ? shortSide * 0.25f : 24.0f));
    glUniform1f(uBorder_, r.sprite == "panel" ? std::max(2.0f, shortSide * 0.02f) : 0.0f);
    Quad(r.rect, r.color, 1, fill);
    return;
  }
  if (r.sprite == "ring" || r.sprite == "joystick" || r.sprite == "circle" || r.sprite == "knob") {
    // Thickness is a share of the radius: a ring 100 pixels across has a band of 7.5. In a rect
    // that is not square the shape stretches to an ellipse.
    glUniform1f(uRing_, r.sprite == "ring" ? 0.15f : r.sprite == "joystick" ? 0.08f : 1.0f);
    Quad(r.rect, r.color, 2, fill);
    return;
  }
  if (GLuint t = textures_.Sprite(r.sprite)) {
    glBindTexture(GL_TEXTURE_2D, t);
    Quad(r.rect, r.color, 3, fill);
    return;
  }
  Quad(r.rect, r.color, 0, fill);  // "", "bar" and unknown names
}

void UiRenderer::DrawTextItem(const DrawText& t) {
  if (t.text.empty() || t.color.a <= 0) return;
  const TextAlign align = TextAlignNamed(t.alignment);
  // A rect under 8 pixels wide counts as having no width to wrap in, so the text breaks only at
  // its own line breaks.
  const int wrap = t.rect.width >= 8 ? static_cast<int>(t.rect.width) : 0;
  const TextTexture* tex = text_.Get(t.text, static_cast<int>(std::lround(t.sizePx)), wrap, align);
  if (!tex) return;
  const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
  // The text keeps its texture's size and may reach past the rect, which serves only to position
  // it.
  float x = align == TextAlign::Left    ? t.rect.x
            : align == TextAlign::Right ? t.rect.x + t.rect.width - w
                                        : t.rect.x + (t.rect.width - w) * 0.5f;
  float y = t.rect.y + (t.rect.height - h) * 0.5f;
  glBindTexture(GL_TEXTURE_2D, tex->texture);
  glUniform1i(uFlipV_, 1);
  // Whole-pixel corners line texels up with pixels, so linear filtering does not blur the letters:
  // an x of 157.5 becomes 158.
  Quad({std::round(x), std::round(y), w, h}, t.color, 3, 1);
}

}  // namespace morva::gl
