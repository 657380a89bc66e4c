// What scene events ask of the renderer's resource table about a render mesh's animation
// data: the frame count of its animated texture and the layout of its vertex-animation keys,
// and the frame a record is drawn with. The renderer installs its table with
// SetRenderResourceTable while it runs; without one, no mesh has animation data (the queries
// answer false) and frames set are dropped.
// Meshes are the records' render mesh words; records are named by their geom handles.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderResourceTable {
 public:
  virtual ~ZRenderResourceTable() = default;
  // The number of frames of the mesh's animated texture; false when it has none.
  virtual bool GetTextureAnimFrameCount(std::uint32_t mesh, std::int32_t& count) = 0;
  virtual void SetTextureAnimFrame(std::uint32_t record, float frame) = 0;
  // The first frame, frames per key and key count of the mesh's vertex animation; false when
  // it has none.
  virtual bool GetVertexAnimInfo(std::uint32_t mesh, std::int32_t& firstFrame, std::int32_t& framesPerKey,
                                 std::int32_t& keyCount) = 0;
  virtual void SetVertexAnimFrame(std::uint32_t record, float frame) = 0;
};

// Installs (null removes) the table; returns the previous one.
ZRenderResourceTable* SetRenderResourceTable(ZRenderResourceTable* table);
// The installed table, or the empty stand-in.
ZRenderResourceTable& GetRenderResourceTable();

}  // namespace vq
