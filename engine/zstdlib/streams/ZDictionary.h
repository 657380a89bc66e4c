// `ZDictionary`: the save-game channel's string dictionary. It numbers names in order of first
// use (byte-exact, case-sensitive) over interned strings, holding one reference per stored
// name. Lookups go through an open-addressing hash table of ids (linear probing, at most half
// full, each slot keeping its name's hash so that only a likely match is compared).
#pragma once

#include <cstddef>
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
  struct Slot {
    std::uint32_t hash;
    std::int32_t id;       // -1: empty
    std::uint32_t length;  // of the text
    const char* text;      // the interned text, referenced through m_byId
  };
  static std::uint32_t HashOf(const char* name, std::size_t length);
  void Grow();

  std::vector<ZInternString> m_byId;  // holds the one reference per name
  std::vector<Slot> m_slots;          // power-of-two size, or empty
};

}  // namespace vq
