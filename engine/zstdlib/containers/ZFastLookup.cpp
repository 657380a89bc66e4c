/*
 * Keeps a case-blind map from names to pointers as a tree of hash buckets. Each public call
 * lower-cases the name, hashes it and lets FindEntry walk the bucket; Add and Remove then use the
 * node and predecessor it reports to relink the chain. A bucket in the tree is never empty, and
 * Add and Clear rely on this. Entries belong to the lookup, while the values are plain pointers
 * that it never frees.
 */
#include "engine/zstdlib/containers/ZFastLookup.h"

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
  // Start of the name; Add allocates the entry with room for the whole text and its terminator.
  char name[1];
};

ZFastLookup::Entry* ZFastLookup::FirstEntry(const ZValTree::Node* node) {
  return reinterpret_cast<ZFastLookup::Entry*>(node->value);
}

namespace {
// Lower-cases a name into a stack buffer, or a heap block for long names.
class LowerName {
 public:
  explicit LowerName(const char* name) : m_length(static_cast<std::uint32_t>(std::strlen(name))) {
    // The strict test leaves room for the terminator: 255 characters fit the local buffer, 256 go
    // to the heap.
    m_text = m_length < sizeof(m_local) ? m_local
                                        : static_cast<char*>(DebugNew(m_length + 1, __FILE__, __LINE__));
    for (std::uint32_t i = 0; i < m_length; ++i) {
      char c = name[i];
      // One unsigned comparison covers both ends of A-Z, since characters below 'A' wrap to large
      // values. 'C' gives 2 and becomes 'c'; '[' gives 26 and stays.
      m_text[i] = char(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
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

// For "abcde" this is 5 + 0x64636261 + 0x65 = 0x646362CB. Addition ignores word order, so
// "abcdefgh" and "efghabcd" share a bucket, and entries must still be compared by text.
std::uint32_t ZFastLookup::Hash(const char* name, std::uint32_t length) {
  std::uint32_t h = length;
  std::uint32_t words = length / 4;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::uint32_t w;
    std::memcpy(&w, name + 4 * i, 4);  // names are unaligned; the engine is little-endian
    h += w;
  }
  for (std::uint32_t i = words * 4; i < length; ++i) {
    h += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
  }
  return h;
}

ZFastLookup::Entry* ZFastLookup::FindEntry(const char* lower, std::uint32_t length,
                                           std::uint32_t hash, ZValTree::Node** node,
                                           Entry** prev) const {
  *node = m_tree.FindNode(static_cast<std::int32_t>(hash));
  *prev = nullptr;
  if (!*node) return nullptr;
  // `prev` trails by one entry, so after a miss it is the bucket's last entry, ready for Add to
  // append to.
  for (Entry* e = FirstEntry(*node); e; *prev = e, e = e->next) {
    if (e->length == length && std::memcmp(e->name, lower, length) == 0) return e;
  }
  return nullptr;
}

void ZFastLookup::Add(const char* name, void* value) {
  VQ_ASSERT_MSG(!m_namesBorrowed, "Add on a lookup with borrowed names");
  LowerName lower(name);
  std::uint32_t hash = Hash(lower.Text(), lower.Length());
  ZValTree::Node* node = nullptr;
  Entry* last = nullptr;
  Entry* entry = FindEntry(lower.Text(), lower.Length(), hash, &node, &last);
  // Set for a replacement too, and reset only by Clear; removing the last name leaves it true.
  m_used = true;
  if (entry) {
    entry->value = value;
    return;
  }
  entry = static_cast<Entry*>(
      DebugNew(offsetof(Entry, name) + lower.Length() + 1, __FILE__, __LINE__));
  entry->next = nullptr;
  entry->value = value;
  entry->length = lower.Length();
  std::memcpy(entry->name, lower.Text(), lower.Length() + 1);
  // With no empty buckets, a null `last` after a miss means that the hash has no tree node yet.
  if (last) {
    last->next = entry;  // the search ran to the bucket's end
  } else {
    m_tree.Add(static_cast<std::int32_t>(hash), reinterpret_cast<std::uintptr_t>(entry));
  }
}

void* ZFastLookup::Find(const char* name) const {
  LowerName lower(name);
  ZValTree::Node* node;
  Entry* prev;
  Entry* e = FindEntry(lower.Text(), lower.Length(), Hash(lower.Text(), lower.Length()), &node, &prev);
  return e ? e->value : nullptr;
}

bool ZFastLookup::Remove(const char* name) {
  LowerName lower(name);
  std::uint32_t hash = Hash(lower.Text(), lower.Length());
  ZValTree::Node* node = nullptr;
  Entry* prev = nullptr;
  Entry* e = FindEntry(lower.Text(), lower.Length(), hash, &node, &prev);
  if (!e) return false;
  if (prev) {
    prev->next = e->next;
  } else if (e->next) {
    // The first entry goes but others remain, so the node must point at the second one before the
    // first is freed.
    node->value = reinterpret_cast<std::uintptr_t>(e->next);
  } else {
    m_tree.RemoveNode(node);  // the bucket is empty
  }
  SysFree(e);
  return true;
}

void ZFastLookup::FreeBucket(Entry* first) {
  for (Entry* e = first; e;) {
    // The link is read before the free, since it lies in the freed block.
    Entry* next = e->next;
    SysFree(e);
    e = next;
  }
}

void ZFastLookup::Clear() {
  while (ZValTree::Node* root = m_tree.Root()) {
    // The node holds the only link to its chain, so the first entry is fetched before the node is
    // removed.
    Entry* first = FirstEntry(root);
    VQ_ASSERT_MSG(first != nullptr, "lookup tree node without a bucket");
    FreeBucket(first);
    m_tree.RemoveNode(root);
  }
  m_used = false;
  m_namesBorrowed = false;
}

}  // namespace vq
