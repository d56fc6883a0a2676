#pragma once
// GL textures of the procedural pictures (images.h), made once per context.
#include "platform/render/gl/gl_api.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/image.h"

#include "platform/render/quality.h"
#include "platform/render/view_components.h"

namespace morva::gl {

// Uploads an RGBA picture (rows bottom-up) with mipmaps; the caller owns it.
GLuint UploadTexture(int width, int height, const unsigned char* rgba, bool mipmaps);

class Textures {
 public:
  Textures();
  ~Textures();
  Textures(const Textures&) = delete;
  Textures& operator=(const Textures&) = delete;

  // The material's texture.
  GLuint Material(MeshMaterial material) const { return materials_[static_cast<size_t>(material)]; }
  // The texture of a material by name ("plain" for unknown names).
  GLuint Material(std::string_view name) const { return Material(MeshMaterialNamed(name)); }
  // A picture sprite's texture, or 0 when the sprite is a shape or unknown.
  GLuint Sprite(std::string_view name) const;
  // The texture of a run-time picture, uploaded the first time it is drawn
  // and deleted once no one holds the picture any more.
  GLuint Picture(const std::shared_ptr<const RgbaImage>& picture);
  // The picture of a sign's `label` on a plate of `plate` (text.h's
  // SignImage), made the first time it is drawn and kept: a level has a
  // few dozen signs.
  GLuint Label(const std::string& label, Color plate);
  // Applies a filtering mode to every material texture (a quality change).
  void SetFiltering(TextureFiltering filtering);

 private:
  std::array<GLuint, kMaterialCount> materials_{};  // in kMaterialNames' order
  std::map<std::string, GLuint, std::less<>> sprites_;
  struct PictureTexture {
    std::weak_ptr<const RgbaImage> picture;
    GLuint texture = 0;
  };
  std::map<const RgbaImage*, PictureTexture> pictures_;
  std::map<std::string, GLuint, std::less<>> labels_;
  TextureFiltering filtering_ = TextureFiltering::Trilinear;
  bool applied_ = false;
};

}  // namespace morva::gl
