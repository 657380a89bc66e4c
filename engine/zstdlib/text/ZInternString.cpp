/*
 * Stores interned texts as blocks cut from one fixed heap and counts the handles that refer to
 * them. Intern searches the text's hash chain and takes a block from the free list only on a miss,
 * so the entry it returns may still have a count of zero. A handle then adds its reference; the
 * one that drops the last reference unlinks the entry and passes it to FreeEntry, which merges the
 * block with free neighbours. Unlinking must come first, because chain links and free-list links
 * occupy the same bytes of a block.
 */
#include "engine/zstdlib/text/ZInternString.h"

#include <cstring>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"

namespace vq {

namespace {

constexpr std::uint32_t kFreeBit = 0x80000000u;

ZInternLink* NextOf(ZInternLink* l) { return reinterpret_cast<ZInternLink*>(reinterpret_cast<char*>(l) + l->next); }
ZInternLink* PrevOf(ZInternLink* l) { return reinterpret_cast<ZInternLink*>(reinterpret_cast<char*>(l) + l->prev); }
std::int32_t Distance(const ZInternLink* from, const ZInternLink* to) {
  return static_cast<std::int32_t>(reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from));
}
void SetNext(ZInternLink* l, ZInternLink* n) { l->next = Distance(l, n); }
void SetPrev(ZInternLink* l, ZInternLink* p) { l->prev = Distance(l, p); }

// A distance of zero leads back to the node itself, so an empty list is a head that is its own
// neighbour and walks end at the head, not at null.
void InitHead(ZInternLink* head) { head->next = head->prev = 0; }

// The old neighbour is read before any link changes. In an empty list it is `at` itself, and the
// same four stores still close the ring.
void LinkAfter(ZInternLink* at, ZInternLink* node) {
  ZInternLink* next = NextOf(at);
  SetNext(node, next);
  SetPrev(node, at);
  SetPrev(next, node);
  SetNext(at, node);
}

void LinkBefore(ZInternLink* at, ZInternLink* node) { LinkAfter(PrevOf(at), node); }

void Unlink(ZInternLink* node) {
  ZInternLink* next = NextOf(node);
  ZInternLink* prev = PrevOf(node);
  SetNext(prev, next);
  SetPrev(next, prev);
  node->next = node->prev = 0;
}

}  // namespace

void ZInternStringEntry::AddRef() {
  VQ_ASSERT_MSG((header & kFreeBit) == 0, "reference to a free block");
  // One more reference at 0x7FFF would carry into bit 31, the bit that marks a free block.
  VQ_ASSERT_MSG(RefCount() < 0x7FFF, "interned string reference count overflow");
  header += 0x10000;
}

bool ZInternStringEntry::Release() {
  VQ_ASSERT_MSG(RefCount() != 0, "interned string released more often than referenced");
  header -= 0x10000;
  return RefCount() == 0;
}

void ZInternStringEntry::Unlink() { ::vq::Unlink(&links); }

int ZInternStringEntry::CompareText(const ZInternStringEntry* entry, const char* text) {
  if (!entry) return text ? -1 : 0;
  if (!text) return 1;
  const int c = std::strcmp(entry->text, text);
  return (c > 0) - (c < 0);
}

ZInternStringTable::ZInternStringTable() {
  // This also writes the leading guard word, whose last byte 0 tells FreeEntry that no free block
  // lies before the first one.
  std::memset(m_heap, 0, sizeof(m_heap));
  SetWord(4 + kHeapSize, 0x7FFF0000u);  // reads as a used block: nothing merges past the end
  InitHead(&m_freeHead);
  for (auto& b : m_buckets) InitHead(&b);
  WriteFree(4, kHeapSize);
  LinkBefore(&m_freeHead, reinterpret_cast<ZInternLink*>(m_heap + 4 + 4));
}

ZInternStringTable::~ZInternStringTable() {
  for (std::uint32_t b = kBuckets; b-- > 0;) {
    ZInternLink* head = &m_buckets[b];
    // Entries are freed whatever their reference count; unlinking each one moves the head on,
    // which ends the loop.
    while (NextOf(head) != head) {
      ZInternLink* l = NextOf(head);
      auto* entry = reinterpret_cast<ZInternStringEntry*>(reinterpret_cast<char*>(l) - 4);
      entry->Unlink();
      FreeEntry(entry);
    }
  }
}

namespace {

// The program's table: created on first use (static initialisers intern names), destroyed at
// exit. Handles in static objects may outlive it; they then let go of their entry without
// touching the freed heap.
struct ProgramTable {
  ZInternStringTable* table = nullptr;
  bool gone = false;
  ~ProgramTable() {
    delete table;
    table = nullptr;
    gone = true;
  }
};
ProgramTable s_program;

}  // namespace

ZInternStringTable& ZInternStringTable::Get() {
  VQ_ASSERT_MSG(!s_program.gone, "interned-string table used after program exit began");
  if (!s_program.table) s_program.table = new ZInternStringTable();
  return *s_program.table;
}

std::uint32_t ZInternStringTable::Word(std::uint32_t at) const {
  std::uint32_t v;
  std::memcpy(&v, m_heap + at, 4);
  return v;
}

void ZInternStringTable::SetWord(std::uint32_t at, std::uint32_t value) { std::memcpy(m_heap + at, &value, 4); }

std::uint32_t ZInternStringTable::OffsetOf(const void* p) const {
  return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - m_heap);
}

// Writes only the header and the footer. The links between them stay untouched, so a listed block
// can shrink or grow without leaving its place in the free list.
void ZInternStringTable::WriteFree(std::uint32_t at, std::uint32_t size) {
  SetWord(at, size | kFreeBit);
  const std::uint32_t foot = at + size - 4;
  m_heap[foot] = static_cast<std::uint8_t>(size);
  m_heap[foot + 1] = static_cast<std::uint8_t>(size >> 8);
  m_heap[foot + 2] = static_cast<std::uint8_t>(size >> 16);
  m_heap[foot + 3] = 1;
}

// Each step shifts the hash by three bits and twelve are kept, so only the last four bytes of a
// text choose its bucket. For "abc": 97, then 97*8+98 = 874, then 874*8+99 = 7091, which masks to
// 2995.
std::uint32_t ZInternStringTable::BucketOf(const char* text) {
  std::uint16_t h = 0;
  for (const char* p = text; *p; ++p) h = static_cast<std::uint16_t>(h * 8 + static_cast<std::int8_t>(*p));
  return h & 0xFFF;
}

ZInternStringEntry* ZInternStringTable::Intern(const char* text) {
  if (!text) return nullptr;
  ZInternLink* head = &m_buckets[BucketOf(text)];
  for (ZInternLink* l = NextOf(head); l != head; l = NextOf(l)) {
    auto* entry = reinterpret_cast<ZInternStringEntry*>(reinterpret_cast<char*>(l) - 4);
    if (std::strcmp(entry->text, text) == 0) return entry;
  }

  const std::size_t len = std::strlen(text);
  if (len + 16 > kMaxBlock + 3) {
    Log("interned strings: a text of %zu bytes does not fit an entry\n", len);
    return nullptr;
  }
  // Twelve bytes of header and links, the text and its NUL, rounded up to 4: length 3 needs 16
  // bytes, length 4 needs 20.
  const std::uint32_t need = static_cast<std::uint32_t>((len + 16) & ~std::size_t{3});

  for (ZInternLink* l = NextOf(&m_freeHead); l != &m_freeHead; l = NextOf(l)) {
    const std::uint32_t at = OffsetOf(l) - 4;
    const std::uint32_t size = Word(at) & ~kFreeBit;
    if (size < need) continue;
    std::uint32_t entryAt;
    std::uint32_t entrySize;
    // First fit. In a new heap "abc" leaves 65536-16 = 65520 bytes free and gets the last 16; a
    // remainder under 16 bytes could not hold a free block, so the entry takes it too.
    if (size - need >= kMinBlock) {
      // Carve the entry from the end; the free block keeps its front part and its place.
      WriteFree(at, size - need);
      entryAt = at + size - need;
      entrySize = need;
    } else {
      if (size > kMaxBlock) continue;  // the whole block would not fit the size field
      ::vq::Unlink(l);
      entryAt = at;
      entrySize = size;
    }
    auto* entry = reinterpret_cast<ZInternStringEntry*>(m_heap + entryAt);
    entry->header = entrySize;
    std::memcpy(entry->text, text, len + 1);
    // A block taken whole still ends in its footer's 1, which would make FreeEntry treat this
    // entry as free when the block after it is released.
    m_heap[entryAt + entrySize - 1] = 0;
    LinkAfter(head, &entry->links);
    return entry;
  }
  Log("interned strings: no room for '%.64s' (%u bytes) in the 64 KB table\n", text, need);
  return nullptr;
}

void ZInternStringTable::FreeEntry(ZInternStringEntry* entry) {
  std::uint32_t at = OffsetOf(entry);
  VQ_ASSERT_MSG(at >= 4 && at < 4 + kHeapSize, "entry of another table");
  std::uint32_t size = entry->Size();

  const std::uint32_t next = at + size;
  const std::uint32_t nextHeader = Word(next);
  // After the last block this reads the trailing guard, whose free bit is clear.
  if (nextHeader & kFreeBit) {
    ::vq::Unlink(reinterpret_cast<ZInternLink*>(m_heap + next + 4));
    size += nextHeader & ~kFreeBit;
  }

  if (m_heap[at - 1] == 1) {
    const std::uint32_t prevSize = m_heap[at - 4] | (m_heap[at - 3] << 8) | (m_heap[at - 2] << 16);
    const std::uint32_t prev = at - prevSize;
    VQ_ASSERT_MSG(Word(prev) & kFreeBit, "heap damaged: block before is not free");
    // The block before is already listed, so it just grows: 32 bytes before, 16 freed and 48 after
    // become one block of 96.
    WriteFree(prev, prevSize + size);
  } else {
    WriteFree(at, size);
    LinkBefore(&m_freeHead, reinterpret_cast<ZInternLink*>(m_heap + at + 4));
  }
}

std::size_t ZInternStringTable::FreeBlockCount() const {
  std::size_t n = 0;
  const ZInternLink* head = &m_freeHead;
  for (const ZInternLink* l = NextOf(const_cast<ZInternLink*>(head)); l != head;
       l = NextOf(const_cast<ZInternLink*>(l)))
    ++n;
  return n;
}

void ZInternString::Release() {
  if (!m_entry) return;
  if (s_program.gone) {
    m_entry = nullptr;
    return;
  }
  if (m_entry->Release()) {
    m_entry->Unlink();
    ZInternStringTable::Get().FreeEntry(m_entry);
  }
  m_entry = nullptr;
}

void ZInternString::Assign(const char* text) {
  // Intern first: assigning a handle its own text must not free the entry in between.
  ZInternStringTable& table = ZInternStringTable::Get();
  ZInternStringEntry* entry = table.Intern(text);
  if (!entry && m_entry && text) {
    // A full table may have room once the old entry goes, unless the text lives in it.
    const char* begin = reinterpret_cast<const char*>(m_entry);
    // Text inside the old entry would be lost with it, so there is no second try and the handle
    // ends up empty.
    if (text < begin || text >= begin + m_entry->Size()) {
      Release();
      entry = table.Intern(text);
    }
  }
  // Referenced before the old entry is released: when both are the same entry, the count goes from
  // 1 to 2 and back, never to 0.
  if (entry) entry->AddRef();
  Release();
  m_entry = entry;
}

void ZInternString::AssignFrom(const ZInternString& other) {
  if (m_entry == other.m_entry) return;
  if (other.m_entry) other.m_entry->AddRef();
  Release();
  m_entry = other.m_entry;
}

}  // namespace vq
