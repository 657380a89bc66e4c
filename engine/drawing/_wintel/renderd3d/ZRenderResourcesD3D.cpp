/*
 * Keeps blocks of bytes in a map by id and hands out pointers into its own copies.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderResourcesD3D.h"

namespace vq {

ZRenderResourcesD3D::AddResult ZRenderResourcesD3D::Add(std::uint32_t id, const std::uint8_t* data,
                                                                std::size_t size) {
  if (id == 0) return AddResult::kIdZero;
  if (m_Resources.count(id)) return AddResult::kDuplicate;
  m_Resources.emplace(id, std::vector<std::uint8_t>(data, data + size));
  return AddResult::kAdded;
}

const std::uint8_t* ZRenderResourcesD3D::GetResource(std::uint32_t id, std::size_t& size) {
  const auto it = m_Resources.find(id);
  if (it == m_Resources.end()) {
    size = 0;
    return nullptr;
  }
  size = it->second.size();
  // An empty block still answers with an address: the resource exists.
  static const std::uint8_t kEmpty = 0;
  // Map nodes do not move and a held block is never replaced, so the address stays good until
  // Clear or destruction.
  return it->second.empty() ? &kEmpty : it->second.data();
}

}  // namespace vq
