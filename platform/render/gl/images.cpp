/*
 * Paints square RGBA pictures pixel by pixel from formulas alone. MaterialImage and SpriteImage
 * turn each pixel into coordinates, pick a formula by name and store the result through Put, which
 * clamps it. Surface detail comes from hashed noise with fixed seeds, so the same name and size
 * give the same picture from call to call. Sprite outlines are mostly signed distances that Cover
 * turns into soft-edged alpha. No state is kept between calls.
 */
#include "platform/render/gl/images.h"

#include <algorithm>
#include <cmath>

#include "platform/core/math.h"

namespace morva::gl {

namespace {

uint32_t Hash(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps, so large products and negative coordinates are well defined here;
  // signed ints would overflow.
  uint32_t h =
      static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Uses the low 16 bits, so both 0 and 1 can come out.
float Rand(int x, int y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) & 0xffff) / 65535.0f; }

// Smooth value noise in 0..1 with `cells` cells across the (wrapping) picture.
float Noise(float u, float v, int cells, uint32_t seed) {
  float x = u * cells, y = v * cells;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  // Eases the fraction so the slope is zero at cell borders; plain linear blending would show the
  // lattice as creases.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  auto r = [&](int i, int j) {
    // Wraps lattice indices so opposite edges share values: with 16 cells, u = 0.99 lies between
    // columns 15 and 16, and 16 becomes 0. The added `cells` keeps negative indices in range, and
    // `cells` must not be 0.
    return Rand(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed);
  };
  return LerpF(LerpF(r(x0, y0), r(x0 + 1, y0), fx), LerpF(r(x0, y0 + 1), r(x0 + 1, y0 + 1), fx), fy);
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

void Put(Image8& img, int x, int y, float r, float g, float b, float a = 1) {
  uint8_t* p = img.At(x, y);
  p[0] = Byte(r);
  p[1] = Byte(g);
  p[2] = Byte(b);
  p[3] = Byte(a);
}

Image8 Blank(int size) {
  Image8 img;
  img.width = img.height = size;
  // Widened to size_t before multiplying, so a large size does not overflow int. Pixels start as
  // transparent black.
  img.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
  return img;
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
  // The clamp makes points beyond an end measure to that end, which gives strokes round tips. The
  // floor of 1e-6 covers a segment of zero length: t is then 0 and the distance is to a.
  float t = Clamp01((wx * vx + wy * vy) / std::max(1e-6f, vx * vx + vy * vy));
  float dx = wx - vx * t, dy = wy - vy * t;
  return std::sqrt(dx * dx + dy * dy);
}

// Coverage (0..1) of an edge at signed distance d (negative inside), with a
// one-pixel soft edge at `pixel` units per pixel.
float Cover(float d, float pixel) { return Clamp01(0.5f - d / pixel); }

float RoundedBox(float px, float py, float cx, float cy, float hw, float hh, float r) {
  // Signed distance, negative inside. The half sizes include the corner radius: with hw 0.12, hh
  // 0.9 and r 0.1, the point (0.12, 0) gives qx = 0.1 and so a distance of 0, right on the edge.
  float qx = std::fabs(px - cx) - hw + r, qy = std::fabs(py - cy) - hh + r;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

void Material(std::string_view m, float u, float v, int x, int y, float& r, float& g, float& b) {
  // The weights add up to 1, so n stays in 0..1 and the branches can use n - 0.5 as a shift around
  // their base shade.
  float n = Noise(u, v, 16, 7) * 0.5f + Noise(u, v, 32, 9) * 0.3f + Rand(x, y, 3) * 0.2f;
  // A name that matches no branch below keeps this white.
  r = g = b = 1;
  if (m == "floor") {
    // 4 x 4 tiles with grout, each tile a slightly different shade.
    float tu = u * 4, tv = v * 4;
    // Position inside the tile. At size 128 a tile is 32 pixels wide, so only its first column and
    // row fall under 0.04 and become grout.
    float fu = tu - std::floor(tu), fv = tv - std::floor(tv);
    bool grout = fu < 0.04f || fv < 0.04f;
    float tile = 0.82f + 0.1f * Rand(static_cast<int>(tu), static_cast<int>(tv), 11);
    float k = grout ? 0.45f : tile + (n - 0.5f) * 0.12f;
    r = g = b = k;
  } else if (m == "wall") {
    float k = 0.86f + (n - 0.5f) * 0.1f;
    // The bands multiply, so the skirting ends up at 0.8 x 0.5 = 0.4 of the wall's shade. v is 0
    // at the bottom.
    if (v < 0.32f) k *= 0.8f;                // the lower, darker paint
    if (v > 0.32f && v < 0.37f) k *= 0.55f;  // the dado stripe
    if (v < 0.03f) k *= 0.5f;                // skirting
    r = g = b = k;
  } else if (m == "ceiling") {
    float fu = u * 2 - std::floor(u * 2), fv = v * 2 - std::floor(v * 2);
    bool seam = fu < 0.02f || fv < 0.02f;
    // Halving the pixel coordinates makes the speckles two pixels wide.
    float k = seam ? 0.6f : 0.9f + (Rand(x / 2, y / 2, 5) - 0.5f) * 0.12f;
    r = g = b = k;
  } else if (m == "door") {
    // About 9.5 waves across the door (60 / 2 pi), bent by the noise so the grain is not straight.
    float grain = 0.85f + 0.1f * std::sin(u * 60 + Noise(u, v, 8, 13) * 6);
    float k = grain + (n - 0.5f) * 0.06f;
    bool panel = std::fabs(u - 0.5f) > 0.44f || v < 0.04f || v > 0.96f;
    if (panel) k *= 0.75f;
    r = g = b = k;
    // Painted over the grain: the glass first, then its frame on the outer rim. The handle follows
    // for the same reason.
    if (u > 0.3f && u < 0.7f && v > 0.6f && v < 0.85f) {  // the window strip
      r = 0.35f, g = 0.42f, b = 0.5f;
      if (u < 0.32f || u > 0.68f || v < 0.62f || v > 0.83f) r = g = b = 0.4f;
    }
    if (u > 0.82f && u < 0.9f && v > 0.45f && v < 0.5f) r = g = b = 0.35f;  // handle
  } else if (m == "bed") {
    float fold = 0.5f + 0.5f * std::sin(u * 18 + Noise(u, v, 4, 17) * 5);
    float k = 0.85f + fold * 0.1f + (n - 0.5f) * 0.05f;
    // Frame and pillow replace the cloth's shade instead of scaling it, so they must come after
    // it.
    if (v < 0.15f) k = 0.55f + (n - 0.5f) * 0.1f;     // the metal frame
    if (v > 0.8f && u > 0.1f && u < 0.9f) k = 0.97f;  // pillow
    r = g = b = k;
  } else if (m == "wood") {
    float ring = 0.5f + 0.5f * std::sin((v * 40 + Noise(u, v, 4, 19) * 8));
    r = 0.75f + ring * 0.2f, g = 0.6f + ring * 0.18f, b = 0.45f + ring * 0.12f;
  } else if (m == "metal") {
    // Squeezing u leaves 3.2 noise cells across against 64 upwards, which stretches the noise into
    // streaks along u.
    float streak = Noise(u * 0.05f, v, 64, 23);
    float k = 0.7f + streak * 0.2f + (Rand(x, y, 29) - 0.5f) * 0.06f;
    r = g = b = k;
  } else if (m == "figure") {
    // The noise passes 0.5 along winding curves; keeping only values within 0.03 of it draws them
    // as thin veins.
    float vein = std::fabs(Noise(u, v, 8, 31) - 0.5f);
    float k = 0.75f + (n - 0.5f) * 0.25f;
    r = k, g = k * 0.92f, b = k * 0.9f;
    if (vein < 0.03f) r *= 0.5f, g *= 0.4f, b *= 0.45f;
  } else if (m == "glow") {
    r = g = b = 1;
  }
}

}  // namespace

Image8 MaterialImage(std::string_view material, int size) {
  Image8 img = Blank(size);
  bool known = std::find(std::begin(kMaterials), std::end(kMaterials), material) != std::end(kMaterials);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples pixel centres, so u and v never reach 0 or 1 and the floor's tile index stays
      // within 0..3.
      float u = (x + 0.5f) / size, v = (y + 0.5f) / size, r, g, b;
      Material(known ? material : "plain", u, v, x, y, r, g, b);
      Put(img, x, y, r, g, b);
    }
  return img;
}

Image8 SpriteImage(std::string_view s, int size) {
  Image8 img = Blank(size);
  const float px = 1.0f / size;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Centred coordinates, -1 .. 1, y up.
      float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      // The picture is 2 units wide in these coordinates, so one pixel measures 2 * px, the width
      // handed to Cover.
      float cx = u * 2 - 1, cy = v * 2 - 1;
      float r = 1, g = 1, b = 1, a = 0;
      if (s == "crosshair") {
        // The smaller of two distances is the union of the shapes, here an upright and a level
        // bar.
        float d = std::min(RoundedBox(cx, cy, 0, 0, 0.12f, 0.9f, 0.1f),
                           RoundedBox(cx, cy, 0, 0, 0.9f, 0.12f, 0.1f));
        a = Cover(d, 2 * px);
      } else if (s == "lock") {
        float body = RoundedBox(cx, cy, 0, -0.3f, 0.6f, 0.45f, 0.12f);
        float shackle = std::fabs(std::sqrt(cx * cx + (cy - 0.2f) * (cy - 0.2f)) - 0.38f) - 0.1f;
        // Removes the ring below 0.1 by forcing its distance to 1. The body's top is at 0.15, so
        // the cut ends are hidden behind it.
        if (cy < 0.2f) shackle = std::max(shackle, cy < 0.1f ? 1.0f : shackle);
        float hole = std::sqrt(cx * cx + (cy + 0.25f) * (cy + 0.25f)) - 0.1f;
        // Multiplying by the hole's inverse coverage cuts the keyhole out of the body before the
        // shackle is joined on.
        a = std::max(Cover(body, 2 * px) * (1 - Cover(hole, 2 * px)), Cover(shackle, 2 * px));
      } else if (s == "tick") {
        float d = std::min(SegmentDistance(cx, cy, -0.6f, 0.0f, -0.15f, -0.5f),
                           SegmentDistance(cx, cy, -0.15f, -0.5f, 0.65f, 0.55f));
        a = Cover(d - 0.13f, 2 * px);
      } else if (s == "hand") {
        // A palm with four fingers and a thumb.
        float palm = RoundedBox(cx, cy, 0.05f, -0.35f, 0.42f, 0.38f, 0.2f);
        float d = palm;
        // Each row holds x and two lengths whose sum is the tip's height, 0.55 for the first
        // finger. The strokes start at -0.1, inside the palm, so no gap shows.
        const float fingers[4][3] = {
            {-0.27f, 0.25f, 0.3f}, {-0.03f, 0.32f, 0.38f}, {0.21f, 0.3f, 0.35f}, {0.43f, 0.2f, 0.25f}};
        for (auto& f : fingers)
          d = std::min(d, SegmentDistance(cx, cy, f[0], -0.1f, f[0], f[1] + f[2]) - 0.1f);
        d = std::min(d, SegmentDistance(cx, cy, -0.35f, -0.35f, -0.72f, 0.05f) - 0.11f);
        a = Cover(d, 2 * px);
      } else if (s == "blood") {
        // A red vignette thickening towards the edges, with blotches.
        float edge = std::max(std::fabs(cx), std::fabs(cy));
        float blot = Noise(u, v, 6, 41) * 0.6f + Noise(u, v, 14, 43) * 0.4f;
        // With blot at 0.5 the red begins at edge 0.55 and is nearly full at the border; blotches
        // shift alpha by up to 0.45 either way.
        a = Clamp01((edge - 0.55f) * 2.2f + (blot - 0.5f) * 0.9f);
        r = 0.7f + blot * 0.3f, g = 0.02f, b = 0.02f;
      } else if (s.size() == 6 && s.substr(0, 5) == "level" && s[5] >= '1' && s[5] <= '4') {
        // A level's card: a dim corridor in perspective, tinted per level.
        int n = s[5] - '0';
        float depth = std::max(std::fabs(cx), std::fabs(cy));
        float k = 0.35f + 0.5f * (1 - depth);
        float lines = std::fabs(std::fabs(cx) - std::fabs(cy)) < 0.02f ? 0.15f : 0.0f;
        if (depth > 0.93f) k = 0.9f;  // the card's frame
        const float tint[4][3] = {
            {0.9f, 0.85f, 0.7f}, {0.7f, 0.85f, 0.9f}, {0.9f, 0.7f, 0.7f}, {0.75f, 0.9f, 0.75f}};
        r = k * tint[n - 1][0] + lines, g = k * tint[n - 1][1] + lines, b = k * tint[n - 1][2] + lines;
        r += (Rand(x, y, 50 + n) - 0.5f) * 0.05f;
        a = 1;
      } else if (s == "levels_background" || s == "menu_background") {
        bool menu = s == "menu_background";
        float k = 0.05f + 0.2f * v + (Noise(u, v, 8, menu ? 61 : 67) - 0.5f) * 0.06f;
        // A subtle diagonal pattern.
        float stripe = std::sin((u + v) * 80) > 0.95f ? 0.03f : 0.0f;
        r = k * (menu ? 1.2f : 0.8f) + stripe, g = k * 0.8f + stripe, b = k * (menu ? 0.8f : 1.2f) + stripe;
        a = 1;
      } else {
        // An unknown name gives an opaque white square.
        a = 1;
      }
      Put(img, x, y, r, g, b, a);
    }
  return img;
}

}  // namespace morva::gl
