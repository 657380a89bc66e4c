// `ZDictionary`: a sorted table over interned strings that numbers names in order of first
// use (the save-game channel's string dictionary). Lookups binary-search the text-ordered
// table (byte order, case-sensitive); new names are interned, appended to the id table and
// inserted at their place. The dictionary holds one reference per stored name.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/zstdlib/streams/ZFastDictionary.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ZDictionary : public IDictionary {
 public:
  static constexpr std::int32_t kFailed = -1;

  // The name's id (null is taken as ""); kFailed when a new name cannot be interned (the
  // interned-string heap is full), which the caller must treat as a failed write.
  std::int32_t GetId(const char* name) override;
  std::int32_t Count() const { return static_cast<std::int32_t>(m_byId.size()); }
  const char* Text(std::int32_t id) const;

  // Packed trie: 1 + the distinct prefixes of the names; a node whose prefix ends a name has
  // that name's id, others -2.
  void Pack(ZPackedDictionary& out) const;
  // M = count - 1, the texts in id order.
  void BuildTable(ZStringTable& out) const;

 private:
  struct Sorted {
    ZInternStringEntry* entry;  // referenced through m_byId
    std::int32_t id;
  };
  std::vector<ZInternString> m_byId;  // holds the one reference per name
  std::vector<Sorted> m_sorted;
};

}  // namespace vq
