#include "platform/render/gl/frame_renderer.h"

#include <algorithm>
#include <cmath>

namespace morva::gl {

namespace {

// WebGL blits a multisampled picture only into a framebuffer of the very
// same format, which the page's canvas need not be: the web build resolves
// into a framebuffer of its own first, then copies that onto the canvas.
#ifdef __EMSCRIPTEN__
constexpr bool kResolveBeforeWindow = true;
#else
constexpr bool kResolveBeforeWindow = false;
#endif

}  // namespace

FrameRenderer::FrameRenderer(Log& log, const std::filesystem::path& fontFile, std::string& error)
    : log_(log) {
  textures_ = std::make_unique<Textures>();
  text_ = std::make_unique<TextRenderer>(log, fontFile);
  scene_ = std::make_unique<SceneRenderer>(*textures_, error);
  if (!scene_->ok()) return;
  ui_ = std::make_unique<UiRenderer>(*textures_, *text_, error);
  if (!ui_->ok()) return;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  ok_ = true;
}

FrameRenderer::~FrameRenderer() {
  Release(view_);
  Release(resolve_);
}

void FrameRenderer::Release(Target& t) {
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.color) glDeleteRenderbuffers(1, &t.color);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  t = {};
}

void FrameRenderer::Ensure(Target& t, int width, int height, int samples, bool withDepth) {
  if (t.fbo && t.width == width && t.height == height && t.samples == samples) return;
  Release(t);
  t.width = width, t.height = height, t.samples = samples;
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glGenRenderbuffers(1, &t.color);
  glBindRenderbuffer(GL_RENDERBUFFER, t.color);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  if (withDepth) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    log_.Write("Render: offscreen framebuffer " + std::to_string(width) + "x" + std::to_string(height) +
               " with " + std::to_string(samples) + " samples is incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

SceneStats FrameRenderer::Render(const Engine& engine, int qualityLevel, const DrawList& ui, int widthPx,
                                 int heightPx) {
  SceneStats stats;
  if (!ok_ || widthPx <= 0 || heightPx <= 0) return stats;
  const QualitySettings q = QualityFor(qualityLevel);
  const FramePlan plan = PlanFrame(q, widthPx, heightPx, maxSamples_);
  const int samples = plan.samples, sw = plan.width, sh = plan.height;
  const float aspect = static_cast<float>(widthPx) / static_cast<float>(heightPx);

  if (!plan.offscreen) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stats = scene_->Draw(engine, q, widthPx, heightPx, aspect);
  } else {
    Ensure(view_, sw, sh, samples, true);
    glBindFramebuffer(GL_FRAMEBUFFER, view_.fbo);
    stats = scene_->Draw(engine, q, sw, sh, aspect);
    GLuint source = view_.fbo;
    if (samples > 0 && (sw != widthPx || sh != heightPx || kResolveBeforeWindow)) {
      // A multisampled picture resolves at its own size before it is stretched.
      Ensure(resolve_, sw, sh, 0, false);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, view_.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_.fbo);
      glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      source = resolve_.fbo;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, widthPx, heightPx, GL_COLOR_BUFFER_BIT,
                      sw == widthPx && sh == heightPx ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ui_->Draw(ui, widthPx, heightPx);
  return stats;
}

void FrameRenderer::Prepare(const Engine& engine, int qualityLevel, int widthPx, int heightPx) {
  if (!ok_ || widthPx <= 0 || heightPx <= 0) return;
  // The level the first scene applies is its own (the player's setting), so
  // each way a level draws is prepared: straight into the window, and
  // stretched from a smaller view. A multisampled view is left to its first
  // frame: its targets alone would hold some 15 MB here.
  bool stretched = false;
  for (int level = 0; level < Device::kQualityLevels; ++level) {
    const FramePlan plan = PlanFrame(QualityFor(level), widthPx, heightPx, maxSamples_);
    if (plan.samples > 0 || (plan.offscreen && stretched)) continue;
    stretched = stretched || plan.offscreen;
    Render(engine, level, DrawList{}, widthPx, heightPx);
  }
  Render(engine, qualityLevel, DrawList{}, widthPx, heightPx);
  ui_->Prepare(widthPx, heightPx);
  glFinish();
}

std::vector<uint8_t> FrameRenderer::ReadPixels(int widthPx, int heightPx) const {
  std::vector<uint8_t> bottomUp(static_cast<size_t>(widthPx) * heightPx * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, widthPx, heightPx, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> topDown(bottomUp.size());
  const size_t rowBytes = static_cast<size_t>(widthPx) * 4;
  for (int y = 0; y < heightPx; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>(heightPx - 1 - y) * rowBytes], rowBytes,
                &topDown[y * rowBytes]);
  return topDown;
}

}  // namespace morva::gl
