/*
 * Draws a frame of the 3D scene from the engine's components. Draw picks a camera, ViewFrom turns
 * it and the environment into a View, GatherLamps fills lamps_, and GatherItems then fills the two
 * item lists, storing for each item a bit mask of indices into lamps_. DrawItems issues the draw
 * calls from those lists, so this order must hold. Small caches of the current program, culling
 * and texture skip repeated GL calls and are reset every frame.
 */
#include "platform/render/gl/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/gl/gl_util.h"
#include "platform/render/view_components.h"

namespace morva::gl {

namespace {

// Normals are divided by the object's extents before being rotated, which keeps them perpendicular
// to a stretched surface. On flat faces a tiled texture follows world size: a side 3 units wide
// with tiling 0.5 shows 1.5 repeats. On round shapes the repeat count follows the circumference,
// pi times the x extent, and never drops below one.
const char* kSceneVertex = R"(layout(location = 0) in vec3 aPos;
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

// The lit programs are built once for each number of lamps (the loop is
// unrolled and no lane works on a lamp that cannot reach the object: a
// software renderer shades every lane of every branch), and once unlit.
// Each lamp's reach, spot cone and fog are precomputed per frame so a pixel
// does no division.
const char* kSceneFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec2 uFog;  // where the fog starts, 1 / the distance over which it thickens
uniform vec3 uEye;
#if LIGHTS > 0
uniform vec4 uLightPos[LIGHTS];    // xyz, 1 / range
uniform vec4 uLightColor[LIGHTS];  // rgb x intensity, spot offset (1 for a point lamp)
uniform vec4 uLightDir[LIGHTS];    // spot axis, spot scale (0 for a point lamp)
#endif
out vec4 fragColor;
void main() {
  vec4 base = uColor * texture(uTex, vUv);
  vec3 col = base.rgb;
#ifndef UNLIT
  vec3 n = normalize(vNormal);
  n = gl_FrontFacing ? n : -n;
  vec3 light = uAmbient;
#if LIGHTS > 0
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 L = uLightPos[i].xyz - vWorld;
    float d2 = max(dot(L, L), 1e-8);
    float inv = inversesqrt(d2);
    float att = clamp(1.0 - d2 * inv * uLightPos[i].w, 0.0, 1.0);  // 0 past the lamp's range
    // The spot's edge as smoothstep over the cosine to the axis.
    float s = clamp(dot(L, uLightDir[i].xyz) * -inv * uLightDir[i].w + uLightColor[i].w, 0.0, 1.0);
    float k = att * att * (s * s * (3.0 - 2.0 * s)) * max(dot(n, L) * inv, 0.0);
    light += uLightColor[i].rgb * k;
  }
#endif
  col *= light;
#endif
  float f = clamp((length(vWorld - uEye) - uFog.x) * uFog.y, 0.0, 1.0);
  fragColor = vec4(mix(col, uFogColor, f), base.a);
}
)";

// How far `p` is from a box at `centre` turned by `rotation` with half sizes
// `half`: 0 inside it.
float BoxDistance(Vec3 p, Vec3 centre, Quat rotation, Vec3 half) {
  // In the box's own axes the distance is just the overshoot on each axis: with half sizes (2, 1,
  // 1), a local point (5, 0, 0) is 3 away.
  const Vec3 local = rotation.Inverse() * (p - centre);
  const Vec3 out{std::max(0.0f, std::fabs(local.x) - half.x), std::max(0.0f, std::fabs(local.y) - half.y),
                 std::max(0.0f, std::fabs(local.z) - half.z)};
  return out.Length();
}

}  // namespace

SceneRenderer::SceneRenderer(Textures& textures, std::string& error) : textures_(textures) {
  for (int i = 0; i < kPrograms; ++i) {
    const bool unlit = i == kUnlitProgram;
    // For lit programs the index is the lamp count, which lets DrawItem choose one by counting.
    // The defines come first because the shader's #if lines read them.
    const std::string fragment = "#define LIGHTS " + std::to_string(unlit ? 0 : i) + "\n" +
                                 (unlit ? "#define UNLIT\n" : "") + kSceneFragment;
    Program& p = programs_[i];
    p.id = BuildProgram(kSceneVertex, fragment.c_str(), error);
    if (!p.id) {
      // One failed build stops the set-up and leaves the message in `error`; Draw then only clears
      // to black.
      ok_ = false;
      return;
    }
    // A uniform that a variant does not use gets location -1, which GL ignores when it is set, so
    // one list of names serves all variants.
    auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.uModel = u("uModel");
    p.uViewProj = u("uViewProj");
    p.uRot = u("uRot");
    p.uInvScale = u("uInvScale");
    p.uExtent = u("uExtent");
    p.uTiling = u("uTiling");
    p.uPlanar = u("uPlanar");
    p.uColor = u("uColor");
    p.uTex = u("uTex");
    p.uAmbient = u("uAmbient");
    p.uFogColor = u("uFogColor");
    p.uFog = u("uFog");
    p.uEye = u("uEye");
    p.uLightPos = u("uLightPos");
    p.uLightColor = u("uLightColor");
    p.uLightDir = u("uLightDir");
  }
  ok_ = true;
}

SceneRenderer::~SceneRenderer() {
  // Skips programs that were never built after a failed start.
  for (Program& p : programs_)
    if (p.id) glDeleteProgram(p.id);
}

SceneStats SceneRenderer::Draw(const Engine& engine, const QualitySettings& quality, int widthPx,
                               int heightPx, float aspect) {
  SceneStats stats;
  glViewport(0, 0, widthPx, heightPx);
  Camera* camera = ChooseCamera(engine);
  // The viewport is still set and the target cleared, so the last frame does not linger when there
  // is no camera.
  if (!camera || !ok_) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return stats;
  }
  stats.camera = true;
  const View view = ViewFrom(engine, *camera, aspect);
  // With fog, what lies past its far end is drawn as fog: clear to it, so
  // the objects that far can be left out.
  const Color bg = view.environment ? view.fogColor : camera->background;
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Lamps come first because GatherItems tests each object against lamps_.
  GatherLamps(engine, view.eye, quality);
  stats.lights = static_cast<int>(lamps_.size());
  stats.culled = GatherItems(engine, view);
  DrawItems(view, quality);
  stats.objects = static_cast<int>(opaque_.size() + seeThrough_.size());
  return stats;
}

SceneRenderer::View SceneRenderer::ViewFrom(const Engine& engine, const Camera& camera, float aspect) {
  View view;
  const Transform& eyeT = camera.transform();
  view.eye = eyeT.position();
  // Keeps the near plane above 0 and the far plane beyond it, whatever the camera holds, so the
  // projection does not divide by zero. The field of view is clamped for a like reason: at 180
  // degrees its tangent has no finite value.
  const float nearClip = std::max(0.001f, camera.nearClip);
  const float farClip = std::max(nearClip + 0.01f, camera.farClip);
  // Column vectors: the view on the right acts first, then the projection.
  view.viewProj = Perspective(Clamp(camera.fieldOfView, 1, 179), aspect, nearClip, farClip) *
                  ViewOf(view.eye, eyeT.rotation());

  const Environment* env = nullptr;
  // The first active environment wins and the rest are ignored.
  for (Component* c : engine.FindComponents(Environment::StaticType(), false))
    if (static_cast<Environment*>(c)->isActiveAndEnabled()) {
      env = static_cast<Environment*>(c);
      break;
    }
  // Without an environment these defaults supply the ambient light and fog, while Draw clears to
  // the camera's own background.
  const Environment defaults;
  const Environment& e = env ? *env : defaults;
  view.environment = env != nullptr;
  view.ambient = e.ambient;
  view.fogColor = e.fogColor;
  view.fogDistance = FogDistanceFor(e.fogDistance);
  return view;
}

void SceneRenderer::GatherLamps(const Engine& engine, Vec3 eye, const QualitySettings& quality) {
  lamps_.clear();
  // Base and extra lamps together ask for at most kMaxShaderLights, the size of DrawItem's arrays.
  for (Light* l : ChooseLights(engine, eye, kBaseLights,
                               std::min(quality.extraLights, kMaxShaderLights - kBaseLights))) {
    const Transform& t = l->transform();
    const Vec3 p = t.position(), f = t.forward();
    // The floor keeps 1 / range finite for a lamp with range 0.
    const float range = std::max(0.01f, l->range);
    // For a point lamp, scale 0 and offset 1 make the shader's spot factor exactly 1 in every
    // direction, so both kinds share one formula.
    Lamp lamp{{p.x, p.y, p.z, 1 / range},
              {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1},
              {f.x, f.y, f.z, 0},
              p,
              range};
    if (l->lightKind() == LightKind::Spot) {
      // smoothstep(edge, edge + 0.3 (1 - edge), cosine) as scale and offset.
      const float edge = std::cos(Clamp(l->spotAngle, 1, 179) * 0.5f * kDeg2Rad);
      const float scale = 1 / (0.3f * (1 - edge));
      lamp.dir[3] = scale;
      lamp.color[3] = -edge * scale;
    }
    lamps_.push_back(lamp);
  }
}

int SceneRenderer::GatherItems(const Engine& engine, const View& view) {
  // What the camera can see: inside the view volume and nearer than the
  // fog's far end, each with the lamps whose range reaches its box.
  int culled = 0;
  const Frustum frustum = FrustumOf(view.viewProj);
  opaque_.clear();
  seeThrough_.clear();
  for (Component* c : engine.FindComponents(MeshRenderer::StaticType(), false)) {
    auto* m = static_cast<MeshRenderer*>(c);
    // Objects that are inactive, being destroyed or fully transparent are skipped without counting
    // as culled.
    if (!m->isActiveAndEnabled() || m->gameObject().destroyPending() || m->color.a <= 0) continue;
    const Transform& t = m->transform();
    const Vec3 scale = t.lossyScale();
    const Quat rot = t.rotation();
    // The offset is scaled and then rotated, as in DrawItem's model matrix. The two must agree, or
    // objects would be culled and lit at a place where they are not drawn.
    const Vec3 centre = t.position() + rot * Scale(m->offset, scale);
    const Vec3 extent = Scale(m->size, scale);
    // Absolute values, because a mirrored object has a negative scale.
    const Vec3 half{std::fabs(extent.x) / 2, std::fabs(extent.y) / 2, std::fabs(extent.z) / 2};
    // Half the box's diagonal, so the sphere encloses the box at any rotation.
    const float radius = half.Length();
    const float near = BoxDistance(view.eye, centre, rot, half);
    // Measured to the box's nearest point, so a long wall stays while any part of it may lie
    // within the fog's reach.
    if (near > view.fogDistance || !SphereVisible(frustum, centre, radius)) {
      ++culled;
      continue;
    }
    // Bit i stands for lamps_[i]. Glowing materials keep 0 because they are drawn unlit.
    uint32_t mask = 0;
    if (m->materialKind() != MeshMaterial::Glow)
      for (size_t i = 0; i < lamps_.size(); ++i)
        if (BoxDistance(lamps_[i].position, centre, rot, half) < lamps_[i].range) mask |= 1u << i;
    (m->color.a < 1 ? seeThrough_ : opaque_).push_back({m, near, Distance(centre, view.eye), mask});
  }
  // Farthest first, since each blended surface must go over what lies behind it.
  std::sort(seeThrough_.begin(), seeThrough_.end(),
            [](const Item& a, const Item& b) { return a.depth > b.depth; });
  // Nearest first, by the nearest point of each box (a long wall beside the
  // eye comes before what it hides): hidden surfaces then fail the depth
  // test before they are shaded, which is most of a frame's cost on a
  // software renderer.
  std::sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) {
    // Boxes that contain the eye all have distance 0; their centres then decide the order.
    return a.near != b.near ? a.near < b.near : a.depth < b.depth;
  });
  return culled;
}

void SceneRenderer::DrawItems(const View& view, const QualitySettings& quality) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CW);  // our outward winding, seen through a view that looks along +z
  glActiveTexture(GL_TEXTURE0);
  textures_.SetFiltering(quality.filtering);

  // Starts each frame with nothing assumed about GL's state. -1 matches neither culling value, so
  // the first item sets it.
  std::fill(std::begin(framed_), std::end(framed_), false);
  current_ = nullptr;
  cull_ = -1;
  boundTexture_ = 0;
  // Opaque items fill the depth buffer first, so see-through ones blend over them and are hidden
  // behind them.
  for (const Item& i : opaque_) DrawItem(i, view);
  if (!seeThrough_.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // See-through surfaces still test depth but do not write it, so they cannot hide one another.
    glDepthMask(GL_FALSE);
    for (const Item& i : seeThrough_) DrawItem(i, view);
    // Must be turned back on: glClear obeys this mask too, and the next frame's depth clear would
    // otherwise do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

// Each program gets the frame's shared uniforms the first time it is used.
const SceneRenderer::Program& SceneRenderer::Use(int index, const View& view) {
  const Program& p = programs_[index];
  // Items in a row with the same lamp count skip the program switch.
  if (&p == current_) return p;
  current_ = &p;
  glUseProgram(p.id);
  // Uniform values belong to a program and survive switching away, so once a frame is enough.
  // glUseProgram has to come first, as glUniform calls act on the current program.
  if (!framed_[index]) {
    framed_[index] = true;
    glUniformMatrix4fv(p.uViewProj, 1, GL_FALSE, view.viewProj.m);
    glUniform3f(p.uAmbient, view.ambient.r, view.ambient.g, view.ambient.b);
    glUniform3f(p.uFogColor, view.fogColor.r, view.fogColor.g, view.fogColor.b);
    // With a fog distance of 50 the fog starts at 10, is half thick at 30 and complete at 50,
    // where GatherItems begins to leave objects out.
    glUniform2f(p.uFog, 0.2f * view.fogDistance, 1 / (0.8f * view.fogDistance));
    glUniform3f(p.uEye, view.eye.x, view.eye.y, view.eye.z);
    glUniform1i(p.uTex, 0);
  }
  return p;
}

void SceneRenderer::DrawItem(const Item& item, const View& view) {
  const MeshRenderer& m = *item.mesh;
  float pos[kMaxShaderLights * 4], color[kMaxShaderLights * 4], dir[kMaxShaderLights * 4];
  int n = 0;
  for (size_t i = 0; i < lamps_.size(); ++i) {
    // Packs the chosen lamps without gaps: mask 101 in binary puts lamps 0 and 2 in slots 0 and 1
    // and selects the program for two lamps.
    if (!(item.lights & (1u << i))) continue;
    std::copy_n(lamps_[i].pos, 4, pos + n * 4);
    std::copy_n(lamps_[i].color, 4, color + n * 4);
    std::copy_n(lamps_[i].dir, 4, dir + n * 4);
    ++n;
  }
  const MeshMaterial material = m.materialKind();
  // Selected before any uniform below is set, since those go to the current program.
  const Program& p = Use(material == MeshMaterial::Glow ? kUnlitProgram : n, view);
  if (n > 0) {
    glUniform4fv(p.uLightPos, n, pos);
    glUniform4fv(p.uLightColor, n, color);
    glUniform4fv(p.uLightDir, n, dir);
  }
  const Transform& t = m.transform();
  const Vec3 scale = t.lossyScale();
  const Quat rot = t.rotation();
  const Vec3 extent = Scale(m.size, scale);
  // The inner matrix sizes and offsets the unit mesh within the object; the outer one places the
  // object in the world.
  const Mat4 model = Compose(t.position(), rot, scale) * Compose(m.offset, Quat::Identity(), m.size);
  float r[9];
  RotationMatrix(rot, r);
  // An extent of practically zero gives 0 here instead of an infinite factor.
  auto inv = [](float v) { return std::fabs(v) > 1e-6f ? 1.0f / v : 0.0f; };
  const Shape shape = m.shapeKind();
  // A quad is flat and can be seen from both sides, so culling is off for it; the fragment shader
  // flips the normal on back faces.
  const int wantCull = shape == Shape::Quad ? 0 : 1;
  if (wantCull != cull_) {
    cull_ = wantCull;
    if (cull_)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
  }
  glUniformMatrix4fv(p.uModel, 1, GL_FALSE, model.m);
  glUniformMatrix3fv(p.uRot, 1, GL_FALSE, r);
  glUniform3f(p.uInvScale, inv(extent.x), inv(extent.y), inv(extent.z));
  glUniform3f(p.uExtent, extent.x, extent.y, extent.z);
  glUniform1f(p.uTiling, m.tiling);
  glUniform1i(p.uPlanar, shape == Shape::Box || shape == Shape::Quad);
  // A sign's plate colour is in its picture, so it is drawn untinted.
  const bool sign = !m.label.empty();
  if (sign)
    glUniform4f(p.uColor, 1, 1, 1, m.color.a);
  else
    glUniform4f(p.uColor, m.color.r, m.color.g, m.color.b, m.color.a);
  const GLuint texture = sign ? textures_.Label(m.label, m.color) : textures_.Material(material);
  // Neighbouring items with the same texture skip the bind.
  if (texture != boundTexture_) {
    boundTexture_ = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  // Bind runs while the arguments are evaluated, so the shape's vertex array is in place before
  // the draw call starts.
  glDrawArrays(GL_TRIANGLES, 0, meshes_.Bind(shape));
}

}  // namespace morva::gl
