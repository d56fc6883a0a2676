#include "platform/render/gl/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/gl/gl_util.h"
#include "platform/render/view_components.h"

namespace morva::gl {

namespace {

const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uRot;
uniform vec3 uInvScale;
uniform vec3 uExtent;
uniform float uTiling;
uniform bool uPlanar;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uRot * (aNormal * uInvScale);
  vec2 uv = aUv;
  if (uPlanar) {
    // Flat faces: the texture lies on the face, in world units when tiled.
    vec3 p = aPos * uExtent;
    vec3 n = abs(aNormal);
    vec2 local = n.x > 0.5 ? p.zy : (n.y > 0.5 ? p.xz : p.xy);
    vec2 size = n.x > 0.5 ? uExtent.zy : (n.y > 0.5 ? uExtent.xz : uExtent.xy);
    uv = uTiling > 0.0 ? local * uTiling : local / max(abs(size), vec2(1e-4)) + 0.5;
  } else if (uTiling > 0.0) {
    uv *= max(vec2(1.0), uTiling * vec2(3.14159 * uExtent.x, uExtent.y));
  }
  vUv = uv;
  gl_Position = uViewProj * w;
}
)";

const char* kSceneFragment = R"(#version 330 core
#define MAX_LIGHTS 8
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform bool uUnlit;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogDistance;
uniform vec3 uEye;
uniform int uLightCount;
uniform vec4 uLightPos[MAX_LIGHTS];    // xyz, range
uniform vec4 uLightColor[MAX_LIGHTS];  // rgb x intensity, 1 for a spot
uniform vec4 uLightDir[MAX_LIGHTS];    // spot axis, cosine of the half angle
uniform int uLightMask;                // the lights that can reach this object
out vec4 fragColor;
void main() {
  vec4 base = uColor * texture(uTex, vUv);
  vec3 col = base.rgb;
  if (!uUnlit) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = uAmbient;
    for (int i = 0; i < uLightCount; ++i) {
      if ((uLightMask & (1 << i)) == 0) continue;
      vec3 L = uLightPos[i].xyz - vWorld;
      float d2 = dot(L, L);
      float range = uLightPos[i].w;
      if (d2 >= range * range) continue;  // out of this lamp's reach: most pixels, for most lamps
      float d = sqrt(d2);
      L /= max(d, 1e-4);
      float att = 1.0 - d / range;
      att *= att;
      if (uLightColor[i].w > 0.5) {
        float c = dot(-L, uLightDir[i].xyz);
        att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.3), c);
      }
      light += uLightColor[i].rgb * att * max(dot(n, L), 0.0);
    }
    col *= light;
  }
  float f = clamp((length(vWorld - uEye) - 0.2 * uFogDistance) / (0.8 * uFogDistance), 0.0, 1.0);
  fragColor = vec4(mix(col, uFogColor, f), base.a);
}
)";

struct Item {
  const MeshRenderer* mesh;
  float depth;  // distance from the eye to the shape's centre
  int lights;   // bit i: light i can reach the shape
};

}  // namespace

SceneRenderer::SceneRenderer(Textures& textures, std::string& error) : textures_(textures) {
  program_ = BuildProgram(kSceneVertex, kSceneFragment, error);
  if (!program_) return;
  auto u = [&](const char* name) { return glGetUniformLocation(program_, name); };
  uModel_ = u("uModel");
  uViewProj_ = u("uViewProj");
  uRot_ = u("uRot");
  uInvScale_ = u("uInvScale");
  uExtent_ = u("uExtent");
  uTiling_ = u("uTiling");
  uPlanar_ = u("uPlanar");
  uColor_ = u("uColor");
  uTex_ = u("uTex");
  uUnlit_ = u("uUnlit");
  uAmbient_ = u("uAmbient");
  uFogColor_ = u("uFogColor");
  uFogDistance_ = u("uFogDistance");
  uEye_ = u("uEye");
  uLightCount_ = u("uLightCount");
  uLightPos_ = u("uLightPos");
  uLightColor_ = u("uLightColor");
  uLightDir_ = u("uLightDir");
  uLightMask_ = u("uLightMask");
}

SceneRenderer::~SceneRenderer() {
  if (program_) glDeleteProgram(program_);
}

SceneStats SceneRenderer::Draw(const Engine& engine, const QualitySettings& quality, int widthPx,
                               int heightPx, float aspect) {
  SceneStats stats;
  glViewport(0, 0, widthPx, heightPx);
  Camera* camera = ChooseCamera(engine);
  if (!camera || !program_) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return stats;
  }
  stats.camera = true;

  const Transform& eyeT = camera->transform();
  const Vec3 eye = eyeT.position();
  const float nearClip = std::max(0.001f, camera->nearClip);
  const float farClip = std::max(nearClip + 0.01f, camera->farClip);
  const Mat4 viewProj = Perspective(Clamp(camera->fieldOfView, 1, 179), aspect, nearClip, farClip) *
                        ViewOf(eye, eyeT.rotation());

  const Environment* env = nullptr;
  for (Component* c : engine.FindComponents(Environment::StaticType(), false))
    if (static_cast<Environment*>(c)->isActiveAndEnabled()) {
      env = static_cast<Environment*>(c);
      break;
    }
  const Environment defaults;
  const Environment& e = env ? *env : defaults;
  // With fog, what lies past its far end is drawn as fog: clear to it, so
  // the objects that far can be left out.
  const Color bg = env ? e.fogColor : camera->background;
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float fogDistance = FogDistanceFor(quality, e.fogDistance);

  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, viewProj.m);
  glUniform3f(uAmbient_, e.ambient.r, e.ambient.g, e.ambient.b);
  glUniform3f(uFogColor_, e.fogColor.r, e.fogColor.g, e.fogColor.b);
  glUniform1f(uFogDistance_, fogDistance);
  glUniform3f(uEye_, eye.x, eye.y, eye.z);
  glUniform1i(uTex_, 0);

  std::vector<Light*> lights = ChooseLights(engine, eye, std::min(quality.maxLights, kMaxShaderLights));
  float pos[kMaxShaderLights * 4] = {}, color[kMaxShaderLights * 4] = {}, dir[kMaxShaderLights * 4] = {};
  int n = 0;
  struct Reach {
    Vec3 position;
    float range;
  };
  std::vector<Reach> reach;
  for (Light* l : lights) {
    const Transform& t = l->transform();
    Vec3 p = t.position(), f = t.forward();
    pos[n * 4 + 0] = p.x, pos[n * 4 + 1] = p.y, pos[n * 4 + 2] = p.z,
                pos[n * 4 + 3] = std::max(0.01f, l->range);
    color[n * 4 + 0] = l->color.r * l->intensity, color[n * 4 + 1] = l->color.g * l->intensity;
    color[n * 4 + 2] = l->color.b * l->intensity, color[n * 4 + 3] = l->kind == "spot" ? 1.0f : 0.0f;
    dir[n * 4 + 0] = f.x, dir[n * 4 + 1] = f.y, dir[n * 4 + 2] = f.z;
    dir[n * 4 + 3] = std::cos(Clamp(l->spotAngle, 1, 179) * 0.5f * kDeg2Rad);
    reach.push_back({p, std::max(0.01f, l->range)});
    ++n;
  }
  stats.lights = n;
  glUniform1i(uLightCount_, n);
  glUniform4fv(uLightPos_, kMaxShaderLights, pos);
  glUniform4fv(uLightColor_, kMaxShaderLights, color);
  glUniform4fv(uLightDir_, kMaxShaderLights, dir);

  // What the camera can see: inside the view volume and nearer than the
  // fog's far end, each with the lights whose range reaches it.
  const Frustum frustum = FrustumOf(viewProj);
  std::vector<Item> opaque, seeThrough;
  for (Component* c : engine.FindComponents(MeshRenderer::StaticType(), false)) {
    auto* m = static_cast<MeshRenderer*>(c);
    if (!m->isActiveAndEnabled() || m->gameObject().destroyPending() || m->color.a <= 0) continue;
    const Transform& t = m->transform();
    const Vec3 scale = t.lossyScale();
    const Vec3 centre = t.position() + t.rotation() * Scale(m->offset, scale);
    const Vec3 extent = Scale(m->size, scale);
    const float radius = 0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
    const float depth = Distance(centre, eye);
    if (depth - radius > fogDistance || !SphereVisible(frustum, centre, radius)) {
      ++stats.culled;
      continue;
    }
    int mask = 0;
    for (size_t i = 0; i < reach.size(); ++i)
      if (Distance(reach[i].position, centre) < reach[i].range + radius) mask |= 1 << i;
    (m->color.a < 1 ? seeThrough : opaque).push_back({m, depth, mask});
  }
  std::sort(seeThrough.begin(), seeThrough.end(),
            [](const Item& a, const Item& b) { return a.depth > b.depth; });
  // Nearest first: hidden surfaces then fail the depth test before they are
  // shaded, which is most of a frame's cost on a software renderer.
  std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CW);  // our outward winding, seen through a view that looks along +z
  glActiveTexture(GL_TEXTURE0);
  textures_.SetFiltering(quality.filtering);

  auto drawItem = [&](const MeshRenderer& m, int lightMask) {
    glUniform1i(uLightMask_, lightMask);
    const Transform& t = m.transform();
    const Vec3 scale = t.lossyScale();
    const Quat rot = t.rotation();
    const Vec3 extent = Scale(m.size, scale);
    const Mat4 model = Compose(t.position(), rot, scale) * Compose(m.offset, Quat::Identity(), m.size);
    float r[9];
    RotationMatrix(rot, r);
    auto inv = [](float v) { return std::fabs(v) > 1e-6f ? 1.0f / v : 0.0f; };
    const Shape shape = ShapeNamed(m.shape);
    if (shape == Shape::Quad)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    glUniformMatrix4fv(uModel_, 1, GL_FALSE, model.m);
    glUniformMatrix3fv(uRot_, 1, GL_FALSE, r);
    glUniform3f(uInvScale_, inv(extent.x), inv(extent.y), inv(extent.z));
    glUniform3f(uExtent_, extent.x, extent.y, extent.z);
    glUniform1f(uTiling_, m.tiling);
    glUniform1i(uPlanar_, shape == Shape::Box || shape == Shape::Quad);
    glUniform4f(uColor_, m.color.r, m.color.g, m.color.b, m.color.a);
    glUniform1i(uUnlit_, m.material == "glow");
    glBindTexture(GL_TEXTURE_2D, textures_.Material(m.material));
    glDrawArrays(GL_TRIANGLES, 0, meshes_.Bind(shape));
    ++stats.objects;
  };
  for (const Item& i : opaque) drawItem(*i.mesh, i.lights);
  if (!seeThrough.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Item& i : seeThrough) drawItem(*i.mesh, i.lights);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  return stats;
}

}  // namespace morva::gl
