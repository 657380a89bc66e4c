// Map from case-blind names to pointers. Names are lower-cased (A-Z only) and copied; a
// cheap additive hash (length + the little-endian 32-bit words + the remaining bytes as
// signed values) picks a bucket through a ZValTree, and the bucket's entries are told apart
// by length and bytes. A tree node's value is the bucket itself: its first entry, the others
// chained behind it in the order added.
#pragma once

#include <cstdint>

#include "engine/zstdlib/containers/ZValTree.h"

namespace vq {

class ZFastLookup {
 public:
  explicit ZFastLookup(std::uint32_t elementsPerBlock = 32);
  ~ZFastLookup();
  ZFastLookup(const ZFastLookup&) = delete;
  ZFastLookup& operator=(const ZFastLookup&) = delete;

  // Adds or replaces the value of a name.
  void Add(const char* name, void* value);
  // The value of a name, or null.
  void* Find(const char* name) const;
  // True when the name was present.
  bool Remove(const char* name);
  void Clear();

  static std::uint32_t Hash(const char* lowerName, std::uint32_t length);
  bool Used() const { return m_used; }
  std::uint32_t BucketCount() const { return m_tree.Count(); }

 private:
  struct Entry;
  // The entry of a name, or null; `node` gets the bucket's tree node (null when the hash has
  // none) and `prev` the entry before the result, or the bucket's last entry on a miss.
  Entry* FindEntry(const char* lower, std::uint32_t length, std::uint32_t hash,
                   ZValTree::Node** node, Entry** prev) const;
  static Entry* FirstEntry(const ZValTree::Node* node);
  static void FreeBucket(Entry* first);

  ZValTree m_tree;       // hash -> first Entry* of the bucket
  bool m_namesBorrowed = false;
  bool m_used = false;
};

}  // namespace vq
