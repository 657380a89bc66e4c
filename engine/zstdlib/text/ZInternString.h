// Interned strings: one shared, reference-counted copy of each text, so equal names share
// storage and compare by pointer.
//
// The table lives in one 64 KB heap with boundary tags and 4096 hash buckets and never grows.
// Heap layout: guard word 0 | blocks, 65,536 bytes in all | guard word 0x7FFF0000. Blocks are
// multiples of 4 bytes, at least 16.
//   free block: header = size | 0x80000000, links, ..., footer = 24-bit size + byte 1
//   entry:      header = size (bits 0-15) | refcount (bits 16-30), links, NUL-terminated
//               text; the block's last byte is 0
// So the byte before a block says whether the block before it is free (1) or used (0).
// Links are 32-bit offsets relative to the node, so the 12-byte entry header and the
// 16-byte minimum block keep their size on 64-bit hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ISerializerStream;

// A doubly linked list node (bucket chains and the free list); each word is the distance in
// bytes from this node to its neighbour.
struct ZInternLink {
  std::int32_t next;
  std::int32_t prev;
};

struct ZInternStringEntry {
  std::uint32_t header;  // size in bits 0-15, reference count in bits 16-30
  ZInternLink links;     // bucket chain
  char text[4];          // NUL-terminated, runs to the end of the block

  std::uint32_t Size() const { return header & 0xFFFF; }
  std::uint32_t RefCount() const { return (header >> 16) & 0x7FFF; }
  const char* Text() const { return text; }
  void AddRef();
  // True when the count reached 0.
  bool Release();
  // Takes the entry out of its bucket.
  void Unlink();
  // -1, 0, 1: a missing entry is less than any text and equal to a missing text; otherwise
  // byte order of the entry's text against `text`.
  static int CompareText(const ZInternStringEntry* entry, const char* text);
};

class ZInternStringTable {
 public:
  static constexpr std::uint32_t kHeapSize = 0x10000;
  static constexpr std::uint32_t kBuckets = 4096;
  static constexpr std::uint32_t kMinBlock = 16;
  static constexpr std::uint32_t kMaxBlock = 0xFFFC;  // must fit the 16-bit size field

  ZInternStringTable();
  ~ZInternStringTable();
  ZInternStringTable(const ZInternStringTable&) = delete;
  ZInternStringTable& operator=(const ZInternStringTable&) = delete;

  // The program's table, created on first use.
  static ZInternStringTable& Get();

  // The entry holding `text` (not referenced yet), or null for a null text, a text whose block
  // would not fit the 16-bit size, or when the heap has no free block large enough.
  ZInternStringEntry* Intern(const char* text);
  // Returns an unlinked entry's block to the heap, merging with free neighbours.
  void FreeEntry(ZInternStringEntry* entry);

  static std::uint32_t BucketOf(const char* text);

  // Heap walk for checks and tools: calls visit(offset, size, free) for every block in order.
  template <class F>
  void WalkHeap(F visit) const {
    std::uint32_t at = 4;
    while (at < 4 + kHeapSize) {
      const std::uint32_t h = Word(at);
      const bool free = (h & 0x80000000u) != 0;
      const std::uint32_t size = free ? (h & 0x00FFFFFFu) : (h & 0xFFFFu);
      visit(at - 4, size, free);
      if (size == 0) break;
      at += size;
    }
  }
  std::size_t FreeBlockCount() const;

 private:
  std::uint32_t Word(std::uint32_t at) const;
  void SetWord(std::uint32_t at, std::uint32_t value);
  void WriteFree(std::uint32_t at, std::uint32_t size);
  std::uint32_t OffsetOf(const void* p) const;

  alignas(16) std::uint8_t m_heap[4 + kHeapSize + 4];
  ZInternLink m_freeHead;
  ZInternLink m_buckets[kBuckets];
};

// A handle to an interned text: null (no string) or a referenced entry of the program's
// table. Copies share the entry.
class ZInternString {
 public:
  ZInternString() = default;
  explicit ZInternString(const char* text) { Assign(text); }
  ZInternString(const ZInternString& other) { AssignFrom(other); }
  ZInternString& operator=(const ZInternString& other) {
    AssignFrom(other);
    return *this;
  }
  ~ZInternString() { Release(); }

  // Releases the old entry, interns the text and references it. A text that cannot be
  // interned (table full, too long) leaves the handle empty.
  void Assign(const char* text);
  void Release();
  void AssignFrom(const ZInternString& other);

  const char* Text() const { return m_entry ? m_entry->Text() : nullptr; }
  ZInternStringEntry* Entry() const { return m_entry; }
  bool IsEmpty() const { return m_entry == nullptr; }
  bool operator==(const ZInternString& other) const { return m_entry == other.m_entry; }

  // A string field through the stream's string table (defined with the serializer).
  void SaveText(ISerializerStream* stream, std::int32_t key) const;
  void LoadText(ISerializerStream* stream, std::int32_t key);

 private:
  ZInternStringEntry* m_entry = nullptr;
};

}  // namespace vq
