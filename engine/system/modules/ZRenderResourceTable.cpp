/*
 * Holds one pointer to the installed table and falls back to a built-in empty one, so
 * GetRenderResourceTable has an object to return even with none installed.
 */
#include "engine/system/modules/ZRenderResourceTable.h"

namespace vq {

namespace render_resource_table {

// No renderer: no mesh has animation data.
class EmptyTable final : public ZRenderResourceTable {
 public:
  bool GetTextureAnimFrameCount(std::uint32_t, std::int32_t&) override { return false; }
  void SetTextureAnimFrame(std::uint32_t, float) override {}
  bool GetVertexAnimInfo(std::uint32_t, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
  void SetVertexAnimFrame(std::uint32_t, float) override {}
};

EmptyTable s_empty;
ZRenderResourceTable* s_installed = nullptr;

}  // namespace render_resource_table

ZRenderResourceTable* SetRenderResourceTable(ZRenderResourceTable* table) {
  // The pointer is not owned: the installer keeps the table alive and, before destroying it,
  // installs null or the previous table returned here.
  ZRenderResourceTable* previous = render_resource_table::s_installed;
  render_resource_table::s_installed = table;
  return previous;
}

ZRenderResourceTable& GetRenderResourceTable() {
  return render_resource_table::s_installed ? *render_resource_table::s_installed
                                            : render_resource_table::s_empty;
}

}  // namespace vq
