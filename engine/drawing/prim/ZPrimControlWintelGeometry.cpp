// The geometry queries of legacy meshes (triangles, strip positions, colours, positions, triangle
// counts), vertex animation values and turned bounds. Legacy meshes come from the scene's prim
// data, so every strip, index and count is checked against the blocks it reaches: a strip that
// runs past its data ends the walk, an index past the vertex count skips its triangle.
#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"

namespace vq {

using namespace primdata;

namespace prim_geometry {

constexpr int kMaxTriangleChain = 4096;

bool IsLegacy(std::uint16_t type) {
  return type == kTypeLegacyMesh || type == kTypeLegacySkinned || type == kTypeLegacyMeshExtra;
}

std::uint32_t VertexStride(std::uint16_t type) {
  return type == kTypeLegacySkinned ? legacy::kSkinnedVertexSize : legacy::kVertexSize;
}

// A legacy mesh's vertices as far as its vertex block holds them.
struct LegacyVertices {
  ZPrimView block;
  std::uint32_t stride = 0;
  std::uint32_t perFrame = 0;  // the vertex count the indices address
  std::uint32_t held = 0;      // vertices of every frame that lie inside the block

  bool Position(std::uint32_t index, float out[3]) const {
    if (index >= held) return false;
    block.Vec3(index * stride, out);
    return true;
  }
};

LegacyVertices VerticesOf(const ZPrimControlWintel& prims, const ZPrimView& v) {
  LegacyVertices lv;
  lv.block = prims.View(v.U32(legacy::kVertices));
  lv.stride = VertexStride(v.Type());
  const std::uint64_t all = std::uint64_t(v.U16(legacy::kVertexCount)) * std::max<std::uint32_t>(1, v.U32(legacy::kFrameCount));
  lv.held = std::uint32_t(std::min<std::uint64_t>(all, lv.block.size / lv.stride));
  lv.perFrame = std::min<std::uint32_t>(v.U16(legacy::kVertexCount), lv.held);
  return lv;
}

// The strips of a legacy mesh's index data: u16 strip count, then per strip a u16 length and
// that many u16 indices, all within the index count and the block.
class StripReader {
 public:
  StripReader(const ZPrimControlWintel& prims, const ZPrimView& v) : m_Data(prims.View(v.U32(legacy::kIndices))) {
    m_Words = std::min<std::uint32_t>(v.U32(legacy::kIndexCount), m_Data.size / 2);
    m_Strips = m_Words ? m_Data.U16(0) : 0;
  }
  bool HasData() const { return bool(m_Data); }
  // The next strip (its first word and length); false at the end or where it runs past.
  bool Next(std::uint32_t& first, std::uint32_t& length) {
    if (m_Done >= m_Strips || m_At >= m_Words) return false;
    length = m_Data.U16(2 * m_At);
    first = m_At + 1;
    if (length > m_Words - first) return false;
    m_At = first + length;
    ++m_Done;
    return true;
  }
  std::uint16_t Index(std::uint32_t word) const { return m_Data.U16(2 * word); }

 private:
  ZPrimView m_Data;
  std::uint32_t m_Words = 0, m_Strips = 0, m_At = 1, m_Done = 0;
};

// Writes one triangle into the sink; false when the sink is full.
bool Emit(IPrimTriangleSink& sink, const LegacyVertices& lv, std::uint32_t a, std::uint32_t b, std::uint32_t c, int& taken) {
  if (a == b || b == c || a == c) return true;
  float corners[9];
  if (a >= lv.perFrame || b >= lv.perFrame || c >= lv.perFrame) return true;
  lv.Position(a, corners), lv.Position(b, corners + 3), lv.Position(c, corners + 6);
  float* slot = sink.AllocateTriangle();
  if (!slot) return false;
  std::memcpy(slot, corners, sizeof corners);
  ++taken;
  return true;
}

}  // namespace prim_geometry

using namespace prim_geometry;

int ZPrimControlWintel::CollectLegacyTriangles(IPrimTriangleSink& sink, PrimRef h) const {
  const ZPrimView v = View(h);
  if (v.Type() != kTypeLegacyMesh && v.Type() != kTypeLegacySkinned) return 0;
  if (!v.Has(0, v.Type() == kTypeLegacySkinned ? legacy::kSkinnedRecordSize : legacy::kRecordSize)) return 0;
  const LegacyVertices lv = VerticesOf(*this, v);
  int taken = 0;
  StripReader strips(*this, v);
  if (!strips.HasData()) {
    for (std::uint32_t t = 0; t + 3 <= lv.perFrame; t += 3)
      if (!Emit(sink, lv, t, t + 1, t + 2, taken)) break;
    return taken;
  }
  std::uint32_t first, length;
  while (strips.Next(first, length)) {
    for (std::uint32_t k = 0; k + 2 < length; ++k) {
      const std::uint32_t a = strips.Index(first + k), b = strips.Index(first + k + 1), c = strips.Index(first + k + 2);
      // Every second triangle of a strip is wound the other way round.
      if (!((k & 1) ? Emit(sink, lv, a, c, b, taken) : Emit(sink, lv, a, b, c, taken))) return taken;
    }
  }
  return taken;
}

int ZPrimControlWintel::CollectChainTriangles(IPrimTriangleSink& sink, PrimRef h) const {
  int taken = 0, steps = 0;
  for (PrimRef at = h; at && steps < kMaxTriangleChain; ++steps) {
    const ZPrimView v = View(at);
    if (!v) break;
    taken += CollectLegacyTriangles(sink, at);
    if (v.Type() == kTypeModel) break;
    at = v.U32(kNext);
  }
  return taken;
}

int ZPrimControlWintel::GetIndexedPositions(PrimRef h, float* xyz, int capacity) const {
  const ZPrimView v = View(h);
  if (!IsLegacy(v.Type()) || capacity <= 0) return 0;
  const LegacyVertices lv = VerticesOf(*this, v);
  StripReader strips(*this, v);
  std::uint32_t first, length;
  if (!strips.Next(first, length)) return 0;
  int n = 0;
  for (std::uint32_t k = 0; k < length && n < capacity; ++k) {
    const std::uint32_t index = strips.Index(first + k);
    if (index >= lv.perFrame || !lv.Position(index, xyz + 3 * n)) return n;
    ++n;
  }
  return n;
}

int ZPrimControlWintel::GetLegacyColours(PrimRef h, std::uint32_t* argb, int count) const {
  const ZPrimView v = View(h);
  if (count <= 0 || (v.Type() != kTypeLegacyMesh && v.Type() != kTypeLegacyMeshExtra)) return 0;
  const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(count), v.U16(legacy::kVertexCount));
  return int(GetLegacyVertexElements(h, 2, argb, n));
}

int ZPrimControlWintel::GetLegacyPositions(PrimRef h, float* xyz, int capacity) const {
  const ZPrimView v = View(h);
  if (!IsLegacy(v.Type()) || capacity <= 0) return 0;
  const LegacyVertices lv = VerticesOf(*this, v);
  const std::uint32_t n = std::min<std::uint32_t>(lv.held, std::uint32_t(capacity));
  for (std::uint32_t i = 0; i < n; ++i) lv.Position(i, xyz + 3 * i);
  return int(n);
}

bool ZPrimControlWintel::GetVertexAnimInfo(PrimRef h, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) const {
  const ZPrimView v = View(h);
  if (IsLegacy(v.Type()) && v.Has(0, legacy::kRecordSize)) {
    a = v.U32(legacy::kAnim0), b = v.U32(legacy::kAnim1), c = v.U32(legacy::kFrameCount);
    return true;
  }
  if (v.Type() != kTypeModel || !(v.U32(model::kFlags) & model::kFlagVertexAnim)) return false;
  for (std::uint32_t i = 0, n = v.U32(model::kSubPrimCount); i < n && i < 65536; ++i) {
    const ZPrimView sub = View(GetChainElement(h, i));
    if (sub.Type() != kTypeMesh || !sub.Has(0, mesh::kRecordSize)) continue;
    a = sub.U16(mesh::kAnim1), b = sub.U16(mesh::kAnim2), c = sub.U32(mesh::kAnimCount);
    return true;
  }
  return false;
}

std::uint32_t ZPrimControlWintel::GetLegacyTriangleCount(PrimRef h) const {
  const ZPrimView v = View(h);
  if (!IsLegacy(v.Type())) return 0;
  const std::uint32_t count = v.U16(legacy::kVertexCount);
  return count % 3 == 0 ? count / 3 : 0;
}

bool ZPrimControlWintel::SetLegacyTriangleCount(PrimRef h, std::uint32_t n) {
  ZPrimView v = View(h);
  if (!IsLegacy(v.Type()) || !v.Has(0, legacy::kRecordSize) || v.U32(legacy::kIndices) != 0) return false;
  // The count may only name vertices the vertex data holds, in every frame.
  const std::uint64_t vertices = 3ull * n;
  const std::uint64_t frames = std::max<std::uint32_t>(1, v.U32(legacy::kFrameCount));
  if (vertices > 0xFFFF || vertices * frames * VertexStride(v.Type()) > View(v.U32(legacy::kVertices)).size) return false;
  return v.SetU16(legacy::kVertexCount, std::uint16_t(vertices));
}

bool ZPrimControlWintel::GetTransformedBounds(PrimRef h, float centre[3], float half[3], const ZMat3& rotation,
                                              bool includeLights) const {
  float c[3], e[3];
  if (!GetBounds(h, c, e, includeLights)) return false;
  ZVec3 turned, extents;
  ZMat3::RotateVec(turned, ZVec3{c[0], c[1], c[2]}, rotation);
  ZMat3::RotateExtents(extents, rotation, ZVec3{e[0], e[1], e[2]});
  centre[0] = turned.x, centre[1] = turned.y, centre[2] = turned.z;
  half[0] = extents.x, half[1] = extents.y, half[2] = extents.z;
  return true;
}

}  // namespace vq
