/*
 * Adds the game's behaviour to the engine's weapons, with bombs and custom weapons as special
 * kinds. Templates take flags from scene data and their type from their name; weapons find their
 * model at stage 3 and read the type back through the template. Firing runs the engine's shot
 * first and then makes the noise in the holder's name. Upgrades of a custom weapon are collected
 * in its template and reach the weapon only when RefreshUpgradeAttachments copies them.
 */
#include "velmor3/items/ZWQ3ItemWeapon.h"

#include <iterator>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "velmor3/items/ZWQ3Item.h"

namespace vq {

// Unlike the item and container templates, this one takes no carry-animation names.
static constexpr ZSceneValue kZWQ3ItemTemplateWeaponValueRows[] = {
    {"m_bTakeFlag1", ZSceneValueType::kBool},
    {"m_bTakeFlag2", ZSceneValueType::kBool},
    {"m_bStorable", ZSceneValueType::kBool},
    {"m_bHasScope", ZSceneValueType::kBool},
};
const ZSceneValues ZWQ3ItemTemplateWeapon::s_SceneValues{
    kZWQ3ItemTemplateWeaponValueRows, std::size(kZWQ3ItemTemplateWeaponValueRows), &ZItemTemplateWeapon::s_SceneValues};

// Each name must also stand in the rows above. The engine's weapon template gets only what the
// four tests did not take.
bool ZWQ3ItemTemplateWeapon::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return itemscene::TakeBool(stream, value, "m_bTakeFlag1", m_bTakeFlag1) ||
         itemscene::TakeBool(stream, value, "m_bTakeFlag2", m_bTakeFlag2) ||
         itemscene::TakeBool(stream, value, "m_bStorable", m_bStorable) ||
         itemscene::TakeBool(stream, value, "m_bHasScope", m_bHasScope) ||
         ZItemTemplateWeapon::SetSceneProperty(stream, value);
}

namespace geomclass {

ZGeomClassEntry ZWQ3ItemTemplateWeapon(::vq::ZWQ3ItemTemplateWeapon::kClassConstant,
                                       ZGeomClassInfo("ZWQ3ItemTemplateWeapon", sizeof(::vq::ZWQ3ItemTemplateWeapon),
                                                      "ZItemTemplateWeapon",
                                                      ::vq::ZWQ3ItemTemplateWeapon::kClassConstant)
                                           .WithSceneValues(::vq::ZWQ3ItemTemplateWeapon::s_SceneValues),
                                       &CreateGeomOfClass<::vq::ZWQ3ItemTemplateWeapon>);
ZGeomClassEntry ZWQ3ItemWeapon(::vq::ZWQ3ItemWeapon::kClassConstant,
                               ZGeomClassInfo("ZWQ3ItemWeapon", sizeof(::vq::ZWQ3ItemWeapon), "ZItemWeapon",
                                              ::vq::ZWQ3ItemWeapon::kClassConstant)
                                   .WithSceneValues(::vq::ZItemWeapon::s_SceneValues),
                               &CreateGeomOfClass<::vq::ZWQ3ItemWeapon>);
// Bomb templates add no scene values, so they register with the table of the weapon template they
// derive from.
ZGeomClassEntry ZWQ3ItemTemplateBomb(::vq::ZWQ3ItemTemplateBomb::kClassConstant,
                                     ZGeomClassInfo("ZWQ3ItemTemplateBomb", sizeof(::vq::ZWQ3ItemTemplateBomb),
                                                    "ZWQ3ItemTemplateWeapon",
                                                    ::vq::ZWQ3ItemTemplateBomb::kClassConstant)
                                         .WithSceneValues(::vq::ZWQ3ItemTemplateWeapon::s_SceneValues),
                                     &CreateGeomOfClass<::vq::ZWQ3ItemTemplateBomb>);
ZGeomClassEntry ZWQ3ItemBomb(::vq::ZWQ3ItemBomb::kClassConstant,
                             ZGeomClassInfo("ZWQ3ItemBomb", sizeof(::vq::ZWQ3ItemBomb), "ZWQ3ItemWeapon",
                                            ::vq::ZWQ3ItemBomb::kClassConstant)
                                 .WithSceneValues(::vq::ZItemWeapon::s_SceneValues),
                             &CreateGeomOfClass<::vq::ZWQ3ItemBomb>);

// Registered in the same way as the bombs: a base class name for the registry, and the scene
// values of the weapon template.
ZGeomClassEntry ZWQ3ItemWeaponCustomTemplate(
    ::vq::ZWQ3ItemWeaponCustomTemplate::kClassConstant,
    ZGeomClassInfo("ZWQ3ItemWeaponCustomTemplate", sizeof(::vq::ZWQ3ItemWeaponCustomTemplate),
                   "ZWQ3ItemTemplateWeapon", ::vq::ZWQ3ItemWeaponCustomTemplate::kClassConstant)
        .WithSceneValues(::vq::ZWQ3ItemTemplateWeapon::s_SceneValues),
    &CreateGeomOfClass<::vq::ZWQ3ItemWeaponCustomTemplate>);
ZGeomClassEntry ZWQ3ItemWeaponCustom(::vq::ZWQ3ItemWeaponCustom::kClassConstant,
                                     ZGeomClassInfo("ZWQ3ItemWeaponCustom", sizeof(::vq::ZWQ3ItemWeaponCustom),
                                                    "ZWQ3ItemWeapon", ::vq::ZWQ3ItemWeaponCustom::kClassConstant)
                                         .WithSceneValues(::vq::ZItemWeapon::s_SceneValues),
                                     &CreateGeomOfClass<::vq::ZWQ3ItemWeaponCustom>);

}  // namespace geomclass

// LinkGameItems calls only the one of ZWQ3ItemWeapon; that is enough to link this file and so to
// register all six entries.
ZGeomClassEntry& ZWQ3ItemTemplateWeapon::StaticClassEntry() { return geomclass::ZWQ3ItemTemplateWeapon; }
ZGeomClassEntry& ZWQ3ItemWeapon::StaticClassEntry() { return geomclass::ZWQ3ItemWeapon; }
ZGeomClassEntry& ZWQ3ItemTemplateBomb::StaticClassEntry() { return geomclass::ZWQ3ItemTemplateBomb; }
ZGeomClassEntry& ZWQ3ItemBomb::StaticClassEntry() { return geomclass::ZWQ3ItemBomb; }
ZGeomClassEntry& ZWQ3ItemWeaponCustomTemplate::StaticClassEntry() { return geomclass::ZWQ3ItemWeaponCustomTemplate; }
ZGeomClassEntry& ZWQ3ItemWeaponCustom::StaticClassEntry() { return geomclass::ZWQ3ItemWeaponCustom; }

void ZWQ3ItemWeapon::OnProjectileLaunched(ZGEOM* projectile) {
  // Kept as a reference rather than a pointer, because the projectile can disappear before the
  // weapon does; 0 stands for none.
  m_rLastProjectile = projectile ? GetRefFromGeom(projectile) : 0;
}

void ZWQ3ItemTemplateWeapon::OnInitStage0() {
  // Done ahead of the base stage, which can then already rely on the type. Bomb and custom
  // templates get theirs here too unless they override this stage.
  m_lItemType = ItemTypeOfTemplateName(m_pBaseGeom->GetDisplayName());
  ZItemTemplateWeapon::OnInitStage0();
}

std::int32_t ZWQ3ItemTemplateWeapon::GetTemplateKind() const { return ZWQ3ItemWeapon::kClassConstant; }

// Overrides the weapon template's answer, so that a bomb template yields bombs and not plain
// weapons.
std::int32_t ZWQ3ItemTemplateBomb::GetTemplateKind() const { return ZWQ3ItemBomb::kClassConstant; }

std::int32_t ZWQ3ItemWeaponCustomTemplate::GetTemplateKind() const { return ZWQ3ItemWeaponCustom::kClassConstant; }

// Null when the weapon has no template or one of another kind; both upgrade methods rely on this
// test.
ZWQ3ItemWeaponCustomTemplate* ZWQ3ItemWeaponCustom::GetCustomTemplate() const {
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZWQ3ItemWeaponCustomTemplate>() ? static_cast<ZWQ3ItemWeaponCustomTemplate*>(templ)
                                                                   : nullptr;
}

bool ZWQ3ItemWeaponCustom::AddUpgrade(int upgrade) {
  ZWQ3ItemWeaponCustomTemplate* templ = GetCustomTemplate();
  // The range test also keeps the shift below valid, which needs a bit number under 64.
  if (!templ || upgrade < 0 || upgrade >= kUpgradeCount) return false;
  // Upgrade 3 sets bit 0x8. The 1 is widened before the shift, since a plain int could not hold
  // bits from 32 up. The set belongs to the template, so all weapons made from it share the
  // upgrade; adding one twice changes nothing.
  templ->m_nUpgradeSet |= std::uint64_t(1) << upgrade;
  return true;
}

void ZWQ3ItemWeaponCustom::RefreshUpgradeAttachments(bool applyProperties) {
  ZWQ3ItemWeaponCustomTemplate* templ = GetCustomTemplate();
  if (!templ) return;
  // Replaces the weapon's own copy, which stays at its old value after AddUpgrade until this runs.
  m_nUpgrades = templ->m_nUpgradeSet;
  // Without applyProperties the template's applied set keeps its old value and can differ from the
  // upgrade set.
  if (applyProperties) templ->m_nAppliedUpgrades = templ->m_nUpgradeSet;
}

void ZWQ3ItemWeapon::OnInitStage3() {
  // Lets the check below tell whether the base stage ended this weapon, in which case its members
  // are off limits.
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItemWeapon::OnInitStage3();
  if (GetGeomFromRef(self) != this) return;
  FindModel();
}

// Works per call and not by elapsed time, so the speed of the decay depends on how often it is
// called.
void ZWQ3ItemWeapon::DecayRecoil() {
  m_fRecoil *= m_fRecoilDecay;
  // Runs from the last slot down so that each kick is copied before it is overwritten; the oldest
  // one drops out.
  for (int i = kRecoilHistory - 1; i > 0; --i) m_aRecoilKicks[i] = m_aRecoilKicks[i - 1];
  // Slot 0 keeps its kick at half strength: x values of 8, 4, 2 become 4, 8, 4 after one call.
  m_aRecoilKicks[0].x *= 0.5f;
  m_aRecoilKicks[0].y *= 0.5f;
}

void ZWQ3ItemWeapon::Fire() {
  // A disabled weapon does not even reach the engine's shot, so there is neither a projectile nor
  // a noise.
  if (!m_bWeaponEnabled) return;
  // Must be read before the shot, as afterwards `this` may no longer be valid.
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItemWeapon::Fire();
  // The shot may have ended the weapon (a projectile's hit, the holder's answer).
  if (GetGeomFromRef(self) != this) return;
  // Asked after the shot, so it is whoever holds the weapon then. The noise is passed on with the
  // holder's reference, and without a holder it is left out.
  ZGEOM* holder = GetHolder();
  if (!holder) return;
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  PlaySound(&rotation, ZVec3{0.0f, 0.0f, 0.0f}, 0, std::uint32_t(kNoiseShot), GetRefFromGeom(holder), 0);
}

void ZWQ3ItemWeapon::StartFiring() {
  // The trigger goes down before the base call, which therefore already sees it down. A weapon
  // that needs chambering keeps its trigger state here.
  if (!m_bNeedsChamber) SetTriggerDown(true);
  ZItemWeapon::StartFiring();
}

void ZWQ3ItemWeapon::FindModel() { m_rModel = FindItemModel(*this); }

// Always the template's type, as the weapon keeps none of its own; a template of another class
// gives 0.
std::int32_t ZWQ3ItemWeapon::GetItemType() const {
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() ? static_cast<ZWQ3ItemTemplateWeapon*>(templ)->GetItemType()
                                                            : 0;
}

// Does nothing when the model is missing, is no linked object or has no animation of that name, so
// it can be called on any game weapon.
void ZWQ3ItemWeapon::PlayUseAnimation() {
  ZLNKOBJ* model = ItemModelOf(m_rModel);
  if (!model) return;
  if (const Animation::Header* use = model->GetAnimationByName("/Movement/Use")) model->PlayAnimationDefault(use, 1);
}

}  // namespace vq
