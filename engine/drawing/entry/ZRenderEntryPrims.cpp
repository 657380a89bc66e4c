/*
 * Resolves prim references to a pointer with a size and reads little-endian fields from them byte
 * by byte, so alignment and the machine's byte order do not matter. A failed read gives 0, which a
 * caller cannot tell from a stored 0.
 */
#include "engine/drawing/entry/ZRenderEntryPrims.h"

#include <cstring>

#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

std::uint8_t ZEntryPrim::U8(std::uint32_t at) const { return Has(at, 1) ? m_pData[at] : 0; }

std::uint16_t ZEntryPrim::U16(std::uint32_t at) const {
  if (!Has(at, 2)) return 0;
  return std::uint16_t(m_pData[at] | (m_pData[at + 1] << 8));
}

std::uint32_t ZEntryPrim::U32(std::uint32_t at) const {
  if (!Has(at, 4)) return 0;
  // Bytes 78 56 34 12 read as 0x12345678.
  return std::uint32_t(m_pData[at]) | (std::uint32_t(m_pData[at + 1]) << 8) | (std::uint32_t(m_pData[at + 2]) << 16) |
         (std::uint32_t(m_pData[at + 3]) << 24);
}

float ZEntryPrim::F32(std::uint32_t at) const {
  const std::uint32_t bits = U32(at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint16_t ZEntryPrim::Type() const { return Has(0, primdata::kCommonHeaderSize) ? U16(primdata::kType) : 0xFFFFu; }

ZEntryPrim ViewEntryPrim(PrimRef ref) {
  ZEntryPrim view;
  if (ref == 0) return view;
  if (primdata::IsDirectRef(ref)) {
    view.m_pData = ResolvePrimRef(ref);
    view.m_nSize = view.m_pData ? DirectPrimRefSize(ref) : 0;
    return view;
  }
  // Anything else is a handle, checked against the table size before it is used as an index.
  if (ref >= primdata::kHandleTableSize) return view;
  const IPrimAccessHost* host = GetPrimAccessHost();
  view.m_pData = g_PrimHandleTable[ref];
  view.m_nSize = view.m_pData && host ? host->PrimBlockSize(ref) : 0;
  // A block of unknown size, as when no host is installed, is treated as missing, because no read
  // from it could be checked.
  if (view.m_nSize == 0) view.m_pData = nullptr;
  return view;
}

}  // namespace vq
