/*
 * Reads the attributes that menu elements share and supplies the plain defaults for views and for
 * finding the menu system. Reading has two paths: when a template is involved and the element's
 * own pairs name none of the five values, it copies what an earlier element worked out; otherwise
 * it looks each name up and, if nothing was missing, may store the result in the template's record
 * for the next element. The registry passed in is kept, because the colour set and button graphic
 * belong to it and the menu system is reached through it later.
 */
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

// A value the table does not name keeps `out` as it was; true when it was set. In line, each
// entry compared byte by byte: most compares end at the first byte, sooner than a value's head
// is worked out.
template <std::size_t N>
inline bool ReadNamedElementValue(std::int32_t& out, const char** attributes, const ZXMLName& name,
                                  const ElementNamedValue (&table)[N]) {
  const char* value = FindXMLAttribute(attributes, name);
  if (!value) return false;
  // The first entry that matches wins. Font="Text" gives 2, while a word outside the table returns
  // false and leaves the caller's value alone.
  for (const ElementNamedValue& entry : table) {
    if (XMLNameEquals(value, entry.name)) {
      out = entry.value;
      return true;
    }
  }
  return false;
}

constexpr ZXMLName kColorSetName = "ColorSet";
constexpr ZXMLName kFontName = "Font";
constexpr ZXMLName kAlignmentName = "Alignment";
constexpr ZXMLName kButtonGraphicName = "ButtonGraphic";
constexpr ZXMLName kShadowName = "Shadow";
// An element whose own pairs may name any of these reads them all itself.
constexpr std::uint64_t kTemplateValueBuckets =
    ZXMLAttrIndex::BucketBit(kColorSetName) | ZXMLAttrIndex::BucketBit(kFontName) |
    ZXMLAttrIndex::BucketBit(kAlignmentName) | ZXMLAttrIndex::BucketBit(kButtonGraphicName) |
    ZXMLAttrIndex::BucketBit(kShadowName);

}  // namespace

void IGUIElement::LogUndefinedName(const char* what, const char* name) const {
  // An empty description drops the ": " as well, so the message then begins with the element
  // itself.
  const std::string where = ZXMLAttrScope::Describe();
  Log("Menu: %s%selement \"%s\" names the %s \"%s\", which is not defined; it has none", where.c_str(),
      where.empty() ? "" : ": ", m_Name, what, name);
}

void IGUIElement::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  m_pRegistry = registry;
  // The values come from the template alone when the element's own pairs name none of them.
  const ZXMLAttrIndex* index = ZXMLAttrIndex::For(attributes);
  ZGUIElementTemplateValues* shared = index ? index->GetTemplateValues() : nullptr;
  // The test goes by bucket, so it may say yes for a pair that only shares a bucket with one of
  // the five names. That costs a full read and stores nothing; it does not give a wrong value.
  if (shared && index->OwnMayHoldAny(kTemplateValueBuckets)) shared = nullptr;
  if (shared && shared->resolved) {
    using V = ZGUIElementTemplateValues;
    // Only fields with their bit set are copied. A field the template does not name keeps what
    // this element already held, such as a default colour set given to it earlier.
    if (shared->taken & V::kColorSet) m_pColorSet = shared->colorSet;
    if (shared->taken & V::kFont) m_nFont = shared->font;
    if (shared->taken & V::kAlignment) m_nAlignment = shared->alignment;
    if (shared->taken & V::kButtonGraphic) m_pButtonGraphic = shared->buttonGraphic;
    if (shared->taken & V::kShadow) m_bShadow = shared->shadow;
    return;
  }

  std::uint8_t taken = 0;
  bool missing = false;
  // The names are only looked up: read in place, not copied.
  if (const char* name = FindXMLAttribute(attributes, kColorSetName)) {
    // A name that is not found, or a null registry, replaces the earlier colour set with null.
    // Font and alignment differ: an unknown word there keeps the old value.
    m_pColorSet = registry ? registry->FindColorSet(name) : nullptr;
    taken |= ZGUIElementTemplateValues::kColorSet;
    if (!m_pColorSet) {
      missing = true;
      LogUndefinedName("colour set", name);
    }
  }
  if (ReadNamedElementValue(m_nFont, attributes, kFontName, kElementFontNames)) {
    taken |= ZGUIElementTemplateValues::kFont;
  }
  if (ReadNamedElementValue(m_nAlignment, attributes, kAlignmentName, kElementAlignmentNames)) {
    taken |= ZGUIElementTemplateValues::kAlignment;
  }
  if (const char* name = FindXMLAttribute(attributes, kButtonGraphicName)) {
    m_pButtonGraphic = registry ? registry->FindButtonGraphic(name) : nullptr;
    taken |= ZGUIElementTemplateValues::kButtonGraphic;
    if (!m_pButtonGraphic) {
      missing = true;
      LogUndefinedName("button graphic", name);
    }
  }
  if (ReadXMLAttrBool(m_bShadow, attributes, kShadowName)) taken |= ZGUIElementTemplateValues::kShadow;
  // A non-null record at this point means the element's own pairs name none of the five, so the
  // values marked in taken came from the template. After a missing name the record stays
  // unresolved and the next element looks everything up again. Fields without their bit are stored
  // too, but the fast path ignores them.
  if (shared && !missing) {
    shared->resolved = true;
    shared->taken = taken;
    shared->colorSet = m_pColorSet;
    shared->font = m_nFont;
    shared->alignment = m_nAlignment;
    shared->buttonGraphic = m_pButtonGraphic;
    shared->shadow = m_bShadow;
  }
}

ZXMLGUISystem* IGUIElement::GetElementSystem() const {
  ZMenuElements* registry = m_pRegistry ? m_pRegistry : FindMenuElements();
  return registry ? registry->GetGUISystem() : nullptr;
}

// An element that does not override this shows nothing: the cleared record has zero size, no
// navigation ends and is not linkable.
ZGUILayout* IGUIElement::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                     ZWINGROUP* /*parent*/) {
  *out = ZGUILayout{};
  return out;
}

}  // namespace vq
