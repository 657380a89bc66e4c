// Random boxes and segments for the spatial index tests: the awkward kinds mixed in with plain
// ones (points, boxes on cell borders, boxes bigger than the world, boxes outside it, vertical
// and zero-length segments, segments that graze faces).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq::test {

struct Box3 {
  ZVec3 min, max;
};

class ShapeSource {
 public:
  // world: half extent of the populated region around centre; cell: a grid cell size in world
  // units, so that some coordinates fall exactly on cell borders (and one float step off them).
  ShapeSource(std::uint32_t seed, ZVec3 centre, float world, float cell)
      : m_rng(seed), m_centre(centre), m_world(world), m_cell(cell) {}

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_rng); }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

  // A coordinate on axis a (0 x, 1 y, 2 z) near the populated region.
  float Coord(int a) {
    const float c = a == 0 ? m_centre.x : a == 1 ? m_centre.y : m_centre.z;
    switch (Pick(6)) {
      case 0: {  // on a border of a cell of some level, or one float step beside it
        const float size = m_cell * float(1 << Pick(12));
        float v = c + std::round(Uniform(-m_world, m_world) / size) * size;
        const int side = Pick(3);
        if (side == 1) v = std::nextafter(v, -INFINITY);
        if (side == 2) v = std::nextafter(v, INFINITY);
        return v;
      }
      case 1:
        return c + Uniform(-4.0f, 4.0f) * m_world;  // outside
      default:
        return c + Uniform(-m_world, m_world);
    }
  }

  Box3 NextBox() {
    Box3 b;
    const int kind = Pick(10);
    float* lo[3] = {&b.min.x, &b.min.y, &b.min.z};
    float* hi[3] = {&b.max.x, &b.max.y, &b.max.z};
    for (int a = 0; a < 3; ++a) {
      const float p = Coord(a);
      float half;
      if (kind == 0) {
        half = 0.0f;  // a point
      } else if (kind == 1) {
        half = Uniform(2.0f, 20.0f) * m_world;  // bigger than the world
      } else if (kind == 2) {
        half = Uniform(0.0f, 0.3f) * m_world;
      } else {
        half = Uniform(0.0f, 8.0f) * m_cell;
      }
      *lo[a] = p - half;
      *hi[a] = p + half;
      if (kind == 3 && Pick(2)) *hi[a] = *lo[a];  // flat on this axis
    }
    return b;
  }

  // A box moved from b: a small step (mostly), a jump, a resize, or out of the world.
  Box3 Moved(const Box3& b) {
    switch (Pick(8)) {
      case 0:
        return NextBox();
      case 1: {  // grows or shrinks about its centre, which stays put
        const float f = Pick(2) ? Uniform(1.0f, 12.0f) : Uniform(0.0f, 1.0f);
        const ZVec3 c{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
        const ZVec3 h{(b.max.x - b.min.x) / 2 * f + m_cell, (b.max.y - b.min.y) / 2 * f, (b.max.z - b.min.z) / 2 * f};
        return {{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y + h.y, c.z + h.z}};
      }
      case 2: {
        Box3 r = b;
        const float d = (Pick(2) ? 1.0f : -1.0f) * Uniform(3.0f, 10.0f) * m_world;
        r.min.x += d;
        r.max.x += d;
        return r;
      }
      default: {
        const ZVec3 d{Uniform(-1.0f, 1.0f) * m_cell, Uniform(-1.0f, 1.0f) * m_cell, Uniform(-1.0f, 1.0f) * m_cell};
        return {{b.min.x + d.x, b.min.y + d.y, b.min.z + d.z}, {b.max.x + d.x, b.max.y + d.y, b.max.z + d.z}};
      }
    }
  }

  // A segment as start and delta: random, axis-parallel, vertical, zero, tiny, or running along
  // a box face so that it grazes it.
  void NextSegment(ZVec3& start, ZVec3& delta, const Box3* near) {
    start = {Coord(0), Coord(1), Coord(2)};
    const float len = Pick(2) ? Uniform(0.0f, 0.2f) * m_world : Uniform(0.0f, 3.0f) * m_world;
    switch (Pick(8)) {
      case 0:
        delta = {0.0f, 0.0f, 0.0f};
        break;
      case 1:
        delta = {0.0f, Pick(2) ? len : -len, 0.0f};  // vertical
        break;
      case 2:
        delta = {Pick(2) ? len : -len, 0.0f, 0.0f};
        break;
      case 3:
        delta = {1e-30f, 0.0f, -1e-30f};  // too small for a finite reciprocal
        break;
      case 4:
        if (near) {  // along the box's min-x face
          start = {near->min.x, near->min.y - len / 2, Coord(2)};
          delta = {0.0f, len, Uniform(-1.0f, 1.0f) * len};
          break;
        }
        [[fallthrough]];
      default:
        delta = {Uniform(-1.0f, 1.0f) * len, Uniform(-0.2f, 0.2f) * len, Uniform(-1.0f, 1.0f) * len};
        break;
    }
  }

 private:
  std::mt19937 m_rng;
  ZVec3 m_centre;
  float m_world;
  float m_cell;
};

// Boxes (a..b) and segments (start a, delta b) with a coordinate that is not finite; the
// infinite box would cover every item if it were taken as it stands.
struct NonFiniteCase {
  const char* name;
  ZVec3 a, b;
};
inline std::vector<NonFiniteCase> NonFiniteQueries() {
  return {
      {"NaN in a", {NAN, 0, 0}, {50, 2, 2}},
      {"NaN in b", {-1, -1, -1}, {50, NAN, 2}},
      {"infinite box", {-INFINITY, -INFINITY, -INFINITY}, {INFINITY, INFINITY, INFINITY}},
      {"infinite b", {-1, -1, -1}, {INFINITY, 2, 2}},
  };
}

}  // namespace vq::test
