/*
 * Compares binder names and fills and runs the lists, whose order is the order of application.
 */
#include "engine/drawing/material/ZRenderBinder.h"

#include <cstring>

namespace vq {

// A null on either side matches nothing, not even another null.
bool ZRenderBinder::HasName(const char* name) const {
  return m_pName && name && std::strcmp(m_pName, name) == 0;
}

void ZRenderBinderList::Assign(std::vector<std::unique_ptr<ZRenderBinder>> binders) {
  m_Binders.clear();
  std::size_t count = 0;
  for (const auto& binder : binders) count += binder ? 1 : 0;
  m_Binders.reserve(count);
  for (auto& binder : binders)
    if (binder) m_Binders.push_back(std::move(binder));
}

void ZRenderBinderList::ApplyAll(ZMaterialDrawContext& context) {
  for (const auto& binder : m_Binders) binder->Apply(context);
}

}  // namespace vq
