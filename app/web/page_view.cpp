#include "app/web/page_view.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/render/ui_draw.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

constexpr const char* kCanvas = "#canvas";

// Pixels per inch of the page's screen: a CSS pixel is a phone's
// density-independent pixel (1/160 inch) where the pointer is a finger,
// 1/96 inch elsewhere.
EM_JS(double, morva_page_dpi, (), {
  const coarse = typeof matchMedia != "undefined" && matchMedia("(pointer: coarse)").matches;
  return (coarse ? 160 : 96) * (window.devicePixelRatio || 1);
});

}  // namespace

std::unique_ptr<PageView> PageView::Open(GameApp& app, bool driven, std::string& reason) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = false;
  attributes.depth = true;
  attributes.stencil = false;
  // Multisampling is the quality level's (the renderer's own framebuffers).
  attributes.antialias = false;
  attributes.premultipliedAlpha = false;
  attributes.preserveDrawingBuffer = driven;
  attributes.enableExtensionsByDefault = false;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
  if (context <= 0) {
    reason = "no WebGL 2 context on the page's canvas (" + std::to_string(context) + ")";
    return nullptr;
  }
  emscripten_webgl_make_context_current(context);
  std::unique_ptr<PageView> view(new PageView(app, context));
  view->FollowPageSize();
  Engine& engine = app.engine();
  std::string error;
  auto renderer = std::make_unique<gl::FrameRenderer>(engine.log(), "", error);
  if (!renderer->ok()) {
    reason = "the renderer could not be built: " + error;
    return nullptr;
  }
  view->renderer_ = std::move(renderer);
  view->overlay_ = std::make_unique<SimOverlay>(engine);
  if (!driven) {
    PageView* self = view.get();
    view->renderSystem_ = engine.AddSystem(Phase::Render, [self] { self->Draw(); });
  }
  return view;
}

PageView::~PageView() {
  if (renderSystem_) app_.engine().RemoveSystem(renderSystem_);
  // GL objects go while the context is still current.
  renderer_.reset();
  emscripten_webgl_destroy_context(context_);
}

bool PageView::FollowPageSize() {
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
  const double ratio = emscripten_get_device_pixel_ratio();
  const int w = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
  if (w == width_ && h == height_) return false;
  width_ = w, height_ = h;
  emscripten_set_canvas_element_size(kCanvas, w, h);
  ScreenInfo& s = app_.device().screen;
  s.width = w;
  s.height = h;
  s.dpi = static_cast<float>(morva_page_dpi());
  s.safeArea = {0, 0, static_cast<float>(w), static_cast<float>(h)};
  return true;
}

void PageView::Draw() {
  FollowPageSize();
  Engine& engine = app_.engine();
  DrawList list;
  if (const PointerRouter* router = engine.Service<PointerRouter>()) BuildUiDrawList(engine, *router, list);
  overlay_->Build(list, {static_cast<float>(width_), static_cast<float>(height_)});
  renderer_->Render(engine, app_.device().qualityLevel(), list, width_, height_);
  // When the first picture was drawn, in the page's own time from its load
  // (what the page's figures report).
  if (framesDrawn_++ == 0) EM_ASM({ Module.morvaFirstFrameMs = performance.now(); });
}

void PageView::AttachToDriver(Driver& driver, std::function<void()> eachFrame) {
  driver.SetFramePresenter([this, eachFrame = std::move(eachFrame)](bool last) {
    if (eachFrame) eachFrame();
    PresentDriverFrame(last);
  });
  driver.SetWindowState([this] {
    return Json{{"framesDrawn", framesDrawn_}, {"drawEveryFrame", app_.options().drawEveryFrame}};
  });
}

void PageView::PresentDriverFrame(bool last) {
  const double now = emscripten_get_now();
  if (!last && !app_.options().drawEveryFrame && now < nextDriverDraw_) return;
  Draw();
  // Between a command's last frames at most 30 a second, and never more
  // than a third of the wall time when a draw is slow (software WebGL):
  // the steps the driver asked for go on.
  const double spent = emscripten_get_now() - now;
  nextDriverDraw_ = now + std::max(1000.0 / 30, spent * 3);
}

}  // namespace morva
