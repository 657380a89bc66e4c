/*
 * Keeps one test weapon in step with an index into a table of weapon template references. OnInit
 * fills the table and makes the first weapon; after that SetCurrentIndex only moves the index, and
 * the next OnFrameUpdate sees that the weapon's template differs from the table entry and rebuilds
 * it. The group reference has to be loaded before OnInit, which reads it once.
 */
#include "engine/geomsextend/items/ZWeaponTest.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/system/input/ZActionManager.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZWeaponTest, ZGROUP, WeaponTest, 0, 0x30, &ZWeaponTest::s_SceneValues);

void LinkWeaponTest() {}

namespace weapontest {

// Each action bound as "name=trigger(device,control)", the form the action-script parser reads.
constexpr const char* kBindings =
    "FireShot2Control={MenuUp=tap(gc,right1);MenuDown=tap(gc,right2);Fire=hold(gc,cross);Reload=hold(gc,triangle);"
    "Chamber=hold(gc,circle);};";

// The offset is counted from the ZSerializableBase part, not from the start of the object, as the
// class has several bases. The static buffer only supplies an aligned address; no ZWeaponTest is
// constructed in it.
std::uint32_t TemplatesOffset() {
  alignas(ZWeaponTest) static unsigned char probe[sizeof(ZWeaponTest)];
  auto* object = reinterpret_cast<ZWeaponTest*>(probe);
  return std::uint32_t(reinterpret_cast<const char*>(&object->m_rTemplates) -
                       reinterpret_cast<const char*>(static_cast<ZSerializableBase*>(object)));
}

}  // namespace weapontest

const RTP::cDescriptor* ZWeaponTest::GetPropertyDescriptor() const {
  static const RTP::cProperty properties[] = {
      {"m_rTemplates", itemprops::kBoth, weapontest::TemplatesOffset(), &itemprops::PlainField<ZGEOMREF>,
       &itemprops::PlainField<ZGEOMREF>},
  };
  // Only the group reference is listed here, after the base's properties; OnInit rebuilds the
  // table, index and weapon from it.
  static const RTP::cDescriptor descriptor{ZBaseConRout::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

static constexpr ZSceneValue kZWeaponTestValueRows[] = {
    {"m_rTemplates", ZSceneValueType::kGeoms},
};
const ZSceneValues ZWeaponTest::s_SceneValues{kZWeaponTestValueRows, std::size(kZWeaponTestValueRows)};

bool ZWeaponTest::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rTemplates")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "WeaponTest")) return false;
  // Only the first reference counts: a list of 7 and 9 stores 7, and an empty list clears the
  // field.
  m_rTemplates = refs.empty() ? 0 : refs.front();
  return true;
}

void ZWeaponTest::OnInit() {
  if (g_pActionManager && !g_pActionManager->ParseScript(weapontest::kBindings))
    Log("WeaponTest: the action manager did not take the \"FireShot2Control\" bindings");
  m_nTemplates = 0;
  ZGEOM* group = GetGeomFromRef(m_rTemplates);
  if (group && group->IsKindOf<ZGROUP>()) {
    int skipped = 0;
    for (ZBaseGeom* child = static_cast<ZGROUP*>(group)->GetFirstChild(); child; child = child->GetNextSibling()) {
      ZGEOM* geom = child->GetGeom();
      if (!geom || !geom->IsKindOf<ZItemTemplateWeapon>()) continue;
      // The loop runs on when the table is full so that the log can give the excess: 103 templates
      // store 100 and skip 3.
      if (m_nTemplates == kMaxTemplates) {
        ++skipped;
        continue;
      }
      m_Templates[m_nTemplates++] = GetRefFromGeom(geom);
    }
    if (skipped)
      Log("WeaponTest: \"%s\" holds more than %d weapon templates; %d are left out", group->GetBaseGeom()->GetDisplayName(),
          kMaxTemplates, skipped);
  }
  m_nCurrent = 0;
  CreateTestWeapon();
  EnableFrameUpdate(false);
}

void ZWeaponTest::SetCurrentIndex(int index) {
  if (m_nTemplates == 0) return;
  // With 5 templates, -2 becomes 0 and 9 becomes 4. An empty table has returned already, since the
  // upper clamp would give -1.
  m_nCurrent = index < 0 ? 0 : index >= m_nTemplates ? m_nTemplates - 1 : index;
}

void ZWeaponTest::CreateTestWeapon() {
  if (auto* old = static_cast<ZItem*>(GetGeomFromRef(m_rWeapon))) old->Delete();
  // Cleared before the early returns below, so a failed rebuild leaves no reference to the deleted
  // weapon.
  m_rWeapon = 0;
  ZGROUP* owner = GetOwnerGeom();
  if (!owner || m_nTemplates == 0) return;
  ZGEOM* geom = GetGeomFromRef(m_Templates[m_nCurrent]);
  if (!geom || !geom->IsKindOf<ZItemTemplateWeapon>()) return;
  ZItem* weapon = static_cast<ZItemTemplateWeapon*>(geom)->CreateItem(owner, kItemCreateTag, false, false);
  if (!weapon) return;
  m_rWeapon = GetRefFromGeom(weapon);
  if (weapon->IsKindOf<ZItemWeapon>()) static_cast<ZItemWeapon*>(weapon)->SetTriggerDown(true);
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  ZMat3::RotateEuler(rotation, ZVec3{0.0f, 0.0f, 1.5707964f});
  weapon->PlaceByAttachBox(rotation, ZVec3{0.0f, 0.0f, 0.0f});
}

void ZWeaponTest::OnFrameUpdate() {
  if (m_nTemplates == 0) return;
  auto* weapon = static_cast<ZItem*>(GetGeomFromRef(m_rWeapon));
  // A missing weapon also counts as a mismatch, so a failed creation is tried again on each
  // update.
  if (!weapon || weapon->GetTemplateRef() != m_Templates[m_nCurrent]) CreateTestWeapon();
}

}  // namespace vq
