// Bounds-checked views of the prims a render entry reads: a model's meshes and their fields.
// Every read is checked against the size of the prim's block, so a broken model makes an
// entry draw less, never read past its data.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

struct ZEntryPrim {
  const std::uint8_t* m_pData = nullptr;
  std::uint32_t m_nSize = 0;

  explicit operator bool() const { return m_pData != nullptr; }
  bool Has(std::uint32_t at, std::uint32_t n) const { return m_pData && at <= m_nSize && n <= m_nSize - at; }
  std::uint8_t U8(std::uint32_t at) const;    // 0 outside the block
  std::uint16_t U16(std::uint32_t at) const;
  std::uint32_t U32(std::uint32_t at) const;
  float F32(std::uint32_t at) const;
  // The prim type, or 0xFFFF when the block cannot hold a header.
  std::uint16_t Type() const;
};

// The view of a reference: a direct reference with its recorded size, a handle with the size
// of its block in the installed prim data; empty when it resolves to nothing.
ZEntryPrim ViewEntryPrim(PrimRef ref);

}  // namespace vq
