/*
 * Ties the life of a render object to its instances: each one counts itself in on construction and
 * out on destruction.
 */
#include "engine/drawing/material/ZRenderObject.h"

#include <atomic>

#include "common/basic/ZAssert.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"

namespace vq {

namespace {
// Relaxed order is enough, since only the number itself must be unique, not the visibility of
// other writes.
std::atomic<std::uint32_t> g_NextInstanceSerial{0};
}  // namespace

ZRenderObjectInstance::ZRenderObjectInstance(ZRenderObject& object, std::uint32_t owner)
    : m_pObject(&object),
      m_lOwner(owner),
      m_lSerial(g_NextInstanceSerial.fetch_add(1, std::memory_order_relaxed)),
      m_lRank(object.m_pMaterial ? object.m_pMaterial->GetRank() : 0) {
  // The count has 16 bits; one more than 0xFFFF would wrap to 0.
  VQ_ASSERT_MSG(object.m_nRefs < 0xFFFF, "too many instances of one render object");
  ++object.m_nRefs;
}

ZRenderObjectInstance::~ZRenderObjectInstance() {
  ZRenderObject* object = m_pObject;
  VQ_ASSERT_MSG(object->m_nRefs != 0, "a render object instance of an unreferenced render object");
  // The object may be gone after this, so nothing may touch it later.
  if (--object->m_nRefs == 0 && (object->m_nFlags & ZRenderObject::kReleaseWhenUnreferenced)) delete object;
}

}  // namespace vq
