// ZCollisionPayloadWriter: writes the collision payloads a scene package carries, in the
// layouts ZCollisionWintel.h gives: a room tree block ("rmc", "rmi") from room volumes, and the
// "oct" payload's tail (mesh octree records, the end word, the strip table). The compiler of
// `vqtool scene build` and the tests use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/collision/ZCollisionWintel.h"

namespace vq {

class ZCollisionPayloadWriter {
 public:
  // The room tree block over the volumes' world boxes, the records behind its items. False,
  // with the reason, when the compiled tree cannot hold them.
  static bool BuildRoomTree(const std::vector<ZRoomVolume>& volumes, std::vector<std::uint8_t>& out,
                            std::string* error);
  // The 84-byte record of one volume at p.
  static void WriteRoomVolume(std::uint8_t* p, const ZRoomVolume& v);
  // The half extents of a volume's world box.
  static ZVec3 WorldHalfExtents(const ZRoomVolume& v);

  // Appends one mesh octree record holding `block` to the payload; the odd value a mesh prim
  // names it by.
  static std::uint32_t AppendMeshOctreeRecord(std::vector<std::uint8_t>& payload,
                                              const std::vector<std::uint8_t>& block);
  // Appends the end word of the records and the strip table.
  static void AppendStripTable(std::vector<std::uint8_t>& payload, const std::vector<ZStripEntry>& entries);
};

}  // namespace vq
