#pragma once
// GL textures of the procedural pictures (images.h), made once per context.
#include <epoxy/gl.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/render/quality.h"

namespace morva::gl {

// Uploads an RGBA picture (rows bottom-up) with mipmaps; the caller owns it.
GLuint UploadTexture(int width, int height, const unsigned char* rgba, bool mipmaps);

class Textures {
 public:
  Textures();
  ~Textures();
  Textures(const Textures&) = delete;
  Textures& operator=(const Textures&) = delete;

  // The material's texture ("plain" for unknown names).
  GLuint Material(std::string_view name) const;
  // A picture sprite's texture, or 0 when the sprite is a shape or unknown.
  GLuint Sprite(std::string_view name) const;
  // Applies a filtering mode to every material texture (a quality change).
  void SetFiltering(TextureFiltering filtering);

 private:
  std::map<std::string, GLuint, std::less<>> materials_, sprites_;
  TextureFiltering filtering_ = TextureFiltering::Trilinear;
  bool applied_ = false;
};

}  // namespace morva::gl
