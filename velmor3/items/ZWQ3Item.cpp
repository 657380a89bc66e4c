/*
 * Builds the game's ordinary items and their templates, and holds the helpers that the container,
 * weapon and script-hook code share. A template turns scene values into take flags and
 * carry-animation names and gets its item type from its own name at stage 0; an item looks for its
 * model at stage 3. Questions about type and most uses then run from the item to its template. The
 * used-variant code goes from an item's type to a template name, searches the level's weapons
 * group for it and lets that template make the new item.
 */
#include "velmor3/items/ZWQ3Item.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/items/ZLaserAim.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemScriptHooks.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

// The same names are written out again in SetSceneProperty and TakeCarryAnimName, so a new value
// has to be added both here and there.
static constexpr ZSceneValue kZWQ3ItemTemplateValueRows[] = {
    {"m_bTakeFlag1", ZSceneValueType::kBool},
    {"m_bTakeFlag2", ZSceneValueType::kBool},
    {"m_sCarryAnim1", ZSceneValueType::kString},
    {"m_sCarryAnim2", ZSceneValueType::kString},
};
// The last member links to the base's table, so only the values this class adds are listed above.
const ZSceneValues ZWQ3ItemTemplate::s_SceneValues{kZWQ3ItemTemplateValueRows, std::size(kZWQ3ItemTemplateValueRows),
                                                   &ZItemTemplate::s_SceneValues};

// The first call that returns true ends the chain, and the base is asked last, for a value none of
// the others took.
bool ZWQ3ItemTemplate::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return itemscene::TakeBool(stream, value, "m_bTakeFlag1", m_bTakeFlag1) ||
         itemscene::TakeBool(stream, value, "m_bTakeFlag2", m_bTakeFlag2) ||
         TakeCarryAnimName(stream, value, m_CarryAnims) || ZItemTemplate::SetSceneProperty(stream, value);
}

bool TakeCarryAnimName(ISerializerStream& stream, const ZPackedItem& value, ZWQ3CarryAnims& carry) {
  // The position of a name is its index in carry.names, so "m_sCarryAnim2" fills names[1].
  static constexpr const char* kNames[ZWQ3CarryAnims::kCount] = {"m_sCarryAnim1", "m_sCarryAnim2"};
  for (int i = 0; i < ZWQ3CarryAnims::kCount; ++i) {
    if (!sceneprop::Is(stream, value.key, kNames[i])) continue;
    // A known key with a value of another kind leaves `carry` unchanged and counts as not taken,
    // so the caller passes it on to its base class.
    if (value.kind != ZPackedItem::kString) return false;
    carry.names[i] = value.text;
    return true;
  }
  return false;
}

// The result points into the template itself: writes through it are seen by every item of that
// template, and it must not outlive the template. Weapon templates have no such member and give
// null.
ZWQ3CarryAnims* CarryAnimsOfTemplate(ZItemTemplate* templ) {
  if (!templ) return nullptr;
  if (templ->IsKindOf<ZWQ3ItemTemplate>()) return &static_cast<ZWQ3ItemTemplate*>(templ)->m_CarryAnims;
  if (templ->IsKindOf<ZWQ3ItemTemplateContainer>())
    return &static_cast<ZWQ3ItemTemplateContainer*>(templ)->m_CarryAnims;
  return nullptr;
}

namespace geomclass {

ZGeomClassEntry ZWQ3ItemTemplate(::vq::ZWQ3ItemTemplate::kClassConstant,
                                 ZGeomClassInfo("ZWQ3ItemTemplate", sizeof(::vq::ZWQ3ItemTemplate), "ZItemTemplate",
                                                ::vq::ZWQ3ItemTemplate::kClassConstant)
                                     .WithSceneValues(::vq::ZWQ3ItemTemplate::s_SceneValues),
                                 &CreateGeomOfClass<::vq::ZWQ3ItemTemplate>);
// Inside geomclass the entry's name hides the class of the same name, hence the ::vq:: in front of
// it. The item adds no scene values of its own and registers with those of ZItem.
ZGeomClassEntry ZWQ3Item(::vq::ZWQ3Item::kClassConstant,
                         ZGeomClassInfo("ZWQ3Item", sizeof(::vq::ZWQ3Item), "ZItem", ::vq::ZWQ3Item::kClassConstant)
                             .WithSceneValues(::vq::ZItem::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZWQ3Item>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3ItemTemplate::StaticClassEntry() { return geomclass::ZWQ3ItemTemplate; }
ZGeomClassEntry& ZWQ3Item::StaticClassEntry() { return geomclass::ZWQ3Item; }

// The returned entries are not used: the calls make the linker keep the files that define them,
// whose static entries then register. This file's own two entries need no call, since whoever
// calls this function already links the file.
void LinkGameItems() {
  ZWQ3ItemWeapon::StaticClassEntry();
  ZLaserAim::StaticClassEntry();
  ZWQ3ItemContainer::StaticClassEntry();
  InstallGameItemScriptHooks();
}

// The three template classes each declare their own pair of flags and share no game base that has
// them, so each needs its own cast.
bool ItemTemplateCanBeTaken(const ZItemTemplate* templ) {
  if (!templ) return false;
  if (templ->IsKindOf<ZWQ3ItemTemplate>()) {
    const auto& game = static_cast<const ZWQ3ItemTemplate&>(*templ);
    return game.m_bTakeFlag1 || game.m_bTakeFlag2;
  }
  if (templ->IsKindOf<ZWQ3ItemTemplateWeapon>()) {
    const auto& game = static_cast<const ZWQ3ItemTemplateWeapon&>(*templ);
    return game.m_bTakeFlag1 || game.m_bTakeFlag2;
  }
  if (templ->IsKindOf<ZWQ3ItemTemplateContainer>()) {
    const auto& game = static_cast<const ZWQ3ItemTemplateContainer&>(*templ);
    return game.m_bTakeFlag1 || game.m_bTakeFlag2;
  }
  return false;
}

// Missing game data, a null name and a negative answer all end as 0, so callers have one value to
// test for no type.
std::int32_t ItemTypeOfTemplateName(const char* name) {
  const std::int32_t type = g_pGameData && name ? g_pGameData->GetItemTypeByName(name) : 0;
  return type > 0 ? type : 0;
}

// Only direct children are looked at, and the first match wins. WildcardCompare gives 0 for a
// match, so "Ground_01" fits and "MyGround" does not.
ZGEOMREF FindItemModel(const ZGROUP& item) {
  for (ZBaseGeom* child = item.GetFirstChild(); child; child = child->GetNextSibling())
    if (child->GetGeom() && WildcardCompare(child->GetDisplayName(), "Ground*") == 0)
      return GetRefFromGeom(child->GetGeom());
  return 0;
}

// --- Used variants

namespace wq3itemused {

// The close-combat weapons that come out of a kill blood-stained, and the variant's name.
struct UsedVariant {
  std::int32_t type;
  const char* name;
};
// Types not listed have no variant, so a kill leaves those weapons as they are.
constexpr UsedVariant kUsedVariants[] = {
    {37, "CC_BaseballBat_Used_01"}, {39, "CC_FireExtinguisher_Used_01"}, {46, "CC_PickAxe_Used_01"},
    {55, "CC_HedgeCutter_Used_01"}, {201, "CC_Hammer_Used_01"},         {202, "CC_Shovel_Used_01"},
    {235, "CC_Screwdriver_Used_01"},
};

// Items and weapons have separate GetItemType methods without a common game base. Any other class,
// containers included, gives 0, which has no row in the table.
std::int32_t ItemTypeOf(const ZItem& item) {
  if (item.IsKindOf<ZWQ3Item>()) return static_cast<const ZWQ3Item&>(item).GetItemType();
  if (item.IsKindOf<ZWQ3ItemWeapon>()) return static_cast<const ZWQ3ItemWeapon&>(item).GetItemType();
  return 0;
}

}  // namespace wq3itemused

const char* ZWQ3Item::UsedVariantName(std::int32_t itemType) {
  for (const wq3itemused::UsedVariant& row : wq3itemused::kUsedVariants)
    if (row.type == itemType) return row.name;
  return nullptr;
}

// The item passed in is only read; replacing it with the result is left to the caller.
ZItem* ZWQ3Item::CreateUsedVariant(ZItem* item) {
  const char* name = item ? UsedVariantName(wq3itemused::ItemTypeOf(*item)) : nullptr;
  if (!name) return nullptr;
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  // The level value is a geom reference stored as an integer, so it is cast back before it is
  // resolved.
  ZGEOM* groupGeom = scene && scene->FindLevelInt("WeaponsGroup", value) ? GetGeomFromRef(ZGEOMREF(value)) : nullptr;
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  if (!groupGeom || !groupGeom->IsKindOf<ZGROUP>() || !root || !root->IsKindOf<ZGROUP>()) {
    Log("Items: no \"WeaponsGroup\" (or scene root) to find \"%s\" in; the weapon stays as it is", name);
    return nullptr;
  }
  const auto* group = static_cast<const ZGROUP*>(groupGeom);
  ZBaseGeom* record = group->GetBaseGeom();
  // The walk starts at the group's own record, which is stepped past before the first test, and
  // ends when the record becomes null.
  for (group->NextDescendant(record); record; group->NextDescendant(record)) {
    ZGEOM* child = record->GetGeom();
    if (!ZItemTemplate::IsKindOfItemTemplate(child) || !FindNoCase(record->GetDisplayName(), name)) continue;
    auto* templ = static_cast<ZItemTemplate*>(child);
    // The first template whose name fits decides: without a model the search stops here, before
    // any item is made, and later templates are not tried.
    if (!FindItemModel(*templ)) {
      Log("Items: the template \"%s\" has no \"Ground*\" model; no used variant is made", record->GetDisplayName());
      return nullptr;
    }
    return templ->CreateItem(static_cast<ZGROUP*>(root), kItemCreateTag, false, false);
  }
  Log("Items: \"WeaponsGroup\" holds no template \"%s\"; the weapon stays as it is", name);
  return nullptr;
}

// A reference of 0, one that resolves to nothing and a geom that is no linked object all give
// null, so callers need a single test.
ZLNKOBJ* ItemModelOf(ZGEOMREF model) {
  ZGEOM* geom = model ? GetGeomFromRef(model) : nullptr;
  return geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom) : nullptr;
}

// --- Template

void ZWQ3ItemTemplate::OnInitStage0() {
  // Set before the base stage, so the type is already known while that stage runs.
  m_lItemType = ItemTypeOfTemplateName(m_pBaseGeom->GetDisplayName());
  ZItemTemplate::OnInitStage0();
}

// This is the class constant of the items to be made, 0x10042A, not the template's own 0x100428.
std::int32_t ZWQ3ItemTemplate::GetTemplateKind() const { return ZWQ3Item::kClassConstant; }

// --- Item

void ZWQ3Item::OnInitStage3() {
  // The reference is taken while the object surely exists. If it no longer leads here after the
  // base stage, the object may be gone and no member may be touched.
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItem::OnInitStage3();
  if (GetGeomFromRef(self) != this) return;
  FindModel();
}

std::int32_t ZWQ3Item::GetItemType() const {
  // An own type of 0 means not set, so SetItemType(0) brings the template's type back.
  if (m_lItemType != 0) return m_lItemType;
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZWQ3ItemTemplate>() ? static_cast<ZWQ3ItemTemplate*>(templ)->GetItemType() : 0;
}

std::uint32_t ZWQ3Item::GetMaxUseCount() const {
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZWQ3ItemTemplate>() ? static_cast<ZWQ3ItemTemplate*>(templ)->m_nMaxUseCount : 0;
}

// With a most of 3, a count of 3 is kept while 0 and 4 both give 0. Without a game template the
// most is 0, so every count becomes 0.
void ZWQ3Item::SetUseCount(std::uint32_t count) { m_nUseCount = count >= 1 && count <= GetMaxUseCount() ? count : 0; }

}  // namespace vq
