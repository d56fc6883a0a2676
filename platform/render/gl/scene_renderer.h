#pragma once
// The 3D view: every active MeshRenderer drawn from the chosen camera, lit by
// the scene's ambient light and its nearest lamps (as many as the quality
// level allows), fading into the Environment's fog. Scene data is read
// afresh each frame, so objects that come and go are simply there or not;
// what a component names (its shape, material, lamp kind) was resolved when
// it was set, so a frame compares no names.
#include "platform/render/gl/gl_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/gl/gl_util.h"
#include "platform/render/gl/meshes.h"
#include "platform/render/gl/textures.h"
#include "platform/render/quality.h"

namespace morva {
class Camera;
class Engine;
class MeshRenderer;
}  // namespace morva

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

  // What this frame is seen from and through.
  struct View {
    Mat4 viewProj;
    Vec3 eye;
    bool environment = false;  // the scene has an Environment (else the defaults)
    Color ambient, fogColor;
    float fogDistance = 0;  // where the fog is complete
  };
  // A lamp of this frame, in the shader's layout.
  struct Lamp {
    float pos[4], color[4], dir[4];
    Vec3 position;
    float range;
  };
  // A mesh renderer in view.
  struct Item {
    const MeshRenderer* mesh;
    float near;       // distance from the eye to the shape's box (0 inside it)
    float depth;      // distance from the eye to the shape's centre
    uint32_t lights;  // bit i: lamps_[i] can reach the shape
  };

  // The frame's steps, in order.
  static View ViewFrom(const Engine& engine, const Camera& camera, float aspect);
  void GatherLamps(const Engine& engine, Vec3 eye, const QualitySettings& quality);
  // Fills opaque_ (nearest first) and seeThrough_ (farthest first); returns
  // how many were left out, outside the view or past the fog.
  int GatherItems(const Engine& engine, const View& view);
  void DrawItems(const View& view, const QualitySettings& quality);
  // Within DrawItems: one shape, and the program it is shaded with.
  void DrawItem(const Item& item, const View& view);
  const Program& Use(int index, const View& view);

  Textures& textures_;
  ShapeMeshes meshes_;
  Program programs_[kPrograms];
  bool ok_ = false;
  // The frame's lists, kept so their storage is reused from frame to frame.
  std::vector<Lamp> lamps_;
  std::vector<Item> opaque_, seeThrough_;
  // GL state within DrawItems, so each is set only when it changes.
  bool framed_[kPrograms] = {};  // the program has this frame's shared uniforms
  const Program* current_ = nullptr;
  int cull_ = -1;
  GLuint boundTexture_ = 0;
};

}  // namespace morva::gl
