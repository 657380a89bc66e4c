// CHUNK tree: building, size computation, serialisation and in-place reading.
#include "engine/zstdlib/files/ZChunk.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"

namespace vq {

// Copies the bytes, so the caller's buffer is not needed afterwards. An empty block still gets a
// buffer of one byte, and memcpy is skipped for it. The caller links the block and raises
// m_blockCount.
static CHUNK_BLOCK* NewBlock(CHUNK* owner, const void* data, std::uint32_t size) {
  auto* block = static_cast<CHUNK_BLOCK*>(DebugNew(sizeof(CHUNK_BLOCK), __FILE__, __LINE__));
  block->owner = owner;
  block->prev = block->next = nullptr;
  block->size = size;
  block->data = static_cast<std::uint8_t*>(DebugNew(size ? size : 1, __FILE__, __LINE__));
  if (size) std::memcpy(block->data, data, size);
  return block;
}

// Leaves the neighbours' links alone, so RemoveBlock must read or repair them before calling this.
static void FreeBlock(CHUNK_BLOCK* block) {
  SysFree(block->data);
  SysFree(block);
}

CHUNK::CHUNK(std::uint32_t tag, CHUNK* parent, int position) : m_tag(tag) {
  if (parent) SetParent(parent, position);
}

// The block index and the built header are not taken over, so the copy needs its own ComputeSize
// before it can be written.
CHUNK::CHUNK(const CHUNK& source, CHUNK* parent) : m_tag(source.m_tag) {
  if (parent) SetParent(parent, -1);
  CopyFrom(source);
}

CHUNK::~CHUNK() {
  SysFree(m_header);
  DropIndex();
  while (m_firstChild) ZDelete(m_firstChild);  // each child unlinks itself
  RemoveBlock(-1);
  // Moves the parent's m_firstChild on, which is what lets the delete loop in the parent's
  // destructor end.
  Unlink();
}

void CHUNK::CopyFrom(const CHUNK& source) {
  // Each copy runs CopyFrom on its own source, so the recursion ends at chunks without children.
  for (CHUNK* c = source.m_firstChild; c; c = c->m_next) ZNEW CHUNK(*c, this);
  source.CopyBlocksTo(*this);
}

int CHUNK::CopyBlocksTo(CHUNK& target) const { return CopyBlocksFrom(target, 0); }

// Counts the source's blocks from 0: with three blocks, first = 1 appends two and returns 2.
int CHUNK::CopyBlocksFrom(CHUNK& target, int first) const {
  int index = 0, count = 0;
  for (CHUNK_BLOCK* b = m_firstBlock; b; b = b->next, ++index) {
    if (index < first) continue;
    target.AddBlock(b->data, b->size);
    ++count;
  }
  return count;
}

CHUNK* CHUNK::CreateChild(std::uint32_t tag) { return ZNEW CHUNK(tag, this, -1); }

// At either end of the list the parent's first or last pointer takes the place of the missing
// neighbour. Clearing the links makes a second call do nothing, so the destructor may follow an
// earlier unlink.
void CHUNK::Unlink() {
  if (!m_parent) return;
  if (m_prev) m_prev->m_next = m_next; else m_parent->m_firstChild = m_next;
  if (m_next) m_next->m_prev = m_prev; else m_parent->m_lastChild = m_prev;
  m_parent = m_next = m_prev = nullptr;
}

void CHUNK::SetParent(CHUNK* parent, int position) {
  VQ_ASSERT_MSG(parent != this, "a chunk cannot be its own parent");
  // Unlinking comes first, so position counts the siblings without this chunk. With children A, B,
  // C, moving A to position 1 looks in B, C, finds C and gives B, A, C.
  Unlink();
  if (!parent) return;
  CHUNK* before = position < 0 ? nullptr : parent->GetChild(position);
  m_parent = parent;
  if (before) {
    m_next = before;
    m_prev = before->m_prev;
    if (m_prev) m_prev->m_next = this; else parent->m_firstChild = this;
    before->m_prev = this;
  } else {
    m_prev = parent->m_lastChild;
    if (m_prev) m_prev->m_next = this; else parent->m_firstChild = this;
    parent->m_lastChild = this;
  }
}

int CHUNK::GetChildCount() const {
  int n = 0;
  for (CHUNK* c = m_firstChild; c; c = c->m_next) ++n;
  return n;
}

CHUNK* CHUNK::FindChild(std::uint32_t tag) const {
  for (CHUNK* c = m_firstChild; c; c = c->m_next)
    if (c->m_tag == tag) return c;
  return nullptr;
}

int CHUNK::IndexOfChild(const CHUNK* child) const {
  int i = 0;
  for (CHUNK* c = m_firstChild; c; c = c->m_next, ++i)
    if (c == child) return i;
  return -1;
}

// Walks the siblings from the front and keeps no index as BlockAt does, so visiting all children
// by number takes quadratic time.
CHUNK* CHUNK::GetChild(int index) const {
  if (index < 0) return nullptr;
  CHUNK* c = m_firstChild;
  while (c && index--) c = c->m_next;
  return c;
}

void CHUNK::DropIndex() {
  SysFree(m_index);
  m_index = nullptr;
  m_indexCount = 0;
}

// Turns the block list into an array on the first lookup. The test is against m_indexCount, not
// m_blockCount, so appended blocks cause a rebuild only when one of them is asked for: with 3
// entries indexed and 2 blocks added since, index 2 uses the old array and index 4 rebuilds it
// with 5.
CHUNK_BLOCK* CHUNK::BlockAt(int index) {
  if (index < 0 || index >= m_blockCount) return nullptr;
  if (index >= m_indexCount) {
    DropIndex();
    m_index = static_cast<CHUNK_BLOCK**>(
        DebugNew(sizeof(CHUNK_BLOCK*) * std::size_t(m_blockCount), __FILE__, __LINE__));
    int i = 0;
    for (CHUNK_BLOCK* b = m_firstBlock; b; b = b->next) m_index[i++] = b;
    m_indexCount = m_blockCount;
  }
  return m_index[index];
}

void CHUNK::AddBlock(const void* data, std::uint32_t size) {
  CHUNK_BLOCK* block = NewBlock(this, data, size);
  block->prev = m_lastBlock;
  if (m_lastBlock) m_lastBlock->next = block; else m_firstBlock = block;
  m_lastBlock = block;
  ++m_blockCount;
  // The index stays valid: existing entries did not move, the new one is past its end.
}

// The text must not be null. "abc" becomes a block of 4 bytes, and returning this allows calls to
// be chained.
CHUNK* CHUNK::AddText(const char* text) {
  AddBlock(text, std::uint32_t(std::strlen(text) + 1));
  return this;
}

// Needs an existing block to insert before, so it can neither append nor fill an empty chunk;
// AddBlock does that. The result points at the chunk's own copy, valid until that block is
// replaced or removed.
void* CHUNK::InsertBlock(int index, const void* data, std::uint32_t size) {
  CHUNK_BLOCK* at = BlockAt(index);
  if (!at) return nullptr;
  CHUNK_BLOCK* block = NewBlock(this, data, size);
  block->next = at;
  block->prev = at->prev;
  if (at->prev) at->prev->next = block; else m_firstBlock = block;
  at->prev = block;
  ++m_blockCount;
  // Entries from index on have shifted by one, yet m_indexCount would still accept them, so the
  // array has to go.
  DropIndex();
  return block->data;
}

void CHUNK::RemoveBlock(int index) {
  if (index < 0) {
    while (m_firstBlock) {
      // Read before the block is freed, since the link lives inside it.
      CHUNK_BLOCK* next = m_firstBlock->next;
      FreeBlock(m_firstBlock);
      m_firstBlock = next;
    }
    m_lastBlock = nullptr;
    m_blockCount = 0;
    DropIndex();
    return;
  }
  CHUNK_BLOCK* b = BlockAt(index);
  if (!b) return;
  if (b->prev) b->prev->next = b->next; else m_firstBlock = b->next;
  if (b->next) b->next->prev = b->prev; else m_lastBlock = b->prev;
  FreeBlock(b);
  --m_blockCount;
  DropIndex();
}

// The block node stays where it is, so the index remains valid. A header built earlier still holds
// the old size until ComputeSize runs again.
bool CHUNK::ReplaceBlock(int index, const void* data, std::uint32_t size) {
  CHUNK_BLOCK* b = BlockAt(index);
  if (!b) return false;
  // Copied before the old bytes are freed, so data may point into the block being replaced.
  auto* copy = static_cast<std::uint8_t*>(DebugNew(size ? size : 1, __FILE__, __LINE__));
  if (size) std::memcpy(copy, data, size);
  SysFree(b->data);
  b->data = copy;
  b->size = size;
  return true;
}

void* CHUNK::GetBlockData(int index) {
  CHUNK_BLOCK* b = BlockAt(index);
  return b ? b->data : nullptr;
}

std::uint32_t CHUNK::GetBlockSize(int index) {
  CHUNK_BLOCK* b = BlockAt(index);
  return b ? b->size : 0;
}

// Copies the leading bytes in host byte order, with no demand on their alignment. A block of 3
// bytes read as a 32-bit integer gives 0, not a partial value.
template <class T>
static T FirstValue(CHUNK_BLOCK* b) {
  T v{};
  if (b && b->size >= sizeof(T)) std::memcpy(&v, b->data, sizeof(T));
  return v;
}

std::int32_t CHUNK::GetBlockInt(int index) { return FirstValue<std::int32_t>(BlockAt(index)); }
float CHUNK::GetBlockFloat(int index) { return FirstValue<float>(BlockAt(index)); }
double CHUNK::GetBlockDouble(int index) { return FirstValue<double>(BlockAt(index)); }
char CHUNK::GetBlockChar(int index) { return FirstValue<char>(BlockAt(index)); }

// Works from the leaves up: each child builds its own header and returns its padded size before
// this chunk's header is made. The headers are kept for Write, so any change to the tree calls for
// another run.
std::uint32_t CHUNK::ComputeSize(bool oneBlock) {
  std::uint64_t total = 0;
  std::uint32_t flags = 0;
  for (CHUNK* c = m_firstChild; c; c = c->m_next) {
    total += c->ComputeSize(oneBlock);
    flags |= kChunkHasChildren;
  }
  // Taken before the own blocks are added, because the data offset covers only the header and the
  // children.
  std::uint32_t childBytes = std::uint32_t(total);
  for (CHUNK_BLOCK* b = m_firstBlock; b; b = b->next) total += b->size;
  // Child sizes are already multiples of 4, so the rounding pads only this chunk's own data.
  total = (total + 3) & ~std::uint64_t(3);
  bool listBlocks = m_blockCount > 1 && !oneBlock;
  if (listBlocks) flags |= kChunkBlockList;

  // Two blocks of 5 and 2 bytes without children: the data pads from 7 to 8, the header takes 12 +
  // 4 * 3 = 24 bytes, and the size word is 32 with bit 30 set. With oneBlock the header is 8 bytes
  // and the total 16.
  std::uint32_t headerLength = 8;
  if (flags) {
    headerLength = 12;
    if (flags & kChunkHasChildren) headerLength += 4;
    if (flags & kChunkBlockList) headerLength += 4 * (1 + std::uint32_t(m_blockCount));
  }
  // The size shares its word with the two flag bits, so it has to fit in the lower 30.
  VQ_ASSERT_MSG(total + headerLength <= kChunkSizeMask, "chunk larger than 1 GB");

  SysFree(m_header);
  m_header = static_cast<std::uint32_t*>(DebugNew(headerLength, __FILE__, __LINE__));
  m_headerLength = headerLength;
  m_sizeWord = std::uint32_t(total + headerLength) | flags;
  auto* h = reinterpret_cast<std::uint8_t*>(m_header);
  StoreLE32(h, m_tag);
  StoreLE32(h + 4, m_sizeWord);
  if (flags) {
    std::uint32_t at = 8;
    StoreLE32(h + at, childBytes + headerLength);
    at += 4;
    if (flags & kChunkHasChildren) {
      StoreLE32(h + at, std::uint32_t(GetChildCount()));
      at += 4;
    }
    if (flags & kChunkBlockList) {
      StoreLE32(h + at, std::uint32_t(m_blockCount));
      at += 4;
      for (CHUNK_BLOCK* b = m_firstBlock; b; b = b->next, at += 4) StoreLE32(h + at, b->size);
    }
  }
  return m_sizeWord & kChunkSizeMask;
}

// Emits the parts in the order ComputeSize counted them, so the cursor advances by the size it
// returned. The caller's buffer must hold at least that many bytes.
void CHUNK::Write(std::uint8_t*& cursor) const {
  VQ_ASSERT_MSG(m_header, "chunk written before its size was computed");
  std::memcpy(cursor, m_header, m_headerLength);
  cursor += m_headerLength;
  for (CHUNK* c = m_firstChild; c; c = c->m_next) c->Write(cursor);
  std::uint32_t data = 0;
  for (CHUNK_BLOCK* b = m_firstBlock; b; b = b->next) {
    if (b->size) std::memcpy(cursor, b->data, b->size);
    cursor += b->size;
    data += b->size;
  }
  // Counting the block bytes alone is enough, as the header and the children end on multiples of
  // 4. 7 bytes get one zero.
  while (data & 3) {
    *cursor++ = 0;
    ++data;
  }
}

void CHUNK::WriteTo(std::uint8_t*& cursor, bool oneBlock) {
  ComputeSize(oneBlock);
  Write(cursor);
}

void CHUNK::Dump(int indent) const {
  // Takes the top byte first, the order in which ChunkTag packs the letters. A zero byte is kept
  // and ends the printed text early.
  char tag[5] = {char(m_tag >> 24), char(m_tag >> 16), char(m_tag >> 8), char(m_tag), 0};
  for (char& c : tag)
    if (c && (c < 32 || c > 126)) c = '.';
  Log("%*s%s (0x%08x): %d blocks, %d children\n", indent, "", tag, m_tag, m_blockCount,
      GetChildCount());
  int i = 0;
  for (CHUNK_BLOCK* b = m_firstBlock; b; b = b->next, ++i)
    Log("%*s  block %d: %u bytes\n", indent, "", i, b->size);
  for (CHUNK* c = m_firstChild; c; c = c->m_next) c->Dump(indent + 6);
}

// ---- in place ----

std::uint32_t SerializedChunkTag(const void* chunk) { return LoadLE32(static_cast<const std::uint8_t*>(chunk)); }

std::uint32_t SerializedChunkSize(const void* chunk) {
  return LoadLE32(static_cast<const std::uint8_t*>(chunk) + 4) & kChunkSizeMask;
}

// Without flags the header is just the tag and size words, so the data starts at 8. Otherwise the
// stored offset saves walking the children.
static std::uint32_t DataOffset(const std::uint8_t* c) {
  std::uint32_t s = LoadLE32(c + 4);
  return (s & (kChunkHasChildren | kChunkBlockList)) ? LoadLE32(c + 8) : 8;
}

const std::uint8_t* SerializedChunkData(const void* chunk) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  return c + DataOffset(c);
}

std::uint32_t SerializedChunkDataSize(const void* chunk) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  return SerializedChunkSize(c) - DataOffset(c);
}

std::uint32_t SerializedChunkChildCount(const void* chunk) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  return (LoadLE32(c + 4) & kChunkHasChildren) ? LoadLE32(c + 12) : 0;
}

// Four words precede the first child, and a block list adds its count and sizes: with three listed
// blocks the child starts at 20 + 12 = 32.
static const std::uint8_t* FirstChild(const std::uint8_t* c) {
  std::uint32_t s = LoadLE32(c + 4);
  if (!(s & kChunkHasChildren)) return nullptr;
  if (!(s & kChunkBlockList)) return c + 16;
  return c + 20 + 4 * std::size_t(LoadLE32(c + 16));
}

// No child offsets are stored, so the walk adds up the sizes of the earlier siblings.
const std::uint8_t* SerializedChunkChild(const void* chunk, std::uint32_t index) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  std::uint32_t count = SerializedChunkChildCount(c);
  if (index >= count) return nullptr;
  const std::uint8_t* child = FirstChild(c);
  while (index--) child += SerializedChunkSize(child);
  return child;
}

const std::uint8_t* SerializedChunkFindChild(const void* chunk, std::uint32_t tag) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  std::uint32_t count = SerializedChunkChildCount(c);
  // Null for a chunk without children, but count is then 0 and the loop does not touch it.
  const std::uint8_t* child = FirstChild(c);
  for (std::uint32_t i = 0; i < count; ++i, child += SerializedChunkSize(child))
    if (LoadLE32(child) == tag) return child;
  return nullptr;
}

// Position of the block count word, or 0 when the chunk lists no blocks.
static std::uint32_t BlockListAt(const std::uint8_t* c) {
  std::uint32_t s = LoadLE32(c + 4);
  if (!(s & kChunkBlockList)) return 0;
  return (s & kChunkHasChildren) ? 16 : 12;
}

// Blocks written with oneBlock count as one, since their limits are not recorded. A list of empty
// blocks only gives 0, because the data size is tested first.
std::uint32_t SerializedChunkBlockCount(const void* chunk) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  if (SerializedChunkDataSize(c) == 0) return 0;
  std::uint32_t at = BlockListAt(c);
  return at ? LoadLE32(c + at) : 1;
}

std::uint32_t SerializedChunkBlockSize(const void* chunk, std::uint32_t index,
                                       std::uint32_t* offsetOut) {
  const auto* c = static_cast<const std::uint8_t*>(chunk);
  std::uint32_t at = BlockListAt(c);
  if (!at) {
    if (index != 0 || SerializedChunkDataSize(c) == 0) return 0;
    if (offsetOut) *offsetOut = 0;
    return SerializedChunkDataSize(c);  // padding included: one block has no listed size
  }
  std::uint32_t n = LoadLE32(c + at);
  if (index >= n) return 0;
  // Offsets are the sum of the sizes before: for sizes 5, 2 and 4, index 2 gives offset 7 and size
  // 4. When the block does not exist, offsetOut is left unchanged.
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < index; ++i) offset += LoadLE32(c + at + 4 + 4 * i);
  if (offsetOut) *offsetOut = offset;
  return LoadLE32(c + at + 4 + 4 * index);
}

// Tests each header word's place against the sizes before loading it. The depth limit bounds the
// recursion; the root counts as depth 0.
static bool ValidateChunk(const std::uint8_t* c, std::size_t room, int depth) {
  if (depth > 512 || room < 8) return false;
  std::uint32_t s = LoadLE32(c + 4);
  std::uint32_t size = s & kChunkSizeMask;
  if (size < 8 || size > room || (size & 3)) return false;
  std::uint32_t flags = s & (kChunkHasChildren | kChunkBlockList);
  if (!flags) return true;

  // Kept in 64 bits because a block count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass the size test.
  std::uint64_t header = 12;
  if (flags & kChunkHasChildren) header += 4;
  std::uint64_t blocks = 0;
  if (flags & kChunkBlockList) {
    std::uint32_t at = (flags & kChunkHasChildren) ? 16 : 12;
    if (at + 4u > size) return false;
    blocks = LoadLE32(c + at);
    header += 4 + 4 * blocks;
  }
  if (header > size) return false;
  std::uint32_t dataOffset = LoadLE32(c + 8);
  if (dataOffset < header || dataOffset > size) return false;

  std::uint64_t pos = header;
  if (flags & kChunkHasChildren) {
    std::uint32_t count = LoadLE32(c + 12);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (pos >= dataOffset) return false;
      // A child gets only the room up to the data offset, so it cannot reach into its parent's
      // data. Each accepted child moves pos by at least 8, so an inflated count soon fails instead
      // of looping on.
      if (!ValidateChunk(c + pos, dataOffset - pos, depth + 1)) return false;
      pos += SerializedChunkSize(c + pos);
    }
  }
  // The children must fill the space exactly; without any, the data offset has to equal the header
  // length.
  if (pos != dataOffset) return false;
  if (flags & kChunkBlockList) {
    std::uint32_t at = (flags & kChunkHasChildren) ? 20 : 16;
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < blocks; ++i) sum += LoadLE32(c + at + 4 * i);
    // The sum may be smaller than the data, which includes the padding.
    if (sum > size - dataOffset) return false;
  }
  return true;
}

// The buffer may be longer than the chunk; bytes after the root chunk are not examined.
bool SerializedChunkValidate(const void* data, std::size_t size) {
  if (!data) return false;
  const auto* c = static_cast<const std::uint8_t*>(data);
  return ValidateChunk(c, size, 0);
}

}  // namespace vq
