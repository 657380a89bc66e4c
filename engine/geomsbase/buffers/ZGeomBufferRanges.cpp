// Record range lists of the geom buffer.
#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"

namespace vq {

namespace {

// Packs runs of record indexes into chained blocks of (first, last) word pairs. AddRange lengthens
// a neighbouring range or appends a new pair, RemoveFromRangeList trims, splits or drops one, and
// the iterator reads the pairs back. Adding can put a new block in front and removing can free the
// front one, so a caller must go on with the returned list, not the one it passed in. Links are
// byte offsets from the base of the range-list memory.
constexpr std::uint8_t kNewBlockCapacity = 8;

// Index 5 of kind 3 packs to 5 × 8 + 3 = 43. The kind must stay within 0 to 7, or it would alter
// the index bits.
std::uint32_t RangeWord(std::uint32_t index, int kind) { return (index << 3) | std::uint32_t(kind); }
std::uint32_t WordIndex(std::uint32_t word) { return word >> 3; }
int WordKind(std::uint32_t word) { return int(word & 7u); }

ZRangeListBlock* NextBlock(const ZRangeListBlock* block, std::uint8_t* base) {
  return block->HasLink() ? reinterpret_cast<ZRangeListBlock*>(base + block->Words()[0]) : nullptr;
}

}  // namespace

void ZBaseGeomRangeIterator::Begin(const ZRangeList list) {
  m_pBlock = list;
  if (m_pBlock) {
    m_pPair = m_pBlock->Pairs();
    m_pEnd = m_pPair + 2 * m_pBlock->PairCount();
  }
  SkipEmpty();
}

void ZBaseGeomRangeIterator::SkipEmpty() {
  // Ends either on a pair or with a null block, which is what Done tests. The end pointer is
  // cached per block, so the list must not change during a walk.
  while (m_pBlock && m_pPair == m_pEnd) {
    m_pBlock = NextBlock(m_pBlock, GetGeomBuffer().RangeListMemory().Base());
    if (m_pBlock) {
      m_pPair = m_pBlock->Pairs();
      m_pEnd = m_pPair + 2 * m_pBlock->PairCount();
    }
  }
}

void ZBaseGeomRangeIterator::Next() {
  if (!m_pBlock) return;
  m_pPair += 2;
  SkipEmpty();
}

ZRangeList ZGeomBuffer::AddToRangeList(ZRangeList list, ZBaseGeom* record, ZBaseGeom* last, bool* added) {
  return AddRange(list, IndexOf(record), IndexOf(last), record->GetDrawKind(), added);
}

ZRangeList ZGeomBuffer::AddRange(ZRangeList list, std::uint32_t first, std::uint32_t last, int kind,
                                 bool* added) {
  if (added) *added = true;
  std::uint8_t* base = m_pListMemory->Base();
  const ZBaseGeom* firstRecord = RecordAt(first);
  const ZBaseGeom* parent = firstRecord ? firstRecord->m_pParent : nullptr;
  // A range of the same kind and parent that the new one continues takes it in.
  for (ZRangeListBlock* b = list; b; b = NextBlock(b, base)) {
    std::uint32_t* pair = b->Pairs();
    for (int i = 0; i < b->PairCount(); ++i, pair += 2) {
      if (WordKind(pair[0]) != kind) continue;
      // The parent of a stored range is judged by its first record alone, which must still be live
      // for the range to grow.
      const ZBaseGeom* rangeFirst = RecordAt(WordIndex(pair[0]));
      if (!rangeFirst || rangeFirst->m_pParent != parent) continue;
      // With 8 to 9 stored, adding 5 to 7 gives 5 to 9. The first match ends the search, so a
      // record that fills a gap joins one side only: 4 to 6 followed by 8 to 9, plus 7, become 4
      // to 7 and 8 to 9.
      if (last + 1 == WordIndex(pair[0])) {
        pair[0] = RangeWord(first, kind);
        return list;
      }
      if (first == WordIndex(pair[1]) + 1) {
        pair[1] = RangeWord(last, kind);
        return list;
      }
    }
  }
  ZRangeListBlock* target = nullptr;
  for (ZRangeListBlock* b = list; b && !target; b = NextBlock(b, base)) {
    // A pair needs two free words: a block of 8 takes four ranges, or three when word 0 is a link.
    if (b->m_nCapacity - b->m_nUsed >= 2) target = b;
  }
  if (!target) {
    target = static_cast<ZRangeListBlock*>(m_pListMemory->Add(ZRangeListBlock::BytesFor(kNewBlockCapacity)));
    if (!target) {
      Log("Geom buffer: the record range-list memory (%u bytes) is full", m_pListMemory->Size());
      if (added) *added = false;
      return list;
    }
    // The kind counts, and the used count of a first block, are not set here, so Add must hand out
    // zeroed memory.
    target->m_nCapacity = kNewBlockCapacity;
    if (list) {
      target->Words()[0] = std::uint32_t(reinterpret_cast<std::uint8_t*>(list) - base);
      target->m_nUsed = 1;
    }
    list = target;
  }
  std::uint32_t* words = target->Words() + target->m_nUsed;
  words[0] = RangeWord(first, kind);
  words[1] = RangeWord(last, kind);
  target->m_nUsed = std::uint8_t(target->m_nUsed + 2);
  ++target->m_KindCounts[kind];
  return list;
}

void ZGeomBuffer::RemoveRangeAt(ZRangeList& list, ZRangeListBlock* block, ZRangeListBlock* previous,
                                int pair) {
  std::uint32_t* pairs = block->Pairs();
  const int kind = WordKind(pairs[2 * pair]);
  const int count = block->PairCount();
  // Later pairs move down by one pair: removing pair 1 of 3 copies words 4 and 5 to 2 and 3.
  // Taking 2 off the used count keeps it odd or even, so the link flag survives.
  for (int i = 2 * pair; i + 2 < 2 * count; ++i) pairs[i] = pairs[i + 2];
  block->m_nUsed = std::uint8_t(block->m_nUsed - 2);
  --block->m_KindCounts[kind];
  if (block->PairCount() > 0) return;
  // An empty block leaves the chain; the previous block, or the list, takes over its link.
  std::uint8_t* base = m_pListMemory->Base();
  ZRangeListBlock* next = NextBlock(block, base);
  if (!previous) {
    list = next;
  } else if (next) {
    previous->Words()[0] = std::uint32_t(reinterpret_cast<std::uint8_t*>(next) - base);
  } else {
    // The previous block loses its link word: its pairs move down one word.
    std::uint32_t* words = previous->Words();
    // The used count is odd here because this block linked to the freed one; taking 1 off makes it
    // even and so clears the link flag.
    for (int i = 0; i + 1 < previous->m_nUsed; ++i) words[i] = words[i + 1];
    previous->m_nUsed = std::uint8_t(previous->m_nUsed - 1);
  }
  m_pListMemory->Free(block, ZRangeListBlock::BytesFor(block->m_nCapacity));
}

// The first record must still have the draw kind it was added under, since ranges of other kinds
// are passed over.
ZRangeList ZGeomBuffer::RemoveFromRangeList(ZRangeList list, ZBaseGeom* first, ZBaseGeom* last) {
  const std::uint32_t firstIndex = IndexOf(first);
  const std::uint32_t lastIndex = IndexOf(last);
  const int kind = first->GetDrawKind();
  std::uint8_t* base = m_pListMemory->Base();
  ZRangeListBlock* previous = nullptr;
  for (ZRangeListBlock* b = list; b; previous = b, b = NextBlock(b, base)) {
    std::uint32_t* pair = b->Pairs();
    for (int i = 0; i < b->PairCount(); ++i, pair += 2) {
      const std::uint32_t rangeFirst = WordIndex(pair[0]);
      const std::uint32_t rangeLast = WordIndex(pair[1]);
      if (WordKind(pair[0]) != kind || firstIndex < rangeFirst || lastIndex > rangeLast) continue;
      if (firstIndex == rangeFirst && lastIndex == rangeLast) {
        RemoveRangeAt(list, b, previous, i);
      } else if (firstIndex == rangeFirst) {
        pair[0] = RangeWord(lastIndex + 1, kind);
      } else if (lastIndex == rangeLast) {
        pair[1] = RangeWord(firstIndex - 1, kind);
      } else {
        // Removing 14 to 15 from 10 to 20 cuts this pair to 10 to 13 and adds 16 to 20 as a new
        // range, which may need a new front block.
        pair[1] = RangeWord(firstIndex - 1, kind);
        bool added = false;
        list = AddRange(list, lastIndex + 1, rangeLast, kind, &added);
        if (!added) Log("Geom buffer: records %u to %u left their range list", lastIndex + 1, rangeLast);
      }
      return list;
    }
  }
  VQ_FATAL("a record range that is not in the range list was removed");
}

bool ZGeomBuffer::RangeListContains(ZRangeList list, const ZBaseGeom* record) const {
  const std::uint32_t index = IndexOf(record);
  std::uint8_t* base = m_pListMemory->Base();
  for (const ZRangeListBlock* b = list; b; b = NextBlock(b, base)) {
    const std::uint32_t* pair = b->Pairs();
    for (int i = 0; i < b->PairCount(); ++i, pair += 2) {
      // Both ends count as inside, and the draw kind is not compared.
      if (index >= WordIndex(pair[0]) && index <= WordIndex(pair[1])) return true;
    }
  }
  return false;
}

}  // namespace vq
