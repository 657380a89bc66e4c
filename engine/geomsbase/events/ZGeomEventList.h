// A geom's list of event handles, in attach order, each at most once, in 4 bytes: a kind byte
// (1 empty, 2 one inline handle, 3 a chain) and 3 bytes holding either the 24-bit handle
// (little-endian) or the 16-bit id of the chain's first node.
//
// Chain nodes come from one global pool (ZGeomEventListNodes, created with the scene's geom
// buffer): up to 256 blocks of 255 entries of 5 bytes, a used entry holding a 24-bit handle and
// the 16-bit id of the next node. A node id has the block number in its low byte and the entry
// number in its high byte; 0xFF00 and above mean no node. Blocks are allocated on demand and
// freed when all their entries are free again.
//
// Walking a list that may change under the walk:
//
//   ZGeomEventListIterator it;
//   for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
//     ... act on h; when it no longer resolves: list.RemoveCurrent(it);
//   }
//
// RemoveCurrent steps to the next element itself and sets `hold`; the following Next only
// clears the hold, so the element that moved up is not skipped and the walk goes on from it.
// The caller never touches `hold`.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

// 3-byte little-endian handle access; a value above 0xFFFFFF is a programming error.
ZEVENTREF ReadPacked24(const std::uint8_t* bytes);
void WritePacked24(std::uint8_t* bytes, ZEVENTREF value);

constexpr std::uint16_t kNoEventNode = 0xFF00;

class ZGeomEventListNodes {
 public:
  static constexpr int kBlocks = 256;
  static constexpr int kEntries = 255;
  static constexpr int kEntryBytes = 5;
  static constexpr int kHeaderBytes = 3;
  static constexpr int kBlockBytes = kHeaderBytes + kEntries * kEntryBytes;

  ZGeomEventListNodes();
  ~ZGeomEventListNodes();
  ZGeomEventListNodes(const ZGeomEventListNodes&) = delete;
  ZGeomEventListNodes& operator=(const ZGeomEventListNodes&) = delete;

  // A free entry of the current block, else of the first block with one, else of a new block;
  // kNoEventNode when all 256 blocks are full (logged once per pool).
  std::uint16_t AllocNode();
  // Returns an entry; a block whose entries are all free again is released.
  void FreeNode(std::uint16_t id);

  ZEVENTREF GetHandle(std::uint16_t id) const { return ReadPacked24(Entry(id)); }
  void SetHandle(std::uint16_t id, ZEVENTREF handle) { WritePacked24(Entry(id), handle); }
  std::uint16_t GetNext(std::uint16_t id) const;
  void SetNext(std::uint16_t id, std::uint16_t next);

  int BlocksInUse() const { return kBlocks - m_nFreeBlocks; }

 private:
  std::uint8_t* Entry(std::uint16_t id) const;
  std::uint8_t* NewBlock();

  std::uint8_t m_FreeBlocks[kBlocks];  // stack of free block numbers
  std::uint16_t m_nFreeBlocks = kBlocks;
  std::uint16_t m_nCurrentBlock = kBlocks;  // kBlocks: none
  std::uint8_t* m_pBlocks[kBlocks] = {};
  bool m_bFullReported = false;
};

// The pool of the current scene (null when none).
ZGeomEventListNodes* GetGeomEventListNodes();
void SetGeomEventListNodes(ZGeomEventListNodes* nodes);

struct ZGeomEventListIterator {
  std::uint16_t node = kNoEventNode;  // current chain node
  bool end = true;
  bool hold = false;  // set by RemoveCurrent, used up by the next Next
};

class ZGeomEventList {
 public:
  static constexpr std::uint8_t kEmpty = 1;
  static constexpr std::uint8_t kInline = 2;
  static constexpr std::uint8_t kChain = 3;

  ZGeomEventList() = default;

  bool IsNotEmpty() const { return m_Kind != kEmpty; }
  int Count() const;
  // The handle at that position in list order, 0 when out of range.
  ZEVENTREF GetAt(int index) const;
  bool Contains(ZEVENTREF handle) const;
  // Appends a handle not yet in the list; false when the node pool is full (nothing changed).
  bool Add(ZEVENTREF handle);
  // Takes a handle out (nothing when absent).
  void Remove(ZEVENTREF handle);
  void Clear();

  void Begin(ZGeomEventListIterator& it) const;
  void Next(ZGeomEventListIterator& it) const;
  ZEVENTREF GetEvent(const ZGeomEventListIterator& it) const;
  void RemoveCurrent(ZGeomEventListIterator& it);

  std::uint8_t Kind() const { return m_Kind; }
  // The one handle of a list that holds exactly one; 0 otherwise. Every message to a geom asks
  // it, so on a little-endian host the kind byte and the handle bytes are read as one word.
  ZEVENTREF SingleHandle() const {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t word;
      std::memcpy(&word, this, sizeof word);
      return (word & 0xFFu) == kInline ? ZEVENTREF(word >> 8) : 0;
    } else {
      return m_Kind == kInline ? ZEVENTREF(m_Data[0]) | (ZEVENTREF(m_Data[1]) << 8) | (ZEVENTREF(m_Data[2]) << 16) : 0;
    }
  }

 private:
  std::uint16_t FirstNode() const { return std::uint16_t(m_Data[0] | (m_Data[1] << 8)); }
  void SetFirstNode(std::uint16_t id) {
    m_Data[0] = std::uint8_t(id);
    m_Data[1] = std::uint8_t(id >> 8);
    m_Data[2] = 0;
  }

  std::uint8_t m_Kind = kEmpty;
  std::uint8_t m_Data[3] = {0, 0, 0};
};

static_assert(sizeof(ZGeomEventList) == 4, "a geom event list is 4 bytes");
static_assert(std::is_standard_layout_v<ZGeomEventList>, "SingleHandle reads the kind and the handle as one word");

}  // namespace vq
