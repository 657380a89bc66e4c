// CHUNK: an in-memory tree of tagged nodes, each holding a list of data blocks and a list of
// child nodes, that serialises into one contiguous, 4-byte aligned block of 32-bit
// little-endian words meant to be read in place.
//
// Serialised chunk:
//   word 0  tag
//   word 1  size word: total bytes (header, children, padded data) in bits 0-29;
//           bit 31 = has children, bit 30 = several data blocks listed
//   word 2  data offset from the chunk's start            (when bit 31 or bit 30)
//   word 3  child count                                   (when bit 31)
//   next    block count n, then n block sizes             (when bit 30)
// then the children back to back, then the blocks' bytes, then zero padding to 4.
//
// Nothing rebuilds CHUNK objects from a serialised block: readers walk the words in place
// with the SerializedChunk* functions. Trees that come from a file must first pass
// SerializedChunkValidate, which checks every size, offset and count against the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

// A tag word from four letters, the first one in the most significant byte ("EMPT").
constexpr std::uint32_t ChunkTag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kChunkHasChildren = 0x80000000u;
constexpr std::uint32_t kChunkBlockList = 0x40000000u;
constexpr std::uint32_t kChunkSizeMask = 0x3FFFFFFFu;

class CHUNK;

// One data block of a chunk: an owned copy of the bytes.
struct CHUNK_BLOCK {
  CHUNK* owner;
  CHUNK_BLOCK* prev;
  CHUNK_BLOCK* next;
  std::uint8_t* data;
  std::uint32_t size;
};

class CHUNK {
 public:
  // Links under the parent before the child at position (last when -1 or past the end).
  explicit CHUNK(std::uint32_t tag, CHUNK* parent = nullptr, int position = -1);
  // Deep copy of source (children and blocks), linked last under parent.
  CHUNK(const CHUNK& source, CHUNK* parent);
  CHUNK(const CHUNK&) = delete;
  CHUNK& operator=(const CHUNK&) = delete;
  // Destroys the children (which are always ZNEW-allocated), frees the blocks and unlinks
  // from the parent.
  virtual ~CHUNK();

  // Adds deep copies of the source's children, then copies of its blocks.
  void CopyFrom(const CHUNK& source);
  // AddBlock on the target for each block; returns the count.
  int CopyBlocksTo(CHUNK& target) const;
  // AddBlock on the target for each block from index first on; returns the count.
  int CopyBlocksFrom(CHUNK& target, int first) const;
  CHUNK* CreateChild(std::uint32_t tag);
  CHUNK* AddChild(std::uint32_t tag) { return CreateChild(tag); }

  // Copies the serialised chunk to the cursor and advances it. ComputeSize must have run
  // since the tree last changed.
  void Write(std::uint8_t*& cursor) const;
  // Computes sizes and headers of the subtree; returns the size in bytes (no flags).
  // With oneBlock the headers list no blocks, whatever their number.
  std::uint32_t ComputeSize(bool oneBlock);
  // ComputeSize(oneBlock), then Write.
  void WriteTo(std::uint8_t*& cursor, bool oneBlock);
  std::uint32_t GetSize() { return ComputeSize(false); }

  void AddBlock(const void* data, std::uint32_t size);
  // Appends the text with its NUL as a block.
  CHUNK* AddText(const char* text);
  // Inserts a copy before the block at index; null when there is no such block.
  void* InsertBlock(int index, const void* data, std::uint32_t size);
  // Removes one block; a negative index removes all.
  void RemoveBlock(int index);
  // Replaces the block's data by a copy; false when there is no such block.
  bool ReplaceBlock(int index, const void* data, std::uint32_t size);

  int GetChildCount() const;
  int GetBlockCount() const { return m_blockCount; }
  CHUNK* FindChild(std::uint32_t tag) const;
  int IndexOfChild(const CHUNK* child) const;
  CHUNK* GetChild(int index) const;
  // Null / 0 past the last block.
  void* GetBlockData(int index);
  std::uint32_t GetBlockSize(int index);
  // First value of the block; 0 when the block is missing or too short.
  std::int32_t GetBlockInt(int index);
  float GetBlockFloat(int index);
  double GetBlockDouble(int index);
  const char* GetBlockText(int index) { return static_cast<const char*>(GetBlockData(index)); }
  char GetBlockChar(int index);

  // Debug listing through the log, indent spaces plus 6 per level.
  void Dump(int indent) const;
  // Unlinks from the current parent and links under parent before the child at position
  // (last when -1 or past the end); a null parent leaves the chunk unlinked.
  void SetParent(CHUNK* parent, int position);

  std::uint32_t GetTag() const { return m_tag; }
  CHUNK* GetParent() const { return m_parent; }

 private:
  CHUNK_BLOCK* BlockAt(int index);
  void DropIndex();
  void Unlink();

  std::uint32_t m_sizeWord = 0;      // computed size with flags
  std::uint32_t m_headerLength = 0;  // bytes
  std::uint32_t* m_header = nullptr; // built by ComputeSize
  int m_indexCount = 0;              // entries in m_index
  CHUNK_BLOCK** m_index = nullptr;   // built on demand, dropped on insert/remove
  CHUNK_BLOCK* m_firstBlock = nullptr;
  CHUNK_BLOCK* m_lastBlock = nullptr;
  int m_blockCount = 0;
  std::uint32_t m_tag;
  CHUNK* m_firstChild = nullptr;
  CHUNK* m_lastChild = nullptr;
  CHUNK* m_parent = nullptr;
  CHUNK* m_next = nullptr;
  CHUNK* m_prev = nullptr;
};

// ---- reading a serialised chunk in place (c points at its tag word) ----

std::uint32_t SerializedChunkTag(const void* chunk);
// Size in bytes (flags removed).
std::uint32_t SerializedChunkSize(const void* chunk);
// Start of the chunk's data (after the header and the children).
const std::uint8_t* SerializedChunkData(const void* chunk);
// Data bytes, padding included.
std::uint32_t SerializedChunkDataSize(const void* chunk);
std::uint32_t SerializedChunkChildCount(const void* chunk);
// The child at index, or null.
const std::uint8_t* SerializedChunkChild(const void* chunk, std::uint32_t index);
// The first child whose tag word equals tag, or null.
const std::uint8_t* SerializedChunkFindChild(const void* chunk, std::uint32_t tag);
// 0 without data bytes; the listed count with bit 30; else 1.
std::uint32_t SerializedChunkBlockCount(const void* chunk);
// Size of block index (0 past the last); with offsetOut its offset from the data start.
std::uint32_t SerializedChunkBlockSize(const void* chunk, std::uint32_t index,
                                       std::uint32_t* offsetOut = nullptr);

// True when the chunk at data, and every chunk below it, lies inside [data, data + size):
// sizes, data offsets, child counts and block lists all agree with the buffer.
bool SerializedChunkValidate(const void* data, std::size_t size);

}  // namespace vq
