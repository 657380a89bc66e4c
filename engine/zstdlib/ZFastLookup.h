// Map from case-blind names to pointers. Names are lower-cased (A-Z only) and copied; a
// cheap additive hash (length + the little-endian 32-bit words + the remaining bytes as
// signed values) picks a bucket through a ZValTree, and the bucket's entries are told apart
// by length and bytes.
#pragma once

#include <cstdint>

#include "engine/zstdlib/ZValTree.h"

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
  struct Bucket;
  Entry* FindEntry(const char* lower, std::uint32_t length, std::uint32_t hash,
                   Bucket** bucketOut, Entry** prevOut) const;
  static void FreeBucket(Bucket* bucket);

  ZValTree m_tree;       // hash -> Bucket*
  bool m_namesBorrowed = false;
  bool m_used = false;
};

}  // namespace vq
