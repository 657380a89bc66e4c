// ZCollisionPayloadWriter: writes the collision payloads a scene package carries, in the
// layouts ZCollisionWintel.h gives: a room tree block ("rmc", "rmi") from room volumes, and the
// "oct" payload's tail (mesh octree records, the end word, the strip table). The compiler of
// `vqtool scene build` and the tests use it.
#pragma once

#include <cstdint>
#include <functional>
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
  // The strip entries of a strip mesh (type 0) whose prim handle is `prim`: each strip of its
  // index list (`words` u16 words at `list`: the strip count, then per strip its vertex count
  // and vertex indices) cut into runs of at most kMaxRunVertices vertices that overlap by two,
  // so that every triangle of the strip lies in exactly one run; a run that starts an odd
  // number of vertices into its strip carries the flip bit, which keeps its winding. Strips of
  // fewer than three vertices have no triangle and give no run. f(entry, min, max) gets each
  // run with the box of its vertices' positions (`vertices`: vertexCount records of
  // collisionprim::kVertexSize bytes, position first). False, with the reason, when a strip
  // runs past the list, names a vertex past the records or starts a run beyond what the first
  // index's 15 bits hold.
  using StripRunVisitor = std::function<void(const ZStripEntry& entry, const ZVec3& min, const ZVec3& max)>;
  static bool ForEachStripRun(const std::uint8_t* list, std::uint32_t words, const std::uint8_t* vertices,
                              std::uint32_t vertexCount, std::uint32_t prim, const StripRunVisitor& f,
                              std::string* error);

  // Appends the end word of the records and the strip table.
  static void AppendStripTable(std::vector<std::uint8_t>& payload, const std::vector<ZStripEntry>& entries);
};

}  // namespace vq
