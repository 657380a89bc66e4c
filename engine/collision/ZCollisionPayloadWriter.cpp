#include "engine/collision/ZCollisionPayloadWriter.h"

#include <bit>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"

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
    StoreLE32(item, recordsAt + LoadLE32(item) * ZCollisionWintel::kRoomRecordSize);
  }
  out.resize(recordsAt + volumes.size() * ZCollisionWintel::kRoomRecordSize);
  for (std::size_t i = 0; i < volumes.size(); ++i)
    WriteRoomVolume(out.data() + recordsAt + i * ZCollisionWintel::kRoomRecordSize, volumes[i]);
  return true;
}

std::uint32_t ZCollisionPayloadWriter::AppendMeshOctreeRecord(std::vector<std::uint8_t>& payload,
                                                              const std::vector<std::uint8_t>& block) {
  const std::uint32_t at = std::uint32_t(payload.size());
  PutU32(payload, ZCollisionWintel::kMeshRecordHeader + std::uint32_t(block.size()));
  payload.insert(payload.end(), ZCollisionWintel::kMeshRecordHeader - 4, 0);  // reserved and unread words
  payload.insert(payload.end(), block.begin(), block.end());
  return at + 4 + 1;
}

void ZCollisionPayloadWriter::AppendStripTable(std::vector<std::uint8_t>& payload,
                                               const std::vector<ZStripEntry>& entries) {
  PutU32(payload, 0xFFFFFFFFu);
  for (const ZStripEntry& e : entries) {
    PutU32(payload, e.word0);
    PutU32(payload, e.word1);
  }
}

}  // namespace vq
