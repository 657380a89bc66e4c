// The gathered-triangle buffer: what ZCollisionQuery::Collect leaves in the caller's buffer and
// what ray casts, box tests and the character sweep read. Memory only, never stored; fields are
// read and written with memcpy, so blocks need no alignment.
//
// The buffer holds `blocks` blocks one after the other. A block is a 32-byte header followed by
// vertices of 12 bytes (three floats), all in the query box's frame (world position minus the
// box centre, turned into the box's axes):
//
//   header offset  size  meaning
//   0              4     u32 count: bit 31 set, a triangle list of (count & 0x7FFFFFFF)
//                        triangles, three vertices each; bit 31 clear, a triangle strip of
//                        count vertices (count - 2 triangles)
//   4              4     u32 0 (added to a contact's triangle index by the sweep)
//   8              4     u32 word 0 of the strip entry the block came from
//   12             4     u32 word 1 of that entry: the prim handle
//   16             8     the geom record (ZBaseGeom*) whose mesh the block came from
//   24             4     u32 segment bits: for a block gathered along segments
//                        (ZCollisionQuery::CollectAlong), bit i set when segment i's walk
//                        found the block's strip entry, so no other segment can hit it; 0, every
//                        segment may (blocks gathered over the whole box)
//   28             4     0
//
// The record pointer takes 8 bytes, so a block is at most 32 + 32 × 36 = 1184 bytes (a list of
// 32 triangles; a strip holds at most 18 vertices), and gathering adds no block once fewer than
// that many bytes remain. Strip triangle k is (v[k], v[k+1], v[k+2]) for even k and
// (v[k+2], v[k+1], v[k]) for odd k; list triangle k is (v[3k], v[3k+1], v[3k+2]).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

namespace gathered {

constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kCount = 0;
constexpr std::uint32_t kIndexBase = 4;
constexpr std::uint32_t kEntryWord0 = 8;
constexpr std::uint32_t kEntryPrim = 12;
constexpr std::uint32_t kRecord = 16;
constexpr std::uint32_t kSegments = 24;
constexpr std::uint32_t kVertexSize = 12;
constexpr std::uint32_t kListBit = 0x80000000u;
constexpr std::uint32_t kCountMask = 0x7FFFFFFFu;
constexpr std::uint32_t kMaxListTriangles = 32;
constexpr std::uint32_t kMaxStripVertices = 18;
// The largest block, and so the room that must remain before another block is begun.
constexpr std::uint32_t kMaxBlockSize = kHeaderSize + kMaxListTriangles * 3 * kVertexSize;
static_assert(kMaxBlockSize == 1184);
static_assert(sizeof(ZBaseGeom*) <= 8);

inline std::uint32_t ReadU32(const std::uint8_t* at) {
  std::uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
inline void WriteU32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); }

// The header of a block about to be filled (count 0 until it is finished).
inline void WriteHeader(std::uint8_t* block, std::uint32_t count, std::uint32_t entryWord0, std::uint32_t entryPrim,
                        ZBaseGeom* record) {
  std::memset(block, 0, kHeaderSize);
  WriteU32(block + kCount, count);
  WriteU32(block + kEntryWord0, entryWord0);
  WriteU32(block + kEntryPrim, entryPrim);
  std::memcpy(block + kRecord, &record, sizeof record);
}

inline void WriteVertex(std::uint8_t* at, const ZVec3& v) {
  const float f[3] = {v.x, v.y, v.z};
  std::memcpy(at, f, kVertexSize);
}

// One block of a gathered buffer, read in place.
class ZGatheredBlock {
 public:
  explicit ZGatheredBlock(const std::uint8_t* block) : m_p(block), m_count(ReadU32(block + kCount)) {}

  bool IsList() const { return (m_count & kListBit) != 0; }
  // Vertices held: 3 × triangles for a list, the strip's count for a strip.
  std::uint32_t VertexCount() const { return IsList() ? 3 * (m_count & kCountMask) : m_count; }
  std::uint32_t TriangleCount() const {
    const std::uint32_t n = m_count & kCountMask;
    return IsList() ? n : (n >= 2 ? n - 2 : 0);
  }
  std::uint32_t IndexBase() const { return ReadU32(m_p + kIndexBase); }
  std::uint32_t EntryWord0() const { return ReadU32(m_p + kEntryWord0); }
  std::uint32_t EntryPrim() const { return ReadU32(m_p + kEntryPrim); }
  ZBaseGeom* Record() const {
    ZBaseGeom* r;
    std::memcpy(&r, m_p + kRecord, sizeof r);
    return r;
  }
  // The segments that may hit the block (bit i for segment i); 0 for any.
  std::uint32_t Segments() const { return ReadU32(m_p + kSegments); }
  const std::uint8_t* Data() const { return m_p; }
  ZVec3 Vertex(std::uint32_t i) const {
    float f[3];
    std::memcpy(f, m_p + kHeaderSize + i * kVertexSize, kVertexSize);
    return {f[0], f[1], f[2]};
  }
  // Triangle k in tested order (strips alternate their winding as the file comment says).
  void Triangle(std::uint32_t k, ZVec3& a, ZVec3& b, ZVec3& c) const {
    if (IsList()) {
      a = Vertex(3 * k), b = Vertex(3 * k + 1), c = Vertex(3 * k + 2);
    } else if ((k & 1) == 0) {
      a = Vertex(k), b = Vertex(k + 1), c = Vertex(k + 2);
    } else {
      a = Vertex(k + 2), b = Vertex(k + 1), c = Vertex(k);
    }
  }
  // Triangle k of a strip in plain order (v[k], v[k+1], v[k+2]); lists as Triangle.
  void PlainTriangle(std::uint32_t k, ZVec3& a, ZVec3& b, ZVec3& c) const {
    if (IsList()) {
      Triangle(k, a, b, c);
    } else {
      a = Vertex(k), b = Vertex(k + 1), c = Vertex(k + 2);
    }
  }
  std::uint32_t Size() const { return kHeaderSize + VertexCount() * kVertexSize; }
  const std::uint8_t* Next() const { return m_p + Size(); }

 private:
  const std::uint8_t* m_p;
  std::uint32_t m_count;
};

// Every triangle of `blocks` blocks from `buffer`: f(block, a, b, c) in tested order (strips
// alternating) or, with `plain`, strips in plain order; stops when f returns false.
template <class F>
void ForEachTriangle(const std::uint8_t* buffer, std::int32_t blocks, bool plain, F&& f) {
  for (std::int32_t i = 0; i < blocks; ++i) {
    const ZGatheredBlock block(buffer);
    for (std::uint32_t k = 0, n = block.TriangleCount(); k < n; ++k) {
      ZVec3 a, b, c;
      if (plain) {
        block.PlainTriangle(k, a, b, c);
      } else {
        block.Triangle(k, a, b, c);
      }
      if (!f(block, a, b, c)) return;
    }
    buffer = block.Next();
  }
}

}  // namespace gathered
}  // namespace vq
