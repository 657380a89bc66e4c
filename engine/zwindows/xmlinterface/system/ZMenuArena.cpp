/*
 * Cuts small pieces from the current block by moving a cursor and gives large ones memory of their
 * own; the rounded size alone decides which, so Free must be told the same size as Allocate.
 */
#include "engine/zwindows/xmlinterface/system/ZMenuArena.h"

namespace vq {

thread_local ZMenuArena* ZMenuArena::s_pCurrent = nullptr;

namespace {

// Relies on the alignment being a power of two: with an alignment of 16, a size of 20 becomes 35 &
// ~15 = 32.
std::size_t RoundUp(std::size_t size) { return (size + ZMenuArena::kAlignment - 1) & ~(ZMenuArena::kAlignment - 1); }

}  // namespace

void* ZMenuArena::Allocate(std::size_t size) {
  size = RoundUp(size ? size : 1);
  if (size > kBlockSize / 4) {
    m_LargePieces.emplace_back(new std::byte[size]);
    m_nBytesHeld += size;
    return m_LargePieces.back().get();
  }
  if (static_cast<std::size_t>(m_pEnd - m_pCursor) < size) {
    m_Blocks.emplace_back(new std::byte[kBlockSize]);
    m_nBytesHeld += kBlockSize;
    m_pCursor = m_Blocks.back().get();
    m_pEnd = m_pCursor + kBlockSize;
  }
  m_pLast = m_pCursor;
  m_pCursor += size;
  return m_pLast;
}

void ZMenuArena::Free(void* piece, std::size_t size) {
  if (!piece) return;
  size = RoundUp(size ? size : 1);
  if (size > kBlockSize / 4) {
    if (!m_LargePieces.empty() && m_LargePieces.back().get() == piece) {
      m_LargePieces.pop_back();
      m_nBytesHeld -= size;
    }
    return;
  }
  // m_pLast is cleared after this, so only one piece can be taken back before the next Allocate.
  if (piece == m_pLast && m_pLast + size == m_pCursor) {
    m_pCursor = m_pLast;
    m_pLast = nullptr;
  }
}

void ZMenuArena::Release() {
  m_Blocks.clear();
  m_LargePieces.clear();
  m_pCursor = m_pEnd = m_pLast = nullptr;
  m_nBytesHeld = 0;
}

}  // namespace vq
