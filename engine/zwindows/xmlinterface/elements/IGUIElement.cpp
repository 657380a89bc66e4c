#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

namespace {

struct ElementNamedValue {
  ZXMLName name;
  std::int32_t value;
};

constexpr ElementNamedValue kElementFontNames[] = {{"Header", IGUIElement::kFontHeader},
                                 {"Menu", IGUIElement::kFontMenu},
                                 {"Text", IGUIElement::kFontText}};
constexpr ElementNamedValue kElementAlignmentNames[] = {{"Left", IGUIElement::kAlignLeft},
                                      {"Right", IGUIElement::kAlignRight},
                                      {"Center", IGUIElement::kAlignCenter}};

// A value the table does not name keeps `out` as it was. In line, each entry compared byte by
// byte: most compares end at the first byte, sooner than a value's head is worked out.
template <std::size_t N>
inline void ReadNamedElementValue(std::int32_t& out, const char** attributes, const ZXMLName& name,
                                  const ElementNamedValue (&table)[N]) {
  const char* value = FindXMLAttribute(attributes, name);
  if (!value) return;
  for (const ElementNamedValue& entry : table) {
    if (XMLNameEquals(value, entry.name)) {
      out = entry.value;
      return;
    }
  }
}

}  // namespace

void IGUIElement::LogUndefinedName(const char* what, const char* name) const {
  const std::string where = ZXMLAttrScope::Describe();
  Log("Menu: %s%selement \"%s\" names the %s \"%s\", which is not defined; it has none", where.c_str(),
      where.empty() ? "" : ": ", m_Name, what, name);
}

void IGUIElement::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  m_pRegistry = registry;
  // The names are only looked up: read in place, not copied.
  if (const char* name = FindXMLAttribute(attributes, "ColorSet")) {
    m_pColorSet = registry ? registry->FindColorSet(name) : nullptr;
    if (!m_pColorSet) {
      LogUndefinedName("colour set", name);
    }
  }
  ReadNamedElementValue(m_nFont, attributes, "Font", kElementFontNames);
  ReadNamedElementValue(m_nAlignment, attributes, "Alignment", kElementAlignmentNames);
  if (const char* name = FindXMLAttribute(attributes, "ButtonGraphic")) {
    m_pButtonGraphic = registry ? registry->FindButtonGraphic(name) : nullptr;
    if (!m_pButtonGraphic) {
      LogUndefinedName("button graphic", name);
    }
  }
  ReadXMLAttrBool(m_bShadow, attributes, "Shadow");
}

ZXMLGUISystem* IGUIElement::GetElementSystem() const {
  ZMenuElements* registry = m_pRegistry ? m_pRegistry : FindMenuElements();
  return registry ? registry->GetGUISystem() : nullptr;
}

ZGUILayout* IGUIElement::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                     ZWINGROUP* /*parent*/) {
  *out = ZGUILayout{};
  return out;
}

}  // namespace vq
