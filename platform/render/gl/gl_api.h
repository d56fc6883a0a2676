#pragma once
// The GL the renderer is written against, one of two: OpenGL 3.3 core through
// libepoxy on the desktop, OpenGL ES 3.0 (WebGL 2) in the web build. The
// renderer calls only what both have; the few differences are named here.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// GL_EXT_texture_filter_anisotropic's names (WebGL's
// EXT_texture_filter_anisotropic), which GLES3/gl3.h leaves out.
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#else
#include <epoxy/gl.h>
#endif

namespace morva::gl {

// What every shader source starts with: its language version, and in the
// web build the default precisions GLSL ES asks for (highp throughout, as
// the desktop computes). The sources themselves are shared.
#ifdef __EMSCRIPTEN__
inline constexpr const char* kShaderHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

// Whether the current context offers the extension (`GL_EXT_...` by its
// OpenGL name); in the web build asking also turns it on, as WebGL wants.
bool HasGlExtension(const char* name);

}  // namespace morva::gl
