/*
 * Holds the fixed data of a weapon and works out what depends on it: the next fire mode, and
 * damage, accuracy and impact force over distance. The scene gives the rate of fire in rounds a
 * minute and the distances in a unit a hundred times larger than the one used at run time; stage 0
 * converts both in place and finds the position boxes. The distance methods therefore need stage 0
 * to have run and expect their argument in the converted unit. Damage also depends on the
 * ammunition loaded in the weapon item, while the clip capacity comes from the first ammunition
 * template listed.
 */
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "common/basic/ZLog.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq {

namespace itemweapon {

ZMessageId SniperMainCamera_SetQuality("SniperMainCamera_SetQuality");
ZMessageId SniperMainCamera_SetOrgMatrix("SniperMainCamera_SetOrgMatrix");
ZMessageId SniperMainCamera_SetOrgPosition("SniperMainCamera_SetOrgPosition");
ZMessageId SniperMainCamera_SetOverlay("SniperMainCamera_SetOverlay");

using W = ZItemTemplateWeapon;
using itemprops::kScene;
using itemprops::OffsetOf;
using itemprops::PlainField;

// Serves both handler slots of the property, so the modes pass through the stream as flags named
// by WeaponOperationNames and not as a plain number.
void FireModesField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFlagsField(stream->GetKeyId(p.name), *p.Member<std::uint32_t>(object), WeaponOperationNames());
}

const RTP::cProperty kProperties[] = {
    {"m_SoundList", kScene, OffsetOf(&W::m_SoundList), &PlainField<std::uint32_t>, &PlainField<std::uint32_t>},
    {"m_FireModes", kScene, OffsetOf(&W::m_FireModes), &FireModesField, &FireModesField},
    {"m_WeaponType", kScene, OffsetOf(&W::m_WeaponType), &RTP::EnumPropertyHandler, &RTP::EnumPropertyHandler,
     &WeaponTypeNames()},
    {"m_AmmoTemplates", kScene, OffsetOf(&W::m_pAmmoTemplates), &itemprops::RefListField, &itemprops::RefListField},
    {"m_fReachDistance", kScene, OffsetOf(&W::m_fReachDistance), &PlainField<float>, &PlainField<float>},
    {"m_fSpread", kScene, OffsetOf(&W::m_fSpread), &PlainField<float>, &PlainField<float>},
    {"m_fNearRange", kScene, OffsetOf(&W::m_fNearRange), &PlainField<float>, &PlainField<float>},
    {"m_fFarRange", kScene, OffsetOf(&W::m_fFarRange), &PlainField<float>, &PlainField<float>},
    {"m_fDamageMultiplier", kScene, OffsetOf(&W::m_fDamageMultiplier), &PlainField<float>, &PlainField<float>},
    {"m_fAccuracyMultiplier", kScene, OffsetOf(&W::m_fAccuracyMultiplier), &PlainField<float>, &PlainField<float>},
    {"m_fRateOfFire", kScene, OffsetOf(&W::m_fRateOfFire), &PlainField<float>, &PlainField<float>},
    {"m_bFirearm", kScene, OffsetOf(&W::m_bFirearm), &PlainField<bool>, &PlainField<bool>},
    {"m_bSlideAndClip", kScene, OffsetOf(&W::m_bSlideAndClip), &PlainField<bool>, &PlainField<bool>},
    {"m_bGameFlag", kScene, OffsetOf(&W::m_bGameFlag), &PlainField<bool>, &PlainField<bool>},
    {"m_PartTemplates", kScene, OffsetOf(&W::m_pPartTemplates), &itemprops::RefListField, &itemprops::RefListField},
    {"m_rEffectsGroup", kScene, OffsetOf(&W::m_rEffectsGroup), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_lGameInt", kScene, OffsetOf(&W::m_lGameInt), &PlainField<std::int32_t>, &PlainField<std::int32_t>},
    {"m_fGameFloat", kScene, OffsetOf(&W::m_fGameFloat), &PlainField<float>, &PlainField<float>},
};

// The cycle NextFireMode steps through.
constexpr std::uint32_t kCycle[] = {WO_MANUAL, WO_SEMIAUTO, WO_FULLAUTO3, WO_FULLAUTO};

}  // namespace itemweapon

ZGeomClassEntry& ZItemTemplateWeapon::StaticClassEntry() { return geomclass::ZItemTemplateWeapon; }

static constexpr ZSceneValue kZItemTemplateWeaponValueRows[] = {
    {"m_SoundList", ZSceneValueType::kInt},           {"m_FireModes", ZSceneValueType::kInt},
    {"m_WeaponType", ZSceneValueType::kString},       {"m_AmmoTemplates", ZSceneValueType::kGeoms},
    {"m_fReachDistance", ZSceneValueType::kFloat},    {"m_fSpread", ZSceneValueType::kFloat},
    {"m_fNearRange", ZSceneValueType::kFloat},        {"m_fFarRange", ZSceneValueType::kFloat},
    {"m_fDamageMultiplier", ZSceneValueType::kFloat}, {"m_fAccuracyMultiplier", ZSceneValueType::kFloat},
    {"m_fRateOfFire", ZSceneValueType::kFloat},       {"m_bFirearm", ZSceneValueType::kBool},
    {"m_bSlideAndClip", ZSceneValueType::kBool},      {"m_bGameFlag", ZSceneValueType::kBool},
    {"m_PartTemplates", ZSceneValueType::kGeoms},     {"m_rEffectsGroup", ZSceneValueType::kGeoms},
    {"m_lGameInt", ZSceneValueType::kInt},            {"m_fGameFloat", ZSceneValueType::kFloat},
};
const ZSceneValues ZItemTemplateWeapon::s_SceneValues{kZItemTemplateWeaponValueRows,
                                                      std::size(kZItemTemplateWeaponValueRows),
                                                      &ZItemTemplate::s_SceneValues};

// SetSceneArray passes these two as filters, so that a list or reference takes only geoms of the
// right class.
static bool IsAmmoTemplateGeom(const ZGEOM* geom) { return geom && geom->IsKindOf<ZItemTemplateAmmo>(); }
static bool IsGroupGeom(const ZGEOM* geom) { return geom && geom->IsKindOf<ZGROUP>(); }

bool ZItemTemplateWeapon::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  const char* owner = m_pBaseGeom->GetDisplayName();
  using namespace itemscene;
  // The fire modes are the four mode bits; any other bit is refused.
  std::int32_t modes = std::int32_t(m_FireModes);
  // The local starts from the present modes, so a value that TakeInt leaves alone changes nothing.
  // The upper limit 0xF is all four mode bits together.
  if (TakeInt(stream, value, "m_FireModes", modes, 0, 0xF, owner)) {
    m_FireModes = std::uint32_t(modes);
    return true;
  }
  // A rate of fire of 0 would make the interval between shots infinite.
  if (sceneprop::Is(stream, value.key, "m_fRateOfFire")) {
    // The result of TakeFloat is not used; what counts is the rate afterwards. A negative value is
    // refused and leaves the present rate in place, while 0 passes the lower limit and is caught
    // by the test below.
    float rate = m_fRateOfFire;
    TakeFloat(stream, value, "m_fRateOfFire", rate, 0.0f, owner);
    if (rate > 0.0f) {
      m_fRateOfFire = rate;
    } else {
      Log("Items: \"%s\" cannot fire 0 rounds a minute; it keeps %g", owner, double(m_fRateOfFire));
    }
    // The key is claimed even when its value was turned down, so no later taker sees it.
    return true;
  }
  // The lower limit -1e9 leaves the spread and m_fGameFloat practically free to be negative, and
  // m_lGameInt may take the whole 32-bit range.
  return TakeUInt(stream, value, "m_SoundList", m_SoundList, 0x7FFFFFFF, owner) ||
         TakeEnum(stream, value, "m_WeaponType", WeaponTypeNames(), m_WeaponType, owner) ||
         TakeFloat(stream, value, "m_fReachDistance", m_fReachDistance, 0.0f, owner) ||
         TakeFloat(stream, value, "m_fSpread", m_fSpread, -1e9f, owner) ||
         TakeFloat(stream, value, "m_fNearRange", m_fNearRange, 0.0f, owner) ||
         TakeFloat(stream, value, "m_fFarRange", m_fFarRange, 0.0f, owner) ||
         TakeFloat(stream, value, "m_fDamageMultiplier", m_fDamageMultiplier, 0.0f, owner) ||
         TakeFloat(stream, value, "m_fAccuracyMultiplier", m_fAccuracyMultiplier, 0.0f, owner) ||
         TakeBool(stream, value, "m_bFirearm", m_bFirearm) ||
         TakeBool(stream, value, "m_bSlideAndClip", m_bSlideAndClip) ||
         TakeBool(stream, value, "m_bGameFlag", m_bGameFlag) ||
         TakeInt(stream, value, "m_lGameInt", m_lGameInt, std::int32_t(0x80000000u), 0x7FFFFFFF, owner) ||
         TakeFloat(stream, value, "m_fGameFloat", m_fGameFloat, -1e9f, owner) ||
         ZItemTemplate::SetSceneProperty(stream, value);
}

bool ZItemTemplateWeapon::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                        const std::vector<ZPackedItem>& elements) {
  const char* owner = m_pBaseGeom->GetDisplayName();
  using namespace itemscene;
  // The part templates have no class filter, unlike the ammunition templates and the effects
  // group.
  return TakeRefList(stream, key, elements, "m_AmmoTemplates", *m_pAmmoTemplates, owner, &IsAmmoTemplateGeom) ||
         TakeRefList(stream, key, elements, "m_PartTemplates", *m_pPartTemplates, owner) ||
         TakeRef(stream, key, elements, "m_rEffectsGroup", m_rEffectsGroup, owner, &IsGroupGeom);
}

// Both lists exist from the start because the scene setters, CopyFrom and GetAmmoTemplate use them
// without a null test.
ZItemTemplateWeapon::ZItemTemplateWeapon()
    : m_pAmmoTemplates(std::make_unique<REFTAB>(8, 0)), m_pPartTemplates(std::make_unique<REFTAB>(8, 0)) {}

ZItemTemplateWeapon::~ZItemTemplateWeapon() = default;

const RTP::cDescriptor* ZItemTemplateWeapon::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZItemTemplate::GetPropertyDescriptor(), itemweapon::kProperties,
                                           int(std::size(itemweapon::kProperties))};
  return &descriptor;
}

std::int32_t ZItemTemplateWeapon::GetTemplateKind() const { return ZItemWeapon::kClassConstant; }

// Must run once only, after the scene values are set. It turns rounds a minute into seconds
// between shots, in the same field: 600 becomes 0.1. A second run would turn 0.1 back into 600 and
// scale the distances again. The base version is not called, since an enabled plain template
// deletes itself there.
void ZItemTemplateWeapon::OnInitStage0() {
  // A rate of 0 would give an infinite interval; the weapon then never fires again.
  m_fRateOfFire = 60.0f / m_fRateOfFire;
  // A near range of 25 in the scene becomes 2500 here, the unit in which the distance methods
  // compare.
  m_fNearRange *= 100.0f;
  m_fFarRange *= 100.0f;
  m_fReachDistance *= 100.0f;
  m_pMuzzleExit = FindByPath("PosBox_MuzzleExit");
  // Only the muzzle exit falls back to the template itself; the other three boxes may stay null,
  // so their users have to test them.
  if (!m_pMuzzleExit) m_pMuzzleExit = this;
  m_pCartridgeEject = FindByPath("PosBox_CartridgeEject");
  m_pMuzzleFlash = FindByPath("PosBox_MuzzleFlash");
  m_pMuzzleSmoke = FindByPath("PosBox_MuzzleSmoke");
}

void ZItemTemplateWeapon::CopyFrom(ZGEOM* other) {
  ZItemTemplate::CopyFrom(other);
  // An exact class match is needed for the cast; otherwise only the base's values are copied.
  if (!other || other->GetClassInfo() != GetClassInfo()) return;
  auto* source = static_cast<ZItemTemplateWeapon*>(other);
  m_bGameFlag = source->m_bGameFlag;
  m_fRateOfFire = source->m_fRateOfFire;
  m_FireModes = source->m_FireModes;
  m_WeaponType = source->m_WeaponType;
  m_fReachDistance = source->m_fReachDistance;
  m_fSpread = source->m_fSpread;
  m_fNearRange = source->m_fNearRange;
  m_fFarRange = source->m_fFarRange;
  m_fDamageMultiplier = source->m_fDamageMultiplier;
  m_fAccuracyMultiplier = source->m_fAccuracyMultiplier;
  m_bFirearm = source->m_bFirearm;
  m_bSlideAndClip = source->m_bSlideAndClip;
  const int count = source->m_pAmmoTemplates->GetCount();
  for (int i = 0; i < count; ++i) m_pAmmoTemplates->Add(source->m_pAmmoTemplates->GetAt(i));
  // Box pointers are never taken from the source, as they would lead to the source's children.
  // Stage 0 finds the copy's own.
  m_pMuzzleExit = nullptr;
  m_pCartridgeEject = nullptr;
}

// The parent is ignored: a weapon made through this override goes under the scene root, whatever
// the caller passed. CreateItemPlain is the way to choose the parent.
ZItem* ZItemTemplateWeapon::CreateItem(ZGROUP* /*parent*/, std::uint32_t tag, bool overrideSeeable, bool seeable) {
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? static_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  return ZItemTemplate::CreateItem(root, tag, overrideSeeable, seeable);
}

ZItem* ZItemTemplateWeapon::CreateItemPlain(ZGROUP* parent, std::uint32_t tag) {
  // Naming the base class skips the override above, so the given parent is kept. With no override
  // of seeable, the template's default applies.
  return ZItemTemplate::CreateItem(parent, tag, false, false);
}

bool ZItemTemplateWeapon::AcceptStateMessage(std::uint32_t /*data*/) { return true; }

void ZItemTemplateWeapon::DeleteItem(ZItem* item) {
  if (item) item->Delete();
}

// The result lies between 0.5 and 1. A spread of 8 gives 7 and then 0.7; a spread of 3 gives 0.2,
// which is raised to 0.5. Up to 6 the answer stays 0.5, and from 11 on it stays 1.
float ZItemTemplateWeapon::GetSpreadFactor() const {
  const float x = std::clamp(m_fSpread - 1.0f, 0.0f, 10.0f);
  return std::max(x * 0.1f, 0.5f);
}

// Null for an index outside the list, and for an entry whose geom is gone or is not an ammunition
// template, so callers must test the result.
ZItemTemplateAmmo* ZItemTemplateWeapon::GetAmmoTemplate(int index) const {
  if (index < 0 || index >= m_pAmmoTemplates->GetCount()) return nullptr;
  ZGEOM* geom = GetGeomFromRef(ZGEOMREF(m_pAmmoTemplates->GetAt(index)));
  return geom && geom->IsKindOf<ZItemTemplateAmmo>() ? static_cast<ZItemTemplateAmmo*>(geom) : nullptr;
}

std::uint32_t ZItemTemplateWeapon::GetClipCapacity() const {
  // Only the first entry counts, whatever ammunition a weapon has loaded; without a usable one the
  // capacity is 0.
  const ZItemTemplateAmmo* ammo = GetAmmoTemplate(0);
  return ammo ? ammo->GetClipSize() : 0;
}

std::uint32_t ZItemTemplateWeapon::NextFireMode(std::uint32_t mode) const {
  // Only the four modes count: a set of other bits alone would never be reached.
  const std::uint32_t allowed = m_FireModes & (WO_MANUAL | WO_SEMIAUTO | WO_FULLAUTO | WO_FULLAUTO3);
  // With no mode allowed there is nothing to step to, and the current one stays.
  if (!allowed) return mode;
  const auto* at = std::find(std::begin(itemweapon::kCycle), std::end(itemweapon::kCycle), mode);
  // A value that is not exactly one of the four modes, such as two bits combined, is handed back
  // unchanged.
  if (at == std::end(itemweapon::kCycle)) return mode;
  int i = int(at - std::begin(itemweapon::kCycle));
  // Four steps bring the search back to the starting mode, so a weapon with a single mode gets
  // that mode again. With semi-auto and full auto allowed, semi-auto skips WO_FULLAUTO3 and gives
  // full auto; the next call skips manual and gives semi-auto.
  for (int step = 0; step < 4; ++step) {
    i = (i + 1) % 4;
    if (allowed & itemweapon::kCycle[i]) return itemweapon::kCycle[i];
  }
  return mode;
}

float ZItemTemplateWeapon::GetDamageAtDistance(const ZItem* weapon, float d) const {
  const ZItemTemplateAmmo* ammo = weapon ? weapon->GetLoadedAmmoTemplate() : nullptr;
  // An unloaded weapon, or none at all, does no damage.
  if (!ammo) return 0.0f;
  const float nearDamage = ammo->GetNearDamage(), farDamage = ammo->GetFarDamage();
  float damage;
  // The last branch is reached for distances above the near range and up to the far one, so its
  // divisor is positive even when both ranges are set equal. With ranges 1000 and 5000 and damages
  // 80 and 40, a distance of 2000 gives 80 - 40 * 1000 / 4000 = 70, before the multiplier.
  if (d <= m_fNearRange)
    damage = nearDamage;
  else if (d > m_fFarRange)
    damage = farDamage;
  else
    damage = nearDamage - (nearDamage - farDamage) * (d - m_fNearRange) / (m_fFarRange - m_fNearRange);
  return damage * m_fDamageMultiplier;
}

float ZItemTemplateWeapon::GetAccuracyAtDistance(const void* /*ignored*/, float d) const {
  if (d <= m_fNearRange) return m_fAccuracyMultiplier;
  if (d > m_fFarRange) return 0.0f;
  // Falls in a straight line from the full multiplier at the near range to 0 at the far one:
  // halfway between, a multiplier of 0.8 gives 0.4.
  return m_fAccuracyMultiplier * (1.0f - (d - m_fNearRange) / (m_fFarRange - m_fNearRange));
}

float ZItemTemplateWeapon::GetImpactForceAtDistance(float d) const {
  // A NaN fails every comparison and would come out of the last line as NaN, so it is turned into
  // 0 first.
  if (std::isnan(d) || d > m_fFarRange) return 0.0f;
  if (d <= m_fNearRange) return 1.0f;
  // The same straight fall as the accuracy, but without a multiplier: with ranges 1000 and 5000, a
  // distance of 4000 gives 0.25.
  return 1.0f - (d - m_fNearRange) / (m_fFarRange - m_fNearRange);
}

ZGEOM* ZItemTemplateWeapon::GetEffectsGroup() const { return GetGeomFromRef(m_rEffectsGroup); }

ZGEOM* ZItemTemplateWeapon::EffectChild(const char* name) const {
  ZGEOM* group = GetEffectsGroup();
  // The class test protects the cast below. A missing group gives null, just as a weapon without
  // effects does.
  if (!group || !group->IsKindOf<ZGROUP>()) return nullptr;
  return static_cast<ZGROUP*>(group)->FindByPath(name);
}

void ZItemTemplateWeapon::DescribeSelf(std::string& out) const {
  ZItemTemplate::DescribeSelf(out);
  const char* type = WeaponTypeNames().NameOf(m_WeaponType);
  char text[160];
  // The field named m_fRateOfFire is printed as the interval, which is what it holds once stage 0
  // has run. A weapon type without a name shows as "?", because a null must not reach %s.
  std::snprintf(text, sizeof text, " type=%s modes=0x%x interval=%g near=%g far=%g ammo=%d", type ? type : "?",
                m_FireModes, double(m_fRateOfFire), double(m_fNearRange), double(m_fFarRange),
                m_pAmmoTemplates->GetCount());
  out += text;
}

}  // namespace vq
