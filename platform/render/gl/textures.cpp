/*
 * Owns the GL textures behind materials, sprites, run-time pictures and sign labels. Materials and
 * sprites are uploaded in the constructor, labels and pictures on first use; pictures are tracked
 * by weak_ptr, so the cache keeps none alive. Lookups return handles that stay owned here, and the
 * destructor frees what is left, so the GL context must be current from construction through
 * destruction.
 */
#include "platform/render/gl/textures.h"

#include <cmath>

#include "platform/render/gl/images.h"
#include "platform/render/gl/text.h"

namespace morva::gl {

GLuint UploadTexture(int width, int height, const unsigned char* rgba, bool mipmaps) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  // Without mipmaps the filter must be set to a plain one: GL's default expects a full mipmap
  // chain and would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Repeating lets a material tile over a surface; clamping keeps a sprite's or letter's edge from
  // blending with the opposite one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mipmaps ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mipmaps ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  return t;
}

Textures::Textures() {
  // The index is the MeshMaterial value that Material() later looks up with, so the enum and
  // kMaterialNames must keep the same order.
  for (size_t i = 0; i < kMaterialCount; ++i) {
    Image8 img = MaterialImage(kMaterialNames[i]);
    materials_[i] = UploadTexture(img.width, img.height, img.rgba.data(), true);
  }
  for (std::string_view s : kPictureSprites) {
    Image8 img = SpriteImage(s);
    sprites_[std::string(s)] = UploadTexture(img.width, img.height, img.rgba.data(), false);
  }
}

Textures::~Textures() {
  glDeleteTextures(static_cast<GLsizei>(materials_.size()), materials_.data());
  for (auto& [_, t] : sprites_) glDeleteTextures(1, &t);
  for (auto& [_, p] : pictures_) glDeleteTextures(1, &p.texture);
  for (auto& [_, t] : labels_) glDeleteTextures(1, &t);
}

GLuint Textures::Label(const std::string& label, Color plate) {
  // The plate's colour in whole bytes is part of the key: two signs with
  // the same words on different plates are two pictures.
  std::string key = label;
  // Exactly three bytes are appended, so no label can be mistaken for another label plus colour. A
  // channel of 0.5 becomes 128, and plates that round alike share a texture.
  for (float c : {plate.r, plate.g, plate.b}) key += static_cast<char>(std::lround(Clamp01(c) * 255));
  auto it = labels_.find(key);
  if (it != labels_.end()) return it->second;
  const Image8 img = SignImage(label, plate);
  const GLuint t = UploadTexture(img.width, img.height, img.rgba.data(), true);
  labels_.emplace(std::move(key), t);
  return t;
}

GLuint Textures::Picture(const std::shared_ptr<const RgbaImage>& picture) {
  // Pictures nobody holds any more give their textures back first (a
  // pointer may be reused by a new picture).
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    if (it->second.picture.expired()) {
      glDeleteTextures(1, &it->second.texture);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
  if (!picture || picture->empty()) return 0;
  // Keyed by address and uploaded once: pixels changed later under the same pointer are not picked
  // up.
  auto [it, added] = pictures_.try_emplace(picture.get());
  if (added) {
    it->second.picture = picture;
    it->second.texture = UploadTexture(picture->width, picture->height, picture->rgba.data(), false);
  }
  return it->second.texture;
}

GLuint Textures::Sprite(std::string_view name) const {
  auto it = sprites_.find(name);
  return it != sprites_.end() ? it->second : 0;
}

void Textures::SetFiltering(TextureFiltering filtering) {
  // applied_ lets the first call through even when it asks for the value filtering_ starts with.
  if (applied_ && filtering == filtering_) return;
  applied_ = true;
  filtering_ = filtering;
  GLfloat maxAniso = 1;
  const bool aniso = HasGlExtension("GL_EXT_texture_filter_anisotropic");
  if (aniso) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
  for (GLuint t : materials_) {
    glBindTexture(GL_TEXTURE_2D, t);
    GLint minFilter = GL_LINEAR_MIPMAP_LINEAR, magFilter = GL_LINEAR;
    if (filtering == TextureFiltering::Nearest) minFilter = magFilter = GL_NEAREST;
    if (filtering == TextureFiltering::Bilinear) minFilter = GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    // Set in each mode, so that leaving Anisotropic returns to 1. Anisotropic itself is trilinear
    // filtering plus at most 4x, less if the driver's limit is lower.
    if (aniso)
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                      filtering == TextureFiltering::Anisotropic ? std::min(4.0f, maxAniso) : 1.0f);
  }
}

}  // namespace morva::gl
