/*
 * Reads the three state colours of a menu colour set and hands them out by index. A colour is
 * packed from four decimal components or taken whole from one number, and text that fits neither
 * form keeps the earlier colour.
 */
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"

#include <cstdio>

#include "common/basic/ZAssert.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

// "r,g,b,a" packs to 0xAARRGGBB; anything else is read as one number in C form.
static void ReadColor(std::uint32_t& out, const char** attributes, const ZXMLName& name) {
  const char* value = FindXMLAttribute(attributes, name);
  if (!value) return;
  int r = 0, g = 0, b = 0, a = 0;
  // All four components must be read for this form to count. "255,128,0,255" gives 0xFFFF8000;
  // each keeps only its low 8 bits, so 256 becomes 0.
  if (std::sscanf(value, "%d,%d,%d,%d", &r, &g, &b, &a) == 4) {
    out = (std::uint32_t(a & 0xFF) << 24) | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) |
          std::uint32_t(b & 0xFF);
    return;
  }
  std::int32_t number = 0;
  // The cast keeps the bits, so -1 becomes 0xFFFFFFFF, opaque white.
  if (ScanXMLAttrInt(number, attributes, name)) out = static_cast<std::uint32_t>(number);
}

void ZColorSet::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  ReadColor(m_NormalColor, attributes, "NormalColor");
  ReadColor(m_FocusColor, attributes, "FocusColor");
  ReadColor(m_DisableColor, attributes, "DisableColor");
}

std::uint32_t ZColorSet::GetColor(std::int32_t index) const {
  VQ_ASSERT_MSG(index >= kNormal && index <= kDisable, "colour set index outside 0 to 2");
  switch (index) {
    case kFocus:
      return m_FocusColor;
    case kDisable:
      return m_DisableColor;
    // Also answers an index outside the range wherever the assertion does not stop the program.
    default:
      return m_NormalColor;
  }
}

}  // namespace vq
