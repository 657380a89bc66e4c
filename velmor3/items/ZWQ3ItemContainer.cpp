/*
 * Gives carried containers the same treatment as ordinary items, on top of the engine's container
 * classes. The template takes the flags and carry names from scene data and its item type from its
 * name; the container finds its model at stage 3 and asks its template for the type. The name
 * lookup, model search and carry-name parsing are the shared functions of ZWQ3Item.
 */
#include "velmor3/items/ZWQ3ItemContainer.h"

#include <iterator>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "velmor3/items/ZWQ3Item.h"

namespace vq {

// Has to agree with the names that SetSceneProperty below compares against.
static constexpr ZSceneValue kZWQ3ItemTemplateContainerValueRows[] = {
    {"m_bTakeFlag1", ZSceneValueType::kBool},
    {"m_bTakeFlag2", ZSceneValueType::kBool},
    {"m_sCarryAnim1", ZSceneValueType::kString},
    {"m_sCarryAnim2", ZSceneValueType::kString},
};
const ZSceneValues ZWQ3ItemTemplateContainer::s_SceneValues{kZWQ3ItemTemplateContainerValueRows,
                                                            std::size(kZWQ3ItemTemplateContainerValueRows),
                                                            &ZItemTemplateContainer::s_SceneValues};

// Stops at the first call that takes the value; whatever is left goes to the engine's container
// template.
bool ZWQ3ItemTemplateContainer::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return itemscene::TakeBool(stream, value, "m_bTakeFlag1", m_bTakeFlag1) ||
         itemscene::TakeBool(stream, value, "m_bTakeFlag2", m_bTakeFlag2) ||
         TakeCarryAnimName(stream, value, m_CarryAnims) || ZItemTemplateContainer::SetSceneProperty(stream, value);
}

namespace geomclass {

ZGeomClassEntry ZWQ3ItemTemplateContainer(::vq::ZWQ3ItemTemplateContainer::kClassConstant,
                                          ZGeomClassInfo("ZWQ3ItemTemplateContainer",
                                                         sizeof(::vq::ZWQ3ItemTemplateContainer),
                                                         "ZItemTemplateContainer",
                                                         ::vq::ZWQ3ItemTemplateContainer::kClassConstant)
                                              .WithSceneValues(::vq::ZWQ3ItemTemplateContainer::s_SceneValues),
                                          &CreateGeomOfClass<::vq::ZWQ3ItemTemplateContainer>);
// The container has no scene values beyond the engine's, so it registers with the table of
// ZItemContainer.
ZGeomClassEntry ZWQ3ItemContainer(::vq::ZWQ3ItemContainer::kClassConstant,
                                  ZGeomClassInfo("ZWQ3ItemContainer", sizeof(::vq::ZWQ3ItemContainer), "ZItemContainer",
                                                 ::vq::ZWQ3ItemContainer::kClassConstant)
                                      .WithSceneValues(::vq::ZItemContainer::s_SceneValues),
                                  &CreateGeomOfClass<::vq::ZWQ3ItemContainer>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3ItemTemplateContainer::StaticClassEntry() { return geomclass::ZWQ3ItemTemplateContainer; }
ZGeomClassEntry& ZWQ3ItemContainer::StaticClassEntry() { return geomclass::ZWQ3ItemContainer; }

void ZWQ3ItemTemplateContainer::OnInitStage0() {
  // Comes before the base stage so that the type can already be read during it.
  m_lItemType = ItemTypeOfTemplateName(m_pBaseGeom->GetDisplayName());
  ZItemTemplateContainer::OnInitStage0();
}

// Names the class of the containers made from this template, not the template's own class.
std::int32_t ZWQ3ItemTemplateContainer::GetTemplateKind() const { return ZWQ3ItemContainer::kClassConstant; }

void ZWQ3ItemContainer::OnInitStage3() {
  // Held across the base stage to find out whether this object survived it; FindModel writes a
  // member and must not run on a deleted container.
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItemContainer::OnInitStage3();
  if (GetGeomFromRef(self) != this) return;
  FindModel();
}

void ZWQ3ItemContainer::FindModel() { m_rModel = FindItemModel(*this); }

// The container stores no type of its own, unlike ZWQ3Item, so the answer is 0 whenever its
// template is missing or of another class.
std::int32_t ZWQ3ItemContainer::GetItemType() const {
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZWQ3ItemTemplateContainer>()
             ? static_cast<ZWQ3ItemTemplateContainer*>(templ)->GetItemType()
             : 0;
}

}  // namespace vq
