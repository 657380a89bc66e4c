// ZRenderItem: one draw item of a render entry, the handle record the draw object's handle
// pool hands out for a render-object instance. The instance pointer belongs to the pool; the
// holder fields after it belong to the entry that holds the handle and say when the item is
// drawn (levels of detail, layers, detail class, excluded bones). A handle is the address of
// its record and stays valid until the draw object takes it back.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderObjectInstance;

struct ZRenderItem {
  ZRenderObjectInstance* m_pInstance = nullptr;
  std::uint32_t m_lFlags = 0;      // the material's render flags (bits 2 and 3 gated by the record)
  std::uint32_t m_lExclusion = 0;  // bone bit of a rigid-bone item; skipped while hidden
  std::uint8_t m_nLodMask = 0;     // levels of detail the item draws at; 255 = all
  std::uint8_t m_nLayerMask = 0;   // view layers (1 main, 2 glow, 4 depth, 8 reflections, 16 foreground)
  std::uint8_t m_nDetail = 0;      // detail class 1, 2 or 4
  std::uint8_t m_nDynamic = 0;     // 1: a decal item, kept over level changes until rebuilt
};

// A list that AppendMatchingItems fills with render-object instances; the caller owns the
// array. Items past the capacity are refused and counted in m_nRefused.
struct ZDrawItemList {
  ZRenderObjectInstance** m_pItems = nullptr;
  std::uint32_t m_nCount = 0;
  std::uint32_t m_nCapacity = 0;
  std::uint32_t m_nRefused = 0;

  bool Append(ZRenderObjectInstance* instance) {
    if (m_nCount >= m_nCapacity) {
      ++m_nRefused;
      return false;
    }
    m_pItems[m_nCount++] = instance;
    return true;
  }
};

}  // namespace vq
