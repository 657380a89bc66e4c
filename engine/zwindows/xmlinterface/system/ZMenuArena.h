// ZMenuArena: the memory of the objects a menu registry makes. A menu set makes thousands of
// small objects that all live until the registry clears, so they are cut one after another
// from large blocks and given back together, not taken from the heap and returned one by one.
//
// Rules:
// - A ZGUIBase object made with `new` comes from the arena of the innermost ZMenuArena::Scope
//   alive on its thread; without one it comes from the heap. `delete` serves both.
// - Deleting an arena object runs its destructor; its memory returns when the arena is
//   released, or at once when it is the last block of memory the arena gave out (an object
//   refused right after it was made does not hold its memory until the registry clears).
// - Release, and the arena's destructor, come after every object in the arena is destroyed.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vq {

class ZMenuArena {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  // Every piece handed out starts on this boundary.
  static constexpr std::size_t kAlignment = alignof(std::max_align_t);

  ZMenuArena() = default;
  ~ZMenuArena() = default;
  ZMenuArena(const ZMenuArena&) = delete;
  ZMenuArena& operator=(const ZMenuArena&) = delete;

  // While it lives, ZGUIBase objects made on this thread come from `arena`. Scopes nest.
  class Scope {
   public:
    explicit Scope(ZMenuArena& arena) : m_pOuter(s_pCurrent) { s_pCurrent = &arena; }
    ~Scope() { s_pCurrent = m_pOuter; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ZMenuArena* m_pOuter;
  };
  // The arena of the innermost live scope of this thread, or null.
  static ZMenuArena* Current() { return s_pCurrent; }

  // `size` bytes on a kAlignment boundary, not cleared; a piece larger than a quarter block
  // gets memory of its own.
  void* Allocate(std::size_t size);
  // The memory of `piece` (of `size` bytes, from Allocate) is taken back when it was the last
  // piece handed out; otherwise it waits for Release.
  void Free(void* piece, std::size_t size);
  // Gives every block back.
  void Release();
  // Bytes of the blocks held.
  std::size_t GetBytesHeld() const { return m_nBytesHeld; }

 private:
  static thread_local ZMenuArena* s_pCurrent;

  std::vector<std::unique_ptr<std::byte[]>> m_Blocks;       // kBlockSize each, the last one current
  std::vector<std::unique_ptr<std::byte[]>> m_LargePieces;  // one piece each
  std::byte* m_pCursor = nullptr;  // next free byte of the current block
  std::byte* m_pEnd = nullptr;     // end of the current block
  std::byte* m_pLast = nullptr;    // the last piece cut from the current block, or null
  std::size_t m_nBytesHeld = 0;
};

}  // namespace vq
