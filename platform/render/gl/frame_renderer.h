#pragma once
// One frame on screen: the 3D view (at the quality level's render scale and
// multisampling, through an offscreen framebuffer when either asks for it),
// then the 2D layer at the window's full resolution. Needs a current GL 3.3
// core context (WebGL 2 in the web build) for its whole life.
#include "platform/render/gl/gl_api.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/gl/text.h"
#include "platform/render/gl/textures.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/render/quality.h"

namespace morva {
class Engine;
}

namespace morva::gl {

class FrameRenderer {
 public:
  // Builds the shaders, meshes and textures; check ok() (false: `error` says why).
  FrameRenderer(Log& log, const std::filesystem::path& fontFile, std::string& error);
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;
  bool ok() const { return ok_; }

  // Draws the frame into the window's framebuffer (0) of `widthPx` x `heightPx`.
  SceneStats Render(const Engine& engine, int qualityLevel, const DrawList& ui, int widthPx, int heightPx);
  // Draws frames that are not to be seen (`engine` before its first scene:
  // the clear and, at levels drawn offscreen, the stretch onto the window)
  // at `qualityLevel` and in every other way a level without multisampling
  // draws, then a pixel with each texture kind the 2D layer may leave bound,
  // and waits for the GL. A driver that compiles a program's variants at their
  // first draw (Mesa's llvmpipe) so builds the first scene's before the
  // window shows instead of in its first frames.
  void Prepare(const Engine& engine, int qualityLevel, int widthPx, int heightPx);
  // The window framebuffer's pixels as drawn (rows top-down, RGBA); call
  // after Render and before the buffers are swapped.
  std::vector<uint8_t> ReadPixels(int widthPx, int heightPx) const;

 private:
  struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
  };
  void Ensure(Target& t, int width, int height, int samples, bool withDepth);
  static void Release(Target& t);

  Log& log_;
  std::unique_ptr<Textures> textures_;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<SceneRenderer> scene_;
  std::unique_ptr<UiRenderer> ui_;
  Target view_, resolve_;
  int maxSamples_ = 0;
  bool ok_ = false;
};

}  // namespace morva::gl
