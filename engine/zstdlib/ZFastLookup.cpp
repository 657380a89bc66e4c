/*
 * Maps names to caller-supplied pointers, ignoring the case of ASCII letters. Each call
 * lower-cases the name, hashes it and looks the hash up in a value tree, whose node holds the
 * address of a bucket; names with the same hash share that bucket's list. Add, Find and Remove all
 * go through FindEntry. Entries and buckets are owned here, while the stored pointers are returned
 * as given and not freed with their entries.
 */
#include "engine/zstdlib/ZFastLookup.h"

#include <cstddef>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

// An entry and its name copy are one block; entries of a bucket form a list in insertion order.
struct ZFastLookup::Entry {
  Entry* next;
  void* value;
  std::uint32_t length;
  // The block is allocated long enough for the whole name and its terminator, so the text runs on
  // past this one element.
  char name[1];
};

// A bucket in the tree holds at least one entry: Add fills a new one at once and Remove frees it
// with its last entry.
struct ZFastLookup::Bucket {
  Entry* head;
  Entry* tail;
};

namespace {
// Lower-cases a name into a stack buffer, or a heap block for long names.
class LowerName {
 public:
  explicit LowerName(const char* name) : m_length(static_cast<std::uint32_t>(std::strlen(name))) {
    // Up to 255 characters fit the local buffer with their terminator; from 256 on the text goes
    // to the heap. The name must not be null.
    m_text = m_length < sizeof(m_local) ? m_local
                                        : static_cast<char*>(DebugNew(m_length + 1, __FILE__, __LINE__));
    for (std::uint32_t i = 0; i < m_length; ++i) {
      char c = name[i];
      m_text[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    m_text[m_length] = 0;
  }
  ~LowerName() {
    if (m_text != m_local) SysFree(m_text);
  }
  const char* Text() const { return m_text; }
  std::uint32_t Length() const { return m_length; }

 private:
  char m_local[256];
  char* m_text;
  std::uint32_t m_length;
};
}  // namespace

ZFastLookup::ZFastLookup(std::uint32_t elementsPerBlock) : m_tree(elementsPerBlock) {}

ZFastLookup::~ZFastLookup() { Clear(); }

// Adds the length, the whole 4-byte words and the leftover bytes, wrapping on overflow. "abcde"
// gives 5 + 0x64636261 + 0x65 = 0x646362CB. Swapping whole words does not change the sum, so
// "abcdefgh" and "efghabcd" collide and the text must still be compared.
std::uint32_t ZFastLookup::Hash(const char* name, std::uint32_t length) {
  std::uint32_t h = length;
  std::uint32_t words = length / 4;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::uint32_t w;
    std::memcpy(&w, name + 4 * i, 4);  // names are unaligned; the engine is little-endian
    h += w;
  }
  for (std::uint32_t i = words * 4; i < length; ++i) {
    // The explicit sign extension gives bytes from 0x80 up the same hash whether plain char is
    // signed or not.
    h += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
  }
  return h;
}

ZFastLookup::Entry* ZFastLookup::FindEntry(const char* lower, std::uint32_t length,
                                           std::uint32_t hash, Bucket** bucketOut,
                                           Entry** prevOut) const {
  ZValTree::Node* node = m_tree.FindNode(static_cast<std::int32_t>(hash));
  Bucket* bucket = node ? reinterpret_cast<Bucket*>(node->value) : nullptr;
  // Set even when the name is not found, so Add can append to a bucket that other names already
  // use.
  if (bucketOut) *bucketOut = bucket;
  if (!bucket) return nullptr;
  Entry* prev = nullptr;
  for (Entry* e = bucket->head; e; prev = e, e = e->next) {
    if (e->length == length && std::memcmp(e->name, lower, length) == 0) {
      // Written only on a hit; null then means the entry is the list's head.
      if (prevOut) *prevOut = prev;
      return e;
    }
  }
  return nullptr;
}

void ZFastLookup::Add(const char* name, void* value) {
  VQ_ASSERT_MSG(!m_namesBorrowed, "Add on a lookup with borrowed names");
  LowerName lower(name);
  std::uint32_t hash = Hash(lower.Text(), lower.Length());
  Bucket* bucket = nullptr;
  Entry* entry = FindEntry(lower.Text(), lower.Length(), hash, &bucket, nullptr);
  m_used = true;
  // A known name, in whatever case, keeps its entry and place in the list and only changes its
  // value.
  if (entry) {
    entry->value = value;
    return;
  }
  if (!bucket) {
    bucket = static_cast<Bucket*>(DebugNew(sizeof(Bucket), __FILE__, __LINE__));
    bucket->head = bucket->tail = nullptr;
    m_tree.Add(static_cast<std::int32_t>(hash), reinterpret_cast<std::uintptr_t>(bucket));
  }
  entry = static_cast<Entry*>(
      DebugNew(offsetof(Entry, name) + lower.Length() + 1, __FILE__, __LINE__));
  entry->next = nullptr;
  entry->value = value;
  entry->length = lower.Length();
  std::memcpy(entry->name, lower.Text(), lower.Length() + 1);
  if (bucket->tail) {
    bucket->tail->next = entry;
  } else {
    bucket->head = entry;
  }
  bucket->tail = entry;
}

void* ZFastLookup::Find(const char* name) const {
  LowerName lower(name);
  Entry* e = FindEntry(lower.Text(), lower.Length(), Hash(lower.Text(), lower.Length()), nullptr,
                       nullptr);
  return e ? e->value : nullptr;
}

bool ZFastLookup::Remove(const char* name) {
  LowerName lower(name);
  std::uint32_t hash = Hash(lower.Text(), lower.Length());
  Bucket* bucket = nullptr;
  Entry* prev = nullptr;
  Entry* e = FindEntry(lower.Text(), lower.Length(), hash, &bucket, &prev);
  if (!e) return false;
  if (prev) {
    prev->next = e->next;
  } else {
    bucket->head = e->next;
  }
  // With a single entry prev is null, so head and tail both end up null.
  if (bucket->tail == e) bucket->tail = prev;
  SysFree(e);
  // The tree node has to go with its bucket, or the next lookup of this hash would follow a freed
  // pointer.
  if (!bucket->head) {
    SysFree(bucket);
    m_tree.RemoveKey(static_cast<std::int32_t>(hash));
  }
  return true;
}

void ZFastLookup::FreeBucket(Bucket* bucket) {
  for (Entry* e = bucket->head; e;) {
    // Read before the entry is freed, since the link lies inside the freed block.
    Entry* next = e->next;
    SysFree(e);
    e = next;
  }
  SysFree(bucket);
}

void ZFastLookup::Clear() {
  // Takes the root until the tree is empty. The bucket is freed before its node, which holds the
  // address it is reached by.
  while (ZValTree::Node* root = m_tree.Root()) {
    auto* bucket = reinterpret_cast<Bucket*>(root->value);
    VQ_ASSERT_MSG(bucket != nullptr, "lookup tree node without a bucket");
    FreeBucket(bucket);
    m_tree.RemoveNode(root);
  }
  m_used = false;
  m_namesBorrowed = false;
}

}  // namespace vq
