/*
 * Links each message id object into one intrusive list as it is constructed, then walks that list
 * to fill in the ids from a registry or zero them.
 */
#include "engine/zstdlib/text/ZMessageId.h"

#include "common/basic/ZAssert.h"

namespace vq {

ZMessageId::ZMessageId(const char* name) : m_pName(name), m_nId(0) {
  ZMessageIdList::GetList().Append(this);
}

ZMessageIdList& ZMessageIdList::GetList() {
  // Built on the first call, so objects constructed during static initialisation in other source
  // files find a ready list.
  static ZMessageIdList s_list;
  return s_list;
}

void ZMessageIdList::Append(ZMessageId* id) {
  id->m_pNext = nullptr;
  if (m_pTail) {
    m_pTail->m_pNext = id;
  } else {
    m_pHead = id;
  }
  m_pTail = id;
}

void ZMessageIdList::ResolveAll(IMessageRegistry* registry) {
  VQ_ASSERT(registry != nullptr);
  for (ZMessageId* p = m_pHead; p; p = p->m_pNext) {
    const std::uint32_t id = static_cast<std::uint32_t>(registry->RegisterMessage(p->m_pName, 0, 0, 0)) & 0xFFFF;
    VQ_ASSERT_MSG(id != 0, "message name not resolved");
    p->m_nId = id;
  }
}

void ZMessageIdList::ResetAll() {
  for (ZMessageId* p = m_pHead; p; p = p->m_pNext) p->m_nId = 0;
}

}  // namespace vq
