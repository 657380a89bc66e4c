/*
 * Describes an item that holds other items and decides which ones may go in. The accepted
 * templates, the capacity and the closed flag come from the scene; stage 0 may then replace the
 * capacity by the number of place children. CanContain compares an item's template reference with
 * the accepted list and does not look at the capacity, so a caller has to check for room itself.
 */
#include "engine/geomsextend/items/ZItemTemplateContainer.h"

#include <cstring>
#include <cstdio>
#include <iterator>

#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq {

namespace itemcontainer {

using C = ZItemTemplateContainer;
using itemprops::kScene;
using itemprops::OffsetOf;
using itemprops::PlainField;

const RTP::cProperty kProperties[] = {
    {"m_Accepted", kScene, OffsetOf(&C::m_pAccepted), &itemprops::RefListField, &itemprops::RefListField},
    {"m_Capacity", kScene, OffsetOf(&C::m_Capacity), &PlainField<std::uint32_t>, &PlainField<std::uint32_t>},
    {"m_bClosed", kScene, OffsetOf(&C::m_bClosed), &PlainField<bool>, &PlainField<bool>},
};

// Whether `pattern` occurs in `text`, letters compared case-blind.
bool ContainsNoCase(const char* text, const char* pattern) {
  // An empty pattern matches any text but an empty one. Only the letters A to Z are folded.
  const std::size_t n = std::strlen(pattern);
  for (; *text; ++text) {
    std::size_t i = 0;
    for (; i < n; ++i) {
      // A match that would run past the end of the text meets its terminating zero, which differs
      // from the pattern's letter, so nothing beyond it is read.
      char a = text[i], b = pattern[i];
      if (a >= 'A' && a <= 'Z') a = char(a + 32);
      if (b >= 'A' && b <= 'Z') b = char(b + 32);
      if (a != b) break;
    }
    if (i == n) return true;
  }
  return false;
}

}  // namespace itemcontainer

ZGeomClassEntry& ZItemTemplateContainer::StaticClassEntry() { return geomclass::ZItemTemplateContainer; }

static constexpr ZSceneValue kZItemTemplateContainerValueRows[] = {
    {"m_Accepted", ZSceneValueType::kGeoms},
    {"m_Capacity", ZSceneValueType::kInt},
    {"m_bClosed", ZSceneValueType::kBool},
};
const ZSceneValues ZItemTemplateContainer::s_SceneValues{kZItemTemplateContainerValueRows,
                                                         std::size(kZItemTemplateContainerValueRows),
                                                         &ZItemTemplate::s_SceneValues};

static bool IsItemTemplateGeom(const ZGEOM* geom) { return ZItemTemplate::IsKindOfItemTemplate(geom); }

bool ZItemTemplateContainer::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  const char* owner = m_pBaseGeom->GetDisplayName();
  // -1 is the unlimited capacity (0xFFFFFFFF); other negative counts are refused.
  std::int32_t capacity = std::int32_t(m_Capacity);
  // The local starts from the present capacity, so a value that TakeInt leaves alone writes the
  // same number back. The casts carry 0xFFFFFFFF to -1 and back unchanged.
  if (itemscene::TakeInt(stream, value, "m_Capacity", capacity, -1, 0x7FFFFFFF, owner)) {
    m_Capacity = std::uint32_t(capacity);
    return true;
  }
  return itemscene::TakeBool(stream, value, "m_bClosed", m_bClosed) ||
         ZItemTemplate::SetSceneProperty(stream, value);
}

bool ZItemTemplateContainer::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                           const std::vector<ZPackedItem>& elements) {
  return itemscene::TakeRefList(stream, key, elements, "m_Accepted", *m_pAccepted, m_pBaseGeom->GetDisplayName(),
                                &IsItemTemplateGeom);
}

// The list is made here because SetSceneArray, CopyFrom and CanContain use it without a null test.
ZItemTemplateContainer::ZItemTemplateContainer() : m_pAccepted(std::make_unique<REFTAB>(8, 0)) {}

ZItemTemplateContainer::~ZItemTemplateContainer() = default;

const RTP::cDescriptor* ZItemTemplateContainer::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZItemTemplate::GetPropertyDescriptor(), itemcontainer::kProperties,
                                           int(std::size(itemcontainer::kProperties))};
  return &descriptor;
}

std::int32_t ZItemTemplateContainer::GetTemplateKind() const { return ZItemContainer::kClassConstant; }

// Only direct children are counted, and the letter case of their names does not matter. The base
// version is not called, since an enabled plain template deletes itself there.
void ZItemTemplateContainer::OnInitStage0() {
  std::uint32_t places = 0;
  for (ZBaseGeom* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    const char* name = child->GetName();
    if (name && itemcontainer::ContainsNoCase(name, "Pos_Place")) ++places;
  }
  // The places win over the scene's value: an open container set to 10 with three "Pos_Place"
  // children ends with 3. A closed one, or one without places, keeps its setting.
  if (!m_bClosed && places != 0) m_Capacity = places;
}

void ZItemTemplateContainer::CopyFrom(ZGEOM* other) {
  ZItemTemplate::CopyFrom(other);
  if (!other || other->GetClassInfo() != GetClassInfo()) return;
  auto* source = static_cast<ZItemTemplateContainer*>(other);
  const int count = source->m_pAccepted->GetCount();
  // Adds to whatever the list already holds; it is not cleared first.
  for (int i = 0; i < count; ++i) m_pAccepted->Add(source->m_pAccepted->GetAt(i));
}

bool ZItemTemplateContainer::CanContain(const ZItem* item) const {
  // Refusing containers, derived kinds included, means that one can never be nested in another,
  // even if its template is on the list.
  if (!item || item->IsKindOf<ZItemContainer>()) return false;
  const ZGEOMREF templ = item->GetTemplateRef();
  // An item without a template has reference 0 and is refused before the list is searched.
  return templ != 0 && m_pAccepted->Contains(RefWord(templ));
}

void ZItemTemplateContainer::DescribeSelf(std::string& out) const {
  ZItemTemplate::DescribeSelf(out);
  char text[96];
  // The signed cast prints the unlimited capacity as -1, the way a scene writes it.
  std::snprintf(text, sizeof text, " capacity=%d closed=%d accepted=%d", std::int32_t(m_Capacity), m_bClosed ? 1 : 0,
                m_pAccepted->GetCount());
  out += text;
}

}  // namespace vq
