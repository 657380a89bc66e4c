// Test support: an editor spline's point block ("WPT1") as scene data holds it, written field
// by field, little-endian. Every test that hands a spline its points builds them here, so a
// change to the block is made once.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::test {

// A control point: its position, its name and the two words carried along unread.
struct SplinePointSpec {
  ZVec3 position;
  std::string name;
  std::uint32_t a = 0, b = 0;
};

inline void SplinePutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

inline void SplinePutVec3(std::vector<std::uint8_t>& out, const ZVec3& v) {
  for (float f : {v.x, v.y, v.z}) SplinePutU32(out, std::bit_cast<std::uint32_t>(f));
}

// The tag, the point count, the kind, each point (position, its two words, a name word left
// 0), the names, each ending in a zero byte, then the tangents as given. A test that wants a
// damaged block passes another tag or tangents that do not fit the kind.
inline std::vector<std::uint8_t> EditorSplineBlock(std::uint32_t kind, const std::vector<SplinePointSpec>& points,
                                                   const std::vector<ZVec3>& tangents = {},
                                                   std::uint32_t tag = ZEditorSpline::kPointTag) {
  std::vector<std::uint8_t> out;
  SplinePutU32(out, tag);
  SplinePutU32(out, std::uint32_t(points.size()));
  SplinePutU32(out, kind);
  for (const SplinePointSpec& p : points) {
    SplinePutVec3(out, p.position);
    SplinePutU32(out, p.a);
    SplinePutU32(out, p.b);
    SplinePutU32(out, 0);
  }
  for (const SplinePointSpec& p : points) {
    out.insert(out.end(), p.name.begin(), p.name.end());
    out.push_back(0);
  }
  for (const ZVec3& t : tangents) SplinePutVec3(out, t);
  return out;
}

// A curve through the points (kind 1), named p0, p1, ...
inline std::vector<std::uint8_t> EditorSplineBlockThrough(const std::vector<ZVec3>& points) {
  std::vector<SplinePointSpec> named;
  for (std::size_t i = 0; i < points.size(); ++i) named.push_back({points[i], "p" + std::to_string(i)});
  return EditorSplineBlock(kSplineThroughPoints, named);
}

}  // namespace vq::test
