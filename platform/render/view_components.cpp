#include "platform/render/view_components.h"

#include "platform/reflect/builder.h"

namespace morva {

MORVA_DEFINE_COMPONENT(MeshRenderer)

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Field("shape", &MeshRenderer::shape)
      .Field("size", &MeshRenderer::size)
      .Field("offset", &MeshRenderer::offset)
      .Field("color", &MeshRenderer::color)
      .Field("material", &MeshRenderer::material)
      .Field("tiling", &MeshRenderer::tiling);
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
  t.Field("kind", &Light::kind)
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
