// ZRenderResourcesD3D: the render module's data resources, held in memory. A scene package
// carries them in the resource directory of its prim data (see ZPrimData.h); each is a block
// of bytes under a resource id that the scene's events look up through
// ZRenderResourceTable::GetResource (post-filter parameter sets, the palette bank, the box
// table, post-filter animations and their key arrays, set lists). The table keeps its own
// copy of every block; what a block holds is for its reader to check. Meshes have no texture
// or vertex animation here, and frames set on records are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/system/modules/ZRenderResourceTable.h"

namespace vq {

class ZRenderResourcesD3D final : public ZRenderResourceTable {
 public:
  enum class AddResult { kAdded, kIdZero, kDuplicate };
  // Copies the block under `id`; id 0 and an id already held are refused.
  AddResult Add(std::uint32_t id, const std::uint8_t* data, std::size_t size);
  void Clear() { m_Resources.clear(); }
  std::size_t Count() const { return m_Resources.size(); }

  bool GetTextureAnimFrameCount(std::uint32_t, std::int32_t&) override { return false; }
  void SetTextureAnimFrame(std::uint32_t, float) override {}
  bool GetVertexAnimInfo(std::uint32_t, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
  void SetVertexAnimFrame(std::uint32_t, float) override {}
  const std::uint8_t* GetResource(std::uint32_t id, std::size_t& size) override;

 private:
  std::map<std::uint32_t, std::vector<std::uint8_t>> m_Resources;
};

}  // namespace vq
