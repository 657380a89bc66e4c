/*
 * Serialises collision data into the little-endian layouts that ZCollisionWintel loads. Room
 * volumes pass through an octree builder as world boxes tagged with their index, and those tags
 * are then rewritten as the byte offsets of records placed behind the tree. Strip index lists are
 * cut into short runs handed to a visitor, and the finished entries are appended as a table. No
 * state is kept between calls, so the caller owns the buffers and the order: mesh octree records
 * go into the payload before the strip table that closes it.
 */
#include "engine/collision/ZCollisionPayloadWriter.h"

#include <algorithm>
#include <bit>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/system/modules/ZPrimCollision.h"

namespace vq {

namespace {

void PutVec(std::uint8_t* p, const ZVec3& v) {
  StoreLE32(p, std::bit_cast<std::uint32_t>(v.x));
  StoreLE32(p + 4, std::bit_cast<std::uint32_t>(v.y));
  StoreLE32(p + 8, std::bit_cast<std::uint32_t>(v.z));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

// The byte offsets must match ReadRoomVolume field for field; the caller provides room for all 84
// bytes at p.
void ZCollisionPayloadWriter::WriteRoomVolume(std::uint8_t* p, const ZRoomVolume& v) {
  StoreLE32(p, v.axisAligned ? 1u : 0u);
  PutVec(p + 4, v.rotation.row0);
  PutVec(p + 16, v.rotation.row1);
  PutVec(p + 28, v.rotation.row2);
  PutVec(p + 40, v.centre);
  PutVec(p + 52, v.shapeReference);
  PutVec(p + 64, v.halfExtents);
  StoreLE32(p + 76, v.room);
  StoreLE32(p + 80, v.shape);
}

ZVec3 ZCollisionPayloadWriter::WorldHalfExtents(const ZRoomVolume& v) {
  if (v.axisAligned) return v.halfExtents;
  ZVec3 h;
  ZMat3::RotateExtents(h, v.rotation, v.halfExtents);
  return h;
}

bool ZCollisionPayloadWriter::BuildRoomTree(const std::vector<ZRoomVolume>& volumes, std::vector<std::uint8_t>& out,
                                            std::string* error) {
  ZOctreeBuilder builder;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const ZVec3 h = WorldHalfExtents(volumes[i]);
    ZVec3 lo, hi;
    ZVec3::Sub(lo, volumes[i].centre, h);
    ZVec3::Add(hi, volumes[i].centre, h);
    builder.Add(lo, hi, std::uint32_t(i));
  }
  if (!builder.Build(out, error)) return false;
  // The items name records by their offset in the block: the records follow the items.
  const std::uint32_t itemOffset = LoadLE32(out.data());
  const std::uint32_t recordsAt = std::uint32_t(out.size());
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    std::uint8_t* item = out.data() + itemOffset + i * ZOctreeCompiled::kItemSize;
    // An item still holds the volume index passed to Add, and the tree may have reordered items,
    // so the stored index is read rather than i. With records at 400, index 2 becomes 400 + 2 × 84
    // = 568.
    StoreLE32(item, recordsAt + LoadLE32(item) * ZCollisionWintel::kRoomRecordSize);
  }
  // Growing the block can move it, which is why the loop below takes out.data() afresh.
  out.resize(recordsAt + volumes.size() * ZCollisionWintel::kRoomRecordSize);
  for (std::size_t i = 0; i < volumes.size(); ++i)
    WriteRoomVolume(out.data() + recordsAt + i * ZCollisionWintel::kRoomRecordSize, volumes[i]);
  return true;
}

std::uint32_t ZCollisionPayloadWriter::AppendMeshOctreeRecord(std::vector<std::uint8_t>& payload,
                                                              const std::vector<std::uint8_t>& block) {
  const std::uint32_t at = std::uint32_t(payload.size());
  // The size counts the record's header as well as the block, as AttachMeshOctree expects.
  PutU32(payload, ZCollisionWintel::kMeshRecordHeader + std::uint32_t(block.size()));
  payload.insert(payload.end(), ZCollisionWintel::kMeshRecordHeader - 4, 0);  // reserved and unread words
  payload.insert(payload.end(), block.begin(), block.end());
  // GetMeshOctree subtracts 1 and looks for the record's start + 4: a record at 256 is named 261
  // and found under 260. It rejects even names, so records have to start at even offsets.
  return at + 4 + 1;
}

bool ZCollisionPayloadWriter::ForEachStripRun(const std::uint8_t* list, std::uint32_t words,
                                              const std::uint8_t* vertices, std::uint32_t vertexCount,
                                              std::uint32_t prim, const StripRunVisitor& f, std::string* error) {
  constexpr std::uint32_t kRun = ZCollisionWintel::kMaxRunVertices;
  constexpr std::uint32_t kMaxFirstIndex = 0x7FFF;
  const auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (words == 0) return true;
  const std::uint32_t strips = LoadLE16(list);
  std::uint32_t at = 1;
  for (std::uint32_t s = 0; s < strips; ++s) {
    if (at >= words) return fail("strip " + std::to_string(s) + " runs past the index list");
    const std::uint32_t count = LoadLE16(list + 2 * at);
    const std::uint32_t first = at + 1;
    if (count > words - first) return fail("strip " + std::to_string(s) + " runs past the index list");
    // Stepping by two less than a run repeats the last two vertices. With runs of 17, a strip of
    // 20 gives vertices 0 to 16 and 15 to 19, or 15 + 3 = 18 triangles. The condition guarantees
    // each run at least three vertices.
    for (std::uint32_t k = 0; k + 2 < count; k += kRun - 2) {
      if (first + k > kMaxFirstIndex)
        return fail("strip " + std::to_string(s) + " lies past index " + std::to_string(kMaxFirstIndex) +
                    " of the index list, beyond what a strip entry can name");
      const std::uint32_t n = std::min(kRun, count - k);
      ZVec3 lo{0, 0, 0}, hi{0, 0, 0};
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = LoadLE16(list + 2 * (first + k + i));
        if (v >= vertexCount)
          return fail("strip " + std::to_string(s) + " names vertex " + std::to_string(v) + " of " +
                      std::to_string(vertexCount));
        const std::uint8_t* p = vertices + std::size_t(v) * collisionprim::kVertexSize;
        const ZVec3 pos{LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8)};
        if (i == 0) lo = hi = pos;
        ZVec3::Min(lo, pos);
        ZVec3::Max(hi, pos);
      }
      // For the list's first strip (first = 2), the run at k = 15 with 5 vertices packs as 17 <<
      // 16 | 5 plus the flip bit: 0x80110005.
      const ZStripEntry entry{((first + k) << 16) | n | ((k & 1) ? 0x80000000u : 0u), prim};
      f(entry, lo, hi);
    }
    at = first + count;
  }
  return true;
}

void ZCollisionPayloadWriter::AppendStripTable(std::vector<std::uint8_t>& payload,
                                               const std::vector<ZStripEntry>& entries) {
  // This word takes the place of a next record's size.
  PutU32(payload, 0xFFFFFFFFu);
  for (const ZStripEntry& e : entries) {
    PutU32(payload, e.word0);
    PutU32(payload, e.word1);
  }
}

}  // namespace vq
