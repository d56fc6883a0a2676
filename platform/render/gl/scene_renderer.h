#pragma once
// The 3D view: every active MeshRenderer drawn from the chosen camera, lit by
// the scene's ambient light and its nearest lamps (as many as the quality
// level allows), fading into the Environment's fog. Scene data is read
// afresh each frame, so objects that come and go are simply there or not.
#include <epoxy/gl.h>

#include <string>

#include "platform/render/gl/meshes.h"
#include "platform/render/gl/textures.h"
#include "platform/render/quality.h"

namespace morva {
class Engine;
}

namespace morva::gl {

inline constexpr int kMaxShaderLights = 8;

struct SceneStats {
  int objects = 0;  // mesh renderers drawn
  int culled = 0;   // mesh renderers outside the view or past the fog
  int lights = 0;
  bool camera = false;
};

class SceneRenderer {
 public:
  SceneRenderer(Textures& textures, std::string& error);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;
  bool ok() const { return ok_; }

  // Draws the view into the bound framebuffer of `widthPx` x `heightPx`,
  // clearing it first (to the camera's background, or black with no camera).
  // `aspect` is the window's, which a scaled framebuffer keeps.
  SceneStats Draw(const Engine& engine, const QualitySettings& quality, int widthPx, int heightPx,
                  float aspect);

 private:
  // Programs 0 .. kMaxShaderLights shade with that many lamps; the last one
  // draws unlit (glowing) materials.
  static constexpr int kUnlitProgram = kMaxShaderLights + 1;
  static constexpr int kPrograms = kMaxShaderLights + 2;
  struct Program {
    GLuint id = 0;
    GLint uModel, uViewProj, uRot, uInvScale, uExtent, uTiling, uPlanar, uColor, uTex, uAmbient, uFogColor,
        uFog, uEye, uLightPos, uLightColor, uLightDir;
  };

  Textures& textures_;
  ShapeMeshes meshes_;
  Program programs_[kPrograms];
  bool ok_ = false;
};

}  // namespace morva::gl
