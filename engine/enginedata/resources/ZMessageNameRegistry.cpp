/*
 * Hands out 16-bit ids for message names and gives the names back for ids. Register folds a name
 * to lower case, asks the optional fixed lookup, then the hash, and takes a free slot only when
 * neither knows the name. The name array answers id to name and the hash name to id, so Reset must
 * empty both together.
 */
#include "engine/enginedata/resources/ZMessageNameRegistry.h"

#include <string>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

ZMessageNameRegistry::~ZMessageNameRegistry() {
  if (m_pHash) ZDelete(m_pHash);
}

bool ZMessageNameRegistry::IsFree(int id) const {
  const char* text = m_names[id].Text();
  return !text || !*text;
}

std::uint16_t ZMessageNameRegistry::Register(const char* name, int index) {
  if (!name) return 0;
  if (!m_pHash) m_pHash = ZNEW ZPStrHash<unsigned int>(1024);
  std::string lower(name);
  for (char& c : lower) c = FoldCase(c);
  if (m_fixedLookup) {
    if (const std::uint16_t id = m_fixedLookup(lower.c_str(), m_fixedUser)) return id;
  }
  if (const auto* found = m_pHash->Find(lower.c_str())) return static_cast<std::uint16_t>(found->value);
  // Automatic ids continue from the last automatic one: with m_lastId 4 and id 5 taken explicitly,
  // the scan settles on 6 and m_lastId becomes 6. An explicit index leaves m_lastId as it is.
  if (index == 0) {
    if (m_lastId >= kMaxId) {
      Log("Message registry: more than %d message names (\"%s\")", kMaxId, name);
      return 0;
    }
    // An id a caller took explicitly is stepped over.
    index = m_lastId + 1;
    while (index <= kMaxId && !IsFree(index)) ++index;
    if (index > kMaxId) {
      Log("Message registry: more than %d message names (\"%s\")", kMaxId, name);
      return 0;
    }
    m_lastId = index;
  } else if (index < 0 || index > kMaxId || !IsFree(index)) {
    Log("Message registry: id %d for \"%s\" is out of range or taken", index, name);
    return 0;
  }
  m_names[index].Assign(lower.c_str());
  if (m_names[index].IsEmpty()) {
    Log("Message registry: the name \"%.64s\" cannot be stored", name);
    return 0;
  }
  // The key is the stored entry's text, because the local string ends with this call.
  m_pHash->Insert(m_names[index].Text(), static_cast<unsigned int>(index));
  return static_cast<std::uint16_t>(index);
}

const char* ZMessageNameRegistry::GetName(int id) const {
  if (id == 0) return nullptr;
  if (id < 0 || id > kMaxId) return "";
  return m_names[id].Text();
}

void ZMessageNameRegistry::Reset() {
  if (m_pHash) {
    ZDelete(m_pHash);
    m_pHash = nullptr;
  }
  const ZInternString empty("");
  for (int i = kMaxId; i >= 0; --i) m_names[i] = empty;
  m_lastId = 0;
  ZMessageIdList::GetList().ResetAll();
}

}  // namespace vq
