// What scene events ask of the renderer's resource table about a render mesh's animation
// data: the frame count of its animated texture and the layout of its vertex-animation keys,
// the frame a record is drawn with, and the renderer's data resources by id. The renderer
// installs its table with SetRenderResourceTable while it runs; without one, no mesh has
// animation data (the queries answer false), frames set are dropped and no resource exists.
// Meshes are the records' render mesh words; records are named by their geom handles.
#pragma once

#include <cstddef>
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
  // The bytes of resource `id` and their count; null (size 0) for an unknown id. The bytes
  // stay valid and unchanged while the scene that loaded them lives.
  virtual const std::uint8_t* GetResource(std::uint32_t id, std::size_t& size) {
    (void)id;
    size = 0;
    return nullptr;
  }
};

// Installs (null removes) the table; returns the previous one.
ZRenderResourceTable* SetRenderResourceTable(ZRenderResourceTable* table);
// The installed table, or the empty stand-in.
ZRenderResourceTable& GetRenderResourceTable();

}  // namespace vq
