/*
 * Resolves the names given to shapes, materials and lamp kinds into enums, and describes each
 * component's settings for reflection. Named settings are described as properties with a setter,
 * so loading a value through reflection also updates the enum beside it. The remaining settings
 * have nothing derived from them and are plain fields.
 */
#include "platform/render/view_components.h"

#include "platform/reflect/builder.h"

namespace morva {

// Matching is exact and case-sensitive: "Sphere" gives Box.
MeshShape MeshShapeNamed(std::string_view name) {
  if (name == "cylinder") return MeshShape::Cylinder;
  if (name == "sphere") return MeshShape::Sphere;
  if (name == "quad") return MeshShape::Quad;
  return MeshShape::Box;
}

// The index of the name is cast straight to the enum, so both lists must keep the same order:
// "door" is at index 4, which is MeshMaterial::Door.
MeshMaterial MeshMaterialNamed(std::string_view name) {
  for (size_t i = 0; i < kMaterialCount; ++i)
    if (kMaterialNames[i] == name) return static_cast<MeshMaterial>(i);
  return MeshMaterial::Plain;
}

LightKind LightKindNamed(std::string_view name) {
  return name == "spot" ? LightKind::Spot : LightKind::Point;
}

// The name is kept as given even when unknown: after "cone", shape() returns "cone" while
// shapeKind() is Box.
void MeshRenderer::SetShape(const std::string& name) {
  shape_ = name;
  shapeKind_ = MeshShapeNamed(name);
}

void MeshRenderer::SetMaterial(const std::string& name) {
  material_ = name;
  materialKind_ = MeshMaterialNamed(name);
}

// Name and enum change together here; writing kind_ alone would leave the renderer with the old
// kind.
void Light::SetKind(const std::string& name) {
  kind_ = name;
  lightKind_ = LightKindNamed(name);
}

MORVA_DEFINE_COMPONENT(MeshRenderer)

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Property("shape", &MeshRenderer::shape, &MeshRenderer::SetShape)
      .Field("size", &MeshRenderer::size)
      .Field("offset", &MeshRenderer::offset)
      .Field("color", &MeshRenderer::color)
      .Property("material", &MeshRenderer::material, &MeshRenderer::SetMaterial)
      .Field("tiling", &MeshRenderer::tiling)
      .Field("label", &MeshRenderer::label);
}

MORVA_DEFINE_COMPONENT(Camera)

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("depth", &Camera::depth)
      .Field("background", &Camera::background);
}

MORVA_DEFINE_COMPONENT(Light)

void Light::Describe(TypeBuilder<Light>& t) {
  // Describing kind_ as a field would bypass SetKind and leave lightKind_ stale.
  t.Property("kind", &Light::kind, &Light::SetKind)
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spotAngle)
      .Field("extra", &Light::extra);
}

MORVA_DEFINE_COMPONENT(Environment)

void Environment::Describe(TypeBuilder<Environment>& t) {
  t.Field("ambient", &Environment::ambient)
      .Field("fogColor", &Environment::fogColor)
      .Field("fogDistance", &Environment::fogDistance);
}

}  // namespace morva
