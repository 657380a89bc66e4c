/*
 * Runs a weapon item through set-up, its item states and its shots. UpdateStates loads ammunition,
 * picks the fire mode and copies parts and muzzle light from the weapon template. SetState turns
 * item states into firing, reloading and chambering; StartFiring fixes the length of a burst and
 * OnFrameUpdate spends it, calling Fire when the interval since the last shot has passed. Fire
 * launches projectiles from the ammunition template, then shows the effects and tells the holder.
 * One shared state holds the infinite ammunition flag and the count that limits shots in a frame.
 * Calls that can delete the weapon are followed by a check of its own reference.
 */
#include "engine/geomsextend/items/ZItemWeapon.h"

#include <cstdint>
#include <iterator>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsextend/items/ZItemState.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq {

ZGeomClassEntry& ZItemWeapon::StaticClassEntry() { return geomclass::ZItemWeapon; }

namespace weaponitem {

using itemprops::kBoth;
using itemprops::kSave;
using itemprops::OffsetOf;
using itemprops::PlainField;

// The shot offset: three floats under the property's name.
void ShotOffsetField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  // One function serves loading and saving: the member is copied into the array, the stream reads
  // or fills the array, and the result is copied back. The table below therefore names it twice in
  // its row.
  ZVec3* member = p.Member<ZVec3>(object);
  float values[3] = {member->x, member->y, member->z};
  stream->SerializeFloatArray(stream->GetKeyId(p.name), values, 3);
  *member = ZVec3{values[0], values[1], values[2]};
}

// Only m_RoundsInClip is marked kBoth; the other rows are kSave. The emitters, the particle
// controller and the light offset have no row, because OnInitStage3 takes them from the templates
// again after a load.
const RTP::cProperty kProperties[] = {
    {"m_vShotOffset", kSave, OffsetOf(&ZItemWeapon::m_vShotOffset), &ShotOffsetField, &ShotOffsetField},
    {"m_rAmmoTemplate", kSave, OffsetOf(&ZItemWeapon::m_rAmmoTemplate), &PlainField<ZGEOMREF>,
     &PlainField<ZGEOMREF>},
    {"m_RoundsInClip", kBoth, OffsetOf(&ZItemWeapon::m_RoundsInClip), &PlainField<std::uint32_t>,
     &PlainField<std::uint32_t>},
    {"m_bTriggerDown", kSave, OffsetOf(&ZItemWeapon::m_bTriggerDown), &PlainField<bool>, &PlainField<bool>},
    {"m_BurstLeft", kSave, OffsetOf(&ZItemWeapon::m_BurstLeft), &PlainField<std::uint32_t>,
     &PlainField<std::uint32_t>},
    {"m_bStopRequested", kSave, OffsetOf(&ZItemWeapon::m_bStopRequested), &PlainField<bool>, &PlainField<bool>},
    {"m_bReloading", kSave, OffsetOf(&ZItemWeapon::m_bReloading), &PlainField<bool>, &PlainField<bool>},
    {"m_bChambering", kSave, OffsetOf(&ZItemWeapon::m_bChambering), &PlainField<bool>, &PlainField<bool>},
    {"m_bFiring", kSave, OffsetOf(&ZItemWeapon::m_bFiring), &PlainField<bool>, &PlainField<bool>},
    {"m_FireMode", kSave, OffsetOf(&ZItemWeapon::m_FireMode), &PlainField<std::uint32_t>,
     &PlainField<std::uint32_t>},
    {"m_pParts", kSave, OffsetOf(&ZItemWeapon::m_pParts), &itemprops::RefListField, &itemprops::RefListField},
    {"m_rMuzzleLight", kSave, OffsetOf(&ZItemWeapon::m_rMuzzleLight), &PlainField<ZGEOMREF>,
     &PlainField<ZGEOMREF>},
    {"m_rSlide", kSave, OffsetOf(&ZItemWeapon::m_rSlide), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_rClip", kSave, OffsetOf(&ZItemWeapon::m_rClip), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_bCountsRounds", kSave, OffsetOf(&ZItemWeapon::m_bCountsRounds), &PlainField<bool>, &PlainField<bool>},
    {"m_bGameFlag", kSave, OffsetOf(&ZItemWeapon::m_bGameFlag), &PlainField<bool>, &PlainField<bool>},
};

// No clip holds more; a larger saved count is damage.
constexpr std::uint32_t kMaxRounds = 100000;
// Messages to the slide and clip parts' animations: the mode, then the direction.
constexpr std::uint32_t kMsgPartMode = 2058;
constexpr std::uint32_t kMsgPartDirection = 2059;

// Shared by every weapon: the cheat flag and the shot limiter's count for one frame.
struct WeaponShotState {
  // The flag applies to every weapon, whoever holds it, since GetRoundsInClip reads it without
  // looking at the holder.
  bool infiniteAmmo = false;
  EngineTicks frame = -1;
  int shots = 0;
};
WeaponShotState& SharedShotState() {
  static WeaponShotState state;
  return state;
}

bool IsFireMode(std::uint32_t mode) {
  return mode == WO_MANUAL || mode == WO_SEMIAUTO || mode == WO_FULLAUTO || mode == WO_FULLAUTO3;
}

// The longest interval between shots, in ticks (about twelve days): a slower rate never fires
// again in a game, and the interval stays a number the shot clock can add without overflow.
constexpr EngineTicks kMaxShotIntervalTicks = EngineTicks(1) << 30;

// A shot interval in ticks, rounded, within [0, kMaxShotIntervalTicks]; an interval that is not
// a number is the longest. (A tiny rate of fire makes an interval too large for any tick count.)
EngineTicks SecondsToTicks(float seconds) {
  // The added 0.5 rounds to the nearest tick at 1024 ticks a second: 0.1 s gives 102.4 + 0.5 =
  // 102.9, cut to 102.
  const double ticks = double(seconds) * 1024.0 + 0.5;
  // The test is negated on purpose: a comparison with a value that is not a number is false, so
  // such an interval lands here instead of reaching the integer cast, which would be undefined.
  if (!(ticks < double(kMaxShotIntervalTicks))) return kMaxShotIntervalTicks;
  // A negative interval ends as 0, which lets a shot follow at once: -1 s gives -1023.5.
  return ticks > 0.0 ? EngineTicks(ticks) : 0;
}

// Whether `interval` ticks have passed since `lastShot` at `now`, without overflow.
bool IntervalPassed(EngineTicks now, EngineTicks lastShot, EngineTicks interval) {
  // The sum is made in 64 bits and the end point counts as passed: a last shot at 1000 with an
  // interval of 102 allows the next one at 1102.
  return std::int64_t(now) >= std::int64_t(lastShot) + interval;
}

// The shot of a holder out of view starts from the right hand's hold, this far up and forward
// (a character faces -z).
constexpr int kRightHandBone = 25;
constexpr float kUnseenShotUp = 125.0f;
constexpr float kUnseenShotForward = -200.0f;
// The muzzle fire: particles in a row along the flash box's forward axis.
constexpr int kMuzzleFireParticles = 5;
// With five particles the offsets along the axis are 0, 8, 16, 24 and 32 units.
constexpr float kMuzzleFireSpacing = 8.0f;
// The muzzle light's flag: it moves with the weapon's shots.
constexpr std::uint32_t kMuzzleLightMoves = 0x2;

}  // namespace weaponitem

void ZItemWeapon::SetInfiniteAmmo(bool on) { weaponitem::SharedShotState().infiniteAmmo = on; }
bool ZItemWeapon::IsInfiniteAmmo() { return weaponitem::SharedShotState().infiniteAmmo; }
int ZItemWeapon::ShotsThisFrame() {
  const weaponitem::WeaponShotState& state = weaponitem::SharedShotState();
  // The count is reset when a weapon next updates, not when time moves on, so a count from an
  // earlier tick is reported as 0.
  return state.frame == NowTicks() ? state.shots : 0;
}

ZItemWeapon::ZItemWeapon() : m_pParts(std::make_unique<REFTAB>(8, 0)) {
  m_MsgActivate = eventvalues::MessageId("Activate");
  m_MsgWeaponFired = eventvalues::MessageId("WeaponFired");
}

ZItemWeapon::~ZItemWeapon() {
  // The light was cloned under the scene root, not under the weapon, so it would stay in the scene
  // if it were not deleted here.
  if (ZGEOM* light = GetGeomFromRef(m_rMuzzleLight)) DeleteGeom(light);
  RefCursor cursor;
  m_pParts->BeginIteration(cursor);
  while (RefWord* element = m_pParts->NextElement(cursor)) {
    // A part that went before the weapon (a save that names parts it does not have) is
    // passed over, as dead references of every item list are.
    if (ZGEOM* part = GetGeomFromRef(ZGEOMREF(element[0]))) DeleteGeom(part);
  }
}

const RTP::cDescriptor* ZItemWeapon::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZItem::GetPropertyDescriptor(), weaponitem::kProperties,
                                           int(std::size(weaponitem::kProperties))};
  return &descriptor;
}

EngineTicks ZItemWeapon::NowTicks() {
  ZSceneServices* scene = FindSceneServices();
  // Without a scene the time is 0, so callers need no check of their own.
  return scene ? scene->GetGameTime() : 0;
}

void ZItemWeapon::Exchange(ISerializerStream* stream, bool writing) {
  ZItem::Exchange(stream, writing);
  // The checks below repair what was just read. They are skipped when writing, and also after a
  // stream error, when the members cannot be relied on.
  if (writing || stream->HasError()) return;
  const char* name = m_pBaseGeom->GetDisplayName();
  if (m_RoundsInClip > weaponitem::kMaxRounds) {
    Log("Scene state: weapon \"%s\" has %u rounds in its clip; the clip is empty", name, m_RoundsInClip);
    m_RoundsInClip = 0;
  }
  // This has to follow the check of the rounds, which may just have emptied the clip. A burst of 3
  // with 2 rounds left is dropped altogether, not shortened to 2.
  if (m_BurstLeft > m_RoundsInClip) {
    Log("Scene state: weapon \"%s\" has a burst of %u with %u rounds; the burst ends", name, m_BurstLeft,
        m_RoundsInClip);
    m_BurstLeft = 0;
  }
  // Mode 0 is let through: StartFiring gives it a burst of 0 rounds, so it cannot fire.
  if (m_FireMode != 0 && !weaponitem::IsFireMode(m_FireMode)) {
    Log("Scene state: weapon \"%s\" has fire mode %u, which no weapon has; it fires single shots", name,
        std::uint32_t(m_FireMode));
    m_FireMode = WO_MANUAL;
  }
  // A reference that no longer resolves also ends here, since GetAmmoTemplate returns null for it
  // as well as for a geom of another kind. The burst goes too, because Fire needs ammunition.
  if (m_rAmmoTemplate && !GetAmmoTemplate()) {
    Log("Scene state: weapon \"%s\" is loaded with something that is not ammunition; it is unloaded", name);
    m_rAmmoTemplate = 0;
    m_BurstLeft = 0;
  }
}

void ZItemWeapon::OnInitStage1() { SetupPickupAction(); }

void ZItemWeapon::DescribeSelf(std::string& out) const {
  ZItem::DescribeSelf(out);
  ZItemTemplateAmmo* ammo = GetAmmoTemplate();
  out += " rounds=" + std::to_string(m_RoundsInClip) + " mode=" + std::to_string(std::uint32_t(m_FireMode)) +
         " ammo=" + (ammo ? ammo->GetBaseGeom()->GetDisplayName() : "none") +
         " parts=" + std::to_string(m_pParts->GetCount()) + " light=" + (GetGeomFromRef(m_rMuzzleLight) ? "1" : "0");
}

static constexpr ZSceneValue kZItemWeaponValueRows[] = {
    {"m_RoundsInClip", ZSceneValueType::kInt},
};
const ZSceneValues ZItemWeapon::s_SceneValues{kZItemWeaponValueRows, std::size(kZItemWeaponValueRows),
                                              &ZItem::s_SceneValues};

bool ZItemWeapon::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_RoundsInClip")) return ZItem::SetSceneProperty(stream, value);
  std::int32_t rounds = 0;
  if (!sceneprop::AsInt(value, rounds)) return false;
  // A negative count is tested before the cast, which would turn it into a huge unsigned number.
  // 100000 is accepted and 100001 is refused; a refused count still returns true, as the property
  // was recognised, while a value that is not an integer returns false.
  if (rounds < 0 || std::uint32_t(rounds) > weaponitem::kMaxRounds) {
    Log("Weapons: \"%s\" cannot hold %d rounds; it keeps %u", GetBaseGeom()->GetDisplayName(), rounds,
        m_RoundsInClip);
    return true;
  }
  m_RoundsInClip = std::uint32_t(rounds);
  return true;
}

bool ZItemWeapon::AcceptsTemplate(const ZGEOM* templ) const {
  return templ && templ->IsKindOf<ZItemTemplateWeapon>();
}

int ZItemWeapon::GetPickupPriority() const {
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  // A higher number in the weapon type gives a lower result: type 5 gives 210 and type 10 gives
  // 205.
  return templ ? 215 - int(templ->GetWeaponType()) : ZItem::GetPickupPriority();
}

void ZItemWeapon::CopyFrom(ZGEOM* other) {
  ZItem::CopyFrom(other);
  // Besides what the base copies, only the kind of ammunition is taken over; the rounds, the burst
  // and the fire mode of the source are not copied here.
  if (other && other->IsKindOf<ZItemWeapon>()) m_rAmmoTemplate = static_cast<ZItemWeapon*>(other)->m_rAmmoTemplate;
}

ZItemTemplateWeapon* ZItemWeapon::GetWeaponTemplate() const {
  ZItemTemplate* templ = GetTemplate();
  return templ && templ->IsKindOf<ZItemTemplateWeapon>() ? static_cast<ZItemTemplateWeapon*>(templ) : nullptr;
}

void ZItemWeapon::DeleteViaTemplate() {
  // An item without a weapon template is left alone, as there is nothing to hand it back to.
  if (ZItemTemplateWeapon* templ = GetWeaponTemplate()) templ->DeleteItem(this);
}

void ZItemWeapon::SetAmmoTemplate(ZItemTemplateAmmo* ammo) {
  VQ_ASSERT_MSG(!ammo || ammo->IsKindOf<ZItemTemplateAmmo>(), "a weapon loads only ammunition templates");
  // Null unloads the weapon. The rounds in the clip are not touched, so a caller that changes the
  // ammunition has to set them itself.
  m_rAmmoTemplate = ammo ? GetRefFromGeom(ammo) : 0;
}

ZItemTemplateAmmo* ZItemWeapon::GetAmmoTemplate() const {
  ZGEOM* geom = GetGeomFromRef(m_rAmmoTemplate);
  // The reference is resolved and its kind checked at each call, so a template that has gone or is
  // of the wrong kind reads as no ammunition.
  return geom && geom->IsKindOf<ZItemTemplateAmmo>() ? static_cast<ZItemTemplateAmmo*>(geom) : nullptr;
}

bool ZItemWeapon::GetShotOffset(ZVec3& out) const {
  out = m_vShotOffset;
  return !ZVec3::IsZero(m_vShotOffset);
}

void ZItemWeapon::CycleFireMode() {
  // Without a weapon template the mode stays as it is.
  if (ZItemTemplateWeapon* templ = GetWeaponTemplate()) m_FireMode = WEAPONOPERATION(templ->NextFireMode(m_FireMode));
}

ZGEOM* ZItemWeapon::GetMuzzleBox() const {
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  return templ ? templ->m_pMuzzleExit : nullptr;
}

void ZItemWeapon::GetMuzzleTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* box = GetMuzzleBox();
  // The template itself stands in for a missing exit box. Its own transform says nothing about the
  // muzzle, so it is replaced by no rotation and no offset, which puts the muzzle at the weapon's
  // origin.
  if (!box || box == GetWeaponTemplate()) {
    ZMat3::SetIdentity(rotation);
    position = ZVec3{0.0f, 0.0f, 0.0f};
    return;
  }
  box->GetBaseGeom()->GetTransform(rotation, position);
}

void ZItemWeapon::GetMuzzleWorldPosition(ZVec3& out) {
  ZMat3 carry, boxRotation;
  ZVec3 at, boxPosition;
  GetCarryTransform(carry, at);
  GetMuzzleTransform(boxRotation, boxPosition);
  ZVec3 offset;
  // The box position is local to the weapon, so it is turned by the carry rotation before the
  // carry position is added; adding first would swing the weapon's position around the world
  // origin.
  ZMat3::RotateVec(offset, boxPosition, carry);
  out = ZVec3{at.x + offset.x, at.y + offset.y, at.z + offset.z};
}

// The trigger cannot go down on an empty clip, so a caller that fills the clip has to do so before
// pressing it. Releasing it works in any case.
void ZItemWeapon::SetTriggerDown(bool on) { m_bTriggerDown = on && GetRoundsInClip() != 0; }

std::uint32_t ZItemWeapon::GetRoundsInClip() const {
  // Infinite ammunition hides the real count without changing it; code that needs the stored
  // number reads m_RoundsInClip directly.
  return IsInfiniteAmmo() ? kInfiniteRounds : m_RoundsInClip;
}

std::int32_t ZItemWeapon::GetClipCapacity() const {
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  if (!templ) return -1;
  // The template's first ammunition decides. The loaded ammunition is asked only when that gives
  // 0, and -1 means that the capacity is not known, which SetUpFirearm turns into an empty clip.
  if (const std::uint32_t capacity = templ->GetClipCapacity(); capacity != 0) return std::int32_t(capacity);
  ZItemTemplateAmmo* ammo = GetAmmoTemplate();
  return ammo ? std::int32_t(ammo->GetClipSize()) : -1;
}

bool ZItemWeapon::CanFireNow() const {
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  // A weapon that is no firearm, or has no weapon template, has no trigger or interval to wait for
  // and is ready at any time.
  if (!templ || !templ->IsFirearm()) return true;
  if (!m_bTriggerDown) return false;
  return weaponitem::IntervalPassed(NowTicks(), m_LastShot, weaponitem::SecondsToTicks(templ->GetShotInterval()));
}

// --- Set-up

void ZItemWeapon::UpdateStates() {
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  VQ_ASSERT_MSG(templ, "a weapon is set up without a weapon template");
  if (!templ) return;
  ZItem::UpdateStates();
  SetAmmoTemplate(templ->GetAmmoTemplate(0));
  // The search starts after MANUAL, so a weapon that allows both MANUAL and SEMIAUTO starts in
  // SEMIAUTO. With no allowed mode NextFireMode returns MANUAL unchanged.
  m_FireMode = WEAPONOPERATION(templ->NextFireMode(WO_MANUAL));
  m_bTriggerDown = false;
  // The template's hand box wins over an attach box that is already set; the weapon itself is used
  // only when there is neither.
  if (ZGEOM* hand = templ->FindByPath("PosBox_Hand")) {
    SetAttachBox(GetRefFromGeom(hand));
  } else if (!GetAttachBox()) {
    SetAttachBox(GetRefFromGeom(this));
  }
  const ZGEOMREF self = GetRefFromGeom(this);
  // Parts are copied only into an empty list, so running the set-up again does not double them.
  if (m_pParts->GetCount() == 0) {
    if (REFTAB* sources = templ->GetPartTemplates()) {
      for (int i = 0; i < sources->GetCount(); ++i) {
        ZGEOM* source = GetGeomFromRef(ZGEOMREF(sources->GetAt(i)));
        ZGEOM* part = source ? CreatePart(source, source, this, true) : nullptr;
        // CreatePart runs the part's init stages, which can delete this weapon. The reference
        // taken before the loop tells, and no member may be touched afterwards if it no longer
        // resolves to this.
        if (GetGeomFromRef(self) != this) return;
        if (part) m_pParts->Add(RefWord(GetRefFromGeom(part)));
      }
    }
  }
  if (templ->IsFirearm()) SetUpFirearm(*templ);
}

// The particle template's emitter, or 0 when the geom is no particle template.
static std::uint32_t WeaponEmitterOf(ZGEOM* effect, ZGEOMREF& controller) {
  auto* particles = dynamic_cast<ZParticleTemplate*>(effect);
  if (!particles) return 0;
  ZGEOMREF registeredWith = 0;
  const std::uint32_t emitter = particles->GetEmitter(registeredWith);
  // The controller is written only together with an emitter, so an effect without one does not
  // wipe out the controller found for an earlier effect.
  if (emitter != 0) controller = registeredWith;
  return emitter;
}

void ZItemWeapon::TakeMuzzleEffects(ZItemTemplateWeapon& templ) {
  // One controller serves all three emitters, and the last effect that has an emitter sets it. The
  // fire, smoke and cartridge templates therefore have to be registered with the same controller,
  // since EmitMuzzleEffects sends all their emitter numbers to that one.
  m_rParticleController = 0;
  m_FireEmitter = WeaponEmitterOf(templ.GetMuzzleFireEffect(), m_rParticleController);
  m_SmokeEmitter = WeaponEmitterOf(templ.GetSmokeEffect(), m_rParticleController);
  ZItemTemplateAmmo* firstAmmo = templ.GetAmmoTemplate(0);
  m_CartridgeEmitter = firstAmmo ? WeaponEmitterOf(firstAmmo->GetCartridgeTemplate(), m_rParticleController) : 0;
  if (ZGEOM* lightBox = templ.FindByPath("PosBox_Light")) {
    ZMat3 unused;
    lightBox->GetBaseGeom()->GetTransform(unused, m_vLightOffset);
  }
}

void ZItemWeapon::OnInitStage3() {
  // Read before the base stage runs, so the choice below rests on the value at entry. A weapon set
  // up for the first time gets its effects from SetUpFirearm instead.
  const bool restored = !m_bFirstInit;
  const ZGEOMREF self = GetRefFromGeom(this);
  ZItem::OnInitStage3();
  // A restored weapon has its parts and light from the save; what it emits its effects with
  // is the run's own and is taken again.
  if (GetGeomFromRef(self) != this || !restored) return;
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  if (templ && templ->IsFirearm()) TakeMuzzleEffects(*templ);
}

void ZItemWeapon::SetUpFirearm(ZItemTemplateWeapon& templ) {
  const std::int32_t capacity = GetClipCapacity();
  // A firearm starts with a full clip: a capacity of 30 gives 30 rounds, while the unknown
  // capacity of -1 gives 0 and must not reach the unsigned cast.
  m_RoundsInClip = capacity > 0 ? std::uint32_t(capacity) : 0;
  TakeMuzzleEffects(templ);

  ZGEOM* lightBox = templ.FindByPath("PosBox_Light");
  ZGEOM* light = templ.GetMuzzleLight();
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? static_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  // A light that still resolves is kept, so a repeated set-up makes no second one. The box is
  // required as well, since it supplies the offset at which Fire places the light.
  if (!GetGeomFromRef(m_rMuzzleLight) && lightBox && light && root) {
    if (ZGEOM* clone = light->CloneAt(root, nullptr, nullptr, nullptr, 1)) {
      // The light starts dark; Fire switches it on and a later OnFrameUpdate switches it off.
      if (!(clone->GetBaseGeom()->GetFlags() & kGeomDisabled)) clone->Disable();
      ZBaseGeom* record = clone->GetBaseGeom();
      record->ChangeFlags(kGeomDynamic | kGeomRoaming | kGeomLightListToUpdate, 0);
      // A plain group stays out of the light list; a clone that is a light, or no group at all,
      // goes in.
      if (!clone->IsKindOf<ZGROUP>() || clone->IsKindOf<ZLIGHT>()) record->ChangeFlags(kGeomLightListed, 0);
      if (clone->IsKindOf<ZLIGHT>()) static_cast<ZLIGHT*>(clone)->m_lLightFlags |= weaponitem::kMuzzleLightMoves;
      m_rMuzzleLight = GetRefFromGeom(clone);
    }
  }
  if (templ.HasSlideAndClip()) {
    const ZGEOMREF self = GetRefFromGeom(this);
    for (auto [name, ref] : {std::pair{"Slide", &m_rSlide}, std::pair{"Clip", &m_rClip}}) {
      // A slide or clip that is still alive is kept. Otherwise the reference is set anew, to 0
      // when the template has no such child or the copy fails, and SendPartMessages skips a 0.
      if (GetGeomFromRef(*ref)) continue;
      ZGEOM* source = templ.FindByPath(name);
      ZGEOM* part = source ? CreatePart(source, source, this, true) : nullptr;
      if (GetGeomFromRef(self) != this) return;
      *ref = part ? GetRefFromGeom(part) : 0;
    }
  }
}

ZGEOM* ZItemWeapon::CreatePart(ZGEOM* source, ZGEOM* transformSource, ZGROUP* parent, bool enable) {
  if (!source || !parent) return nullptr;
  ZGEOM* part = source->Clone(parent, nullptr, 1);
  if (!part) {
    Log("Weapons: the part \"%s\" of \"%s\" could not be copied", source->GetBaseGeom()->GetDisplayName(),
        GetBaseGeom()->GetDisplayName());
    return nullptr;
  }
  const ZGEOMREF ref = GetRefFromGeom(part);
  // The event found by name may belong to another geom, so it is deleted only when the part itself
  // owns it.
  if (enable && (part->GetBaseGeom()->GetFlags() & kGeomDisabled)) part->Enable();
  // The part shows the weapon, it makes no state copies of its own.
  if (ZEventBase* own = part->GetEventByName("ItemState*"); own && own->GetOwner() == part) DeleteEvent(own);
  ZMat3 rotation;
  ZVec3 position;
  (transformSource ? transformSource : source)->GetBaseGeom()->GetTransform(rotation, position);
  part->SetMatrixAndPosition(rotation, position);
  // The init stages can delete the part, so its pointer is compared through the reference taken
  // earlier. The caller gets null both for that and for a failed init.
  if (!part->RunInitStages() || GetGeomFromRef(ref) != part) return nullptr;
  return part;
}

// --- States and activities

bool ZItemWeapon::SetState(ITEMSTATE state, ZItemStateMessage* /*data*/) {
  // Asking for the current state succeeds without running any of the start or finish steps again.
  if (state == m_State) return true;
  switch (state) {
    case IS_NORMAL:
      // Returning to normal closes whatever was under way. Each flag is cleared before its handler
      // runs, so a handler that comes back here does not finish the same activity twice.
      if (m_bFiring) {
        m_bFiring = false;
        StopFiring();
      }
      if (m_bReloading) {
        m_bReloading = false;
        OnReloadFinished();
      }
      if (m_bChambering) {
        m_bChambering = false;
        OnChamberFinished();
      }
      break;
    case IS_ACTIVATE:
      if (!m_bFiring) {
        m_bFiring = true;
        StartFiring();
      }
      break;
    case IS_EXTRA1:
      if (!m_bReloading) {
        m_bReloading = true;
        OnReloadStarted();
      }
      break;
    case IS_EXTRA2:
      if (!m_bChambering) {
        m_bChambering = true;
        OnChamberStarted();
      }
      break;
    case IS_HIDE:
    case IS_SHOW:
      break;
    default:
      VQ_ASSERT_MSG(false, "a weapon has no such state");
      return false;
  }
  const bool disabled = (GetBaseGeom()->GetFlags() & kGeomDisabled) != 0;
  if (state == IS_HIDE) {
    if (!disabled) Disable();
  } else if (disabled) {
    Enable();
    // The light is put out after the weapon is enabled, so a weapon that comes back into sight
    // does not shine before it fires.
    if (ZGEOM* light = GetGeomFromRef(m_rMuzzleLight)) light->Disable();
  }
  m_State = state;
  return true;
}

void ZItemWeapon::OnReloadStarted() {
  // The call names the base class because the weapon's own SetState is what leads here; a virtual
  // call would enter it again before m_State has changed.
  ZItem::SetState(IS_EXTRA1);
  AnimateReloadParts();
}

void ZItemWeapon::SendPartMessages(ZGEOMREF part, std::int32_t mode, std::int32_t direction) {
  ZGEOM* geom = GetGeomFromRef(part);
  if (!geom) return;
  // Mode and direction go first, so that the part has both when the activation message arrives.
  geom->HandleMessage(weaponitem::kMsgPartMode, std::uint32_t(mode), this);
  geom->HandleMessage(weaponitem::kMsgPartDirection, std::uint32_t(direction), this);
  geom->HandleMessage(m_MsgActivate, 0, this);
}

void ZItemWeapon::AnimateReloadParts() {
  SendPartMessages(m_rSlide, 4, -1);
  // A controlled character (controller type not 0) handles the clip itself.
  ZGEOM* holder = GetHolder();
  if (holder && holder->IsKindOf<ZCTRLIKLNKOBJ>() && static_cast<ZCTRLIKLNKOBJ*>(holder)->GetControllerType() != 0)
    return;
  if (ZGEOM* clip = GetGeomFromRef(m_rClip)) {
    if (clip->GetBaseGeom()->GetFlags() & kGeomDisabled) clip->Enable();
    SendPartMessages(m_rClip, 4, -1);
  }
}

void ZItemWeapon::OnReloadFinished() {
  // If the reload left the clip empty, SetTriggerDown keeps the trigger up and the weapon does not
  // fire.
  SetTriggerDown(true);
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  const EngineTicks interval = templ ? weaponitem::SecondsToTicks(templ->GetShotInterval()) : 0;
  // The last shot is set so that the next one is due exactly kReloadPauseTicks from now, whatever
  // the rate of fire. With an interval of 102 it becomes now + pause - 102, and IntervalPassed
  // adds the 102 back.
  m_LastShot = NowTicks() + kReloadPauseTicks - interval;
}

void ZItemWeapon::OnChamberStarted() {
  if (GetRoundsInClip() != 0) ZItem::SetState(IS_EXTRA2);
}

void ZItemWeapon::OnChamberFinished() {
  // With no round to chamber, neither the base state nor the trigger changes.
  if (GetRoundsInClip() == 0) return;
  ZItem::SetState(IS_NORMAL);
  SetTriggerDown(true);
}

void ZItemWeapon::StartFiring() {
  m_bStopRequested = false;
  if (!GetAmmoTemplate()) return;
  const std::uint32_t rounds = GetRoundsInClip();
  std::uint32_t burst = 0;
  switch (m_FireMode) {
    case WO_MANUAL:
    case WO_SEMIAUTO: burst = 1; break;
    case WO_FULLAUTO: burst = rounds; break;
    case WO_FULLAUTO3: burst = 3; break;
    default: break;
  }
  // The burst is cut to what the clip holds: FULLAUTO3 with 2 rounds fires 2, FULLAUTO with 30
  // fires 30, and an empty clip gives 0 and goes to OnCannotFire.
  m_BurstLeft = burst < rounds ? burst : rounds;
  if (m_BurstLeft != 0 && m_bTriggerDown) {
    // No shot leaves here; the update switched on makes OnFrameUpdate fire the burst shot by shot.
    EnableGeomUpdate(kFiringUpdate);
  } else {
    OnCannotFire();
  }
}

ZEventBase* ZItemWeapon::StopFiring() {
  ZGeomEventHeader* header = GetEventList();
  if (!header) return nullptr;
  ZGeomEventList& list = header->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
    ZEventBase* event = GetEventFromRef(h);
    if (event && event->m_bGeomUpdate && (event->m_Flags & kFiringUpdate)) {
      // Only a request is left, which OnFrameUpdate carries out at its end. It is made only while
      // a firing update is running, and null tells the caller that there was none to stop.
      m_bStopRequested = true;
      return event;
    }
  }
  return nullptr;
}

// --- Firing

bool ZItemWeapon::HolderIsPlayer() const {
  ZGEOM* holder = GetHolder();
  return holder && holder->IsKindOf(&geomclass::ZPlayer);
}

bool ZItemWeapon::HeldBackThisFrame() const {
  weaponitem::WeaponShotState& shared = weaponitem::SharedShotState();
  const EngineTicks now = NowTicks();
  // Whichever weapon updates first at a new time starts the count again, so the limit covers all
  // weapons together.
  if (shared.frame != now) {
    shared.frame = now;
    shared.shots = 0;
  }
  // The player's weapon is exempt from the limit, but its shots still count against the others. A
  // weapon held back keeps its burst and tries again at a later update.
  return shared.shots >= kMaxShotsPerFrame && !HolderIsPlayer();
}

void ZItemWeapon::OnFrameUpdate() {
  if (m_bReloading) return;
  if (HeldBackThisFrame()) return;
  const EngineTicks now = NowTicks();
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  const EngineTicks interval = templ ? weaponitem::SecondsToTicks(templ->GetShotInterval()) : 0;
  if (m_BurstLeft != 0 && m_bTriggerDown) {
    if (weaponitem::IntervalPassed(now, m_LastShot, interval)) {
      const ZGEOMREF self = GetRefFromGeom(this);
      Fire();
      // Fire sends messages that can end in the weapon's deletion, so the burst and the clock are
      // touched only if it is still there.
      if (GetGeomFromRef(self) != this) return;
      if (m_bCountsRounds) {
        // With infinite ammunition the stored count may already be 0 here, and the test stops it
        // from wrapping to a huge number.
        if (m_RoundsInClip != 0) --m_RoundsInClip;
        // A manual weapon needs the trigger set again before each shot, which OnChamberFinished
        // does.
        if (m_FireMode == WO_MANUAL) m_bTriggerDown = false;
      }
      ++weaponitem::SharedShotState().shots;
      --m_BurstLeft;
      m_LastShot = now;
    }
  } else if (GetRoundsInClip() == 0) {
    m_bTriggerDown = false;
  }
  // A shot fired in this update has m_LastShot equal to now, so its light stays on until an update
  // at a later time. The update itself is kept running that long after the last round, or nothing
  // would put the light out.
  if (m_LastShot < now) {
    ZGEOM* light = GetGeomFromRef(m_rMuzzleLight);
    if (light && !(light->GetBaseGeom()->GetFlags() & kGeomDisabled)) light->Disable();
    if (m_BurstLeft == 0) DisableGeomUpdate(kFiringUpdate);
  }
  // This comes after the shot, so a stop asked for before a due shot still lets that one go. For a
  // burst of 30 stopped at once, 1 round leaves and the other 29 are dropped.
  if (m_bStopRequested) {
    m_BurstLeft = 0;
    if (GetRoundsInClip() == 0) m_bTriggerDown = false;
    m_bStopRequested = false;
  }
}

bool ZItemWeapon::HolderInView() const {
  ZGEOM* holder = GetHolder();
  return holder && (holder->GetBaseGeom()->GetFlags() & kGeomInView) != 0;
}

void ZItemWeapon::GetShotTransform(ZMat3& rotation, ZVec3& position) {
  ZGEOM* holder = GetHolder();
  if (holder && !HolderInView()) {
    // Nobody sees the hand: the shot leaves from in front of the holder's chest, where the
    // hand would hold the weapon out.
    GetHandAttachOffset(rotation, position, weaponitem::kRightHandBone);
    position = ZVec3{position.x, position.y + weaponitem::kUnseenShotUp, position.z + weaponitem::kUnseenShotForward};
    // The shift was added in the holder's own space, so up and forward turn with the holder when
    // the transform is taken to the world.
    holder->GetBaseGeom()->TransformToWorld(rotation, position);
    return;
  }
  ZMat3 carry, box;
  ZVec3 at, boxPosition;
  GetCarryTransform(carry, at);
  GetMuzzleTransform(box, boxPosition);
  ZMat3::MulRotateVec(rotation, box, carry);
  ZMat3::RotateVec(position, boxPosition, carry);
  ZVec3::AddTo(position, at);
}

// A box of the template carried into world space by the shot transform.
static void WeaponBoxInWorld(const ZGEOM* box, const ZMat3& shotRotation, const ZVec3& shotPosition, ZMat3& rotation,
                             ZVec3& position) {
  ZMat3 local;
  ZVec3 at;
  box->GetBaseGeom()->GetTransform(local, at);
  ZMat3::MulRotateVec(rotation, local, shotRotation);
  // The box is turned by the shot's rotation and then moved by its position, in the same order as
  // in GetShotTransform.
  ZMat3::RotateVec(position, at, shotRotation);
  ZVec3::AddTo(position, shotPosition);
}

void ZItemWeapon::EmitMuzzleEffects(const ZMat3& shotRotation, const ZVec3& shotPosition) {
  ZItemTemplateWeapon* templ = GetWeaponTemplate();
  if (!templ) return;
  ZGEOM* controllerGeom = GetGeomFromRef(m_rParticleController);
  VQ_ASSERT_MSG(!controllerGeom || controllerGeom->IsKindOf<ZParticleController>(),
                "a weapon's particle controller is no particle controller");
  auto* controller = controllerGeom && controllerGeom->IsKindOf<ZParticleController>()
                         ? static_cast<ZParticleController*>(controllerGeom)
                         : nullptr;
  ZGEOM* effects = templ->GetEffectsGroup();
  // An effects group of this kind replaces the particles: a copy of it is placed at the flash box,
  // in the holder's room or else under the scene root. Fire leaves the muzzle light off in that
  // case.
  if (effects && effects->IsKindOf<ZAllocMany>()) {
    if (!templ->m_pMuzzleFlash) return;
    ZMat3 rotation;
    ZVec3 position;
    WeaponBoxInWorld(templ->m_pMuzzleFlash, shotRotation, shotPosition, rotation, position);
    ZGROUP* room = ZROOM::EnclosingRoomOf(GetHolder()->GetBaseGeom());
    if (!room) {
      ZSceneServices* scene = FindSceneServices();
      room = scene ? static_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
    }
    if (ZGEOM* clone = room ? effects->CloneAt(room, nullptr, nullptr, nullptr, 1) : nullptr)
      clone->SetWorldTransform(rotation, position);
    return;
  }
  if (!controller) return;
  const EngineTicks now = NowTicks();
  ZMat3 exitRotation = shotRotation;
  ZVec3 exitPosition = shotPosition;
  // When the template stands in for the exit box, the shot's own rotation is kept as the direction
  // of the smoke.
  if (ZGEOM* exit = GetMuzzleBox(); exit && exit != templ)
    WeaponBoxInWorld(exit, shotRotation, shotPosition, exitRotation, exitPosition);
  ZMat3 rotation;
  ZVec3 position;
  if (m_SmokeEmitter != 0 && templ->m_pMuzzleSmoke) {
    WeaponBoxInWorld(templ->m_pMuzzleSmoke, shotRotation, shotPosition, rotation, position);
    // A random value of 0 gives -15, 0.5 gives 0 and 1 gives 15, so the puffs are scattered in y
    // and z.
    const float a = MathRandomUnit() * 30.0f - 15.0f;
    const float b = MathRandomUnit() * 30.0f - 15.0f;
    position = ZVec3{position.x, position.y + a, position.z + b};
    // The speed is negative, against the exit box's first axis: a random value of 0 gives -1000,
    // 0.5 gives -750 and 1 gives -500.
    const float speed = (1.0f - MathRandomUnit() * 0.5f) * -1000.0f;
    const ZVec3 velocity{exitRotation.row0.x * speed, exitRotation.row0.y * speed, exitRotation.row0.z * speed};
    controller->EmitParticle(m_SmokeEmitter, position, velocity, now);
  }
  if (m_FireEmitter != 0 && templ->m_pMuzzleFlash) {
    WeaponBoxInWorld(templ->m_pMuzzleFlash, shotRotation, shotPosition, rotation, position);
    for (int i = 0; i < weaponitem::kMuzzleFireParticles; ++i) {
      ZVec3 at;
      ZVec3::AddScaled(at, position, rotation.row0, weaponitem::kMuzzleFireSpacing * float(i));
      controller->EmitParticle(m_FireEmitter, at, ZVec3{0.0f, 0.0f, 0.0f}, now);
    }
  }
  if (m_CartridgeEmitter != 0 && templ->m_pCartridgeEject) {
    WeaponBoxInWorld(templ->m_pCartridgeEject, shotRotation, shotPosition, rotation, position);
    // The speed drops by up to a tenth at random: 200 with a random value of 0.5 gives 190. The
    // cartridge leaves along the eject box's second axis.
    const float speed = templ->GetGameFloat() * (1.0f - MathRandomUnit() * 0.1f);
    const ZVec3 velocity{rotation.row1.x * speed, rotation.row1.y * speed, rotation.row1.z * speed};
    controller->EmitParticle(m_CartridgeEmitter, position, velocity, now);
  }
}

void ZItemWeapon::Fire() {
  ZItemTemplateAmmo* ammo = GetAmmoTemplate();
  VQ_ASSERT_MSG(ammo, "a weapon fires without ammunition");
  ZGEOM* holder = GetHolder();
  if (!ammo || !holder) return;
  ZItemTemplateWeapon* templ = GetWeaponTemplate();

  ZMat3 shotRotation;
  ZVec3 origin;
  GetShotTransform(shotRotation, origin);
  // Taken before the projectiles are launched, so the origin and the choice of effects rest on the
  // same view of the holder.
  const bool inView = HolderInView();

  ZProjectileLaunch launch;
  launch.shooter = GetRefFromGeom(holder);
  launch.weapon = GetRefFromGeom(this);
  launch.speed = templ ? templ->GetReachDistance() : 0.0f;
  launch.range = templ ? templ->GetFarRange() : 0.0f;
  launch.explodeOnImpact = templ && templ->GetWeaponType() == WT_MOLOTOV ? 1 : 0;
  launch.mayPenetrate = ammo->GameQueryFalse() ? 1 : 0;
  launch.target = m_vShotOffset;
  launch.spread = templ ? templ->GetSpreadValue() : 0.0f;
  ammo->GetItemType(launch.hitDataA);
  launch.hitDataB = templ ? GetRefFromGeom(templ) : 0;

  const ZGEOMREF self = GetRefFromGeom(this);
  // Ammunition without a ring launches nothing, but the rest of the shot, with its light, slide
  // and message, still takes place.
  const std::uint32_t count = ammo->HasRing() ? ammo->GetProjectilesPerShot() : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    ZGEOM* projectile = ammo->NextProjectile();
    if (!projectile) continue;
    // The projectile is placed before the activation message, so it is already at the muzzle when
    // it handles the launch data.
    projectile->SetWorldPosition(origin);
    ZMessagePayload<ZProjectileLaunch> payload(launch);
    projectile->ReceiveMessage(m_MsgActivate, payload.Handle(), this);
    // A projectile's reaction can delete the weapon, so this is checked after each message and the
    // remaining projectiles are dropped.
    if (GetGeomFromRef(self) != this) return;
    OnProjectileLaunched(projectile);
  }
  if (inView) EmitMuzzleEffects(shotRotation, origin);
  if (GetGeomFromRef(self) != this) return;
  ZGEOM* effects = templ ? templ->GetEffectsGroup() : nullptr;
  ZGEOM* light = GetGeomFromRef(m_rMuzzleLight);
  if (light && !(effects && effects->IsKindOf<ZAllocMany>())) {
    ZVec3 at;
    ZMat3::RotateVec(at, m_vLightOffset, shotRotation);
    ZVec3::AddTo(at, origin);
    light->SetWorldTransform(shotRotation, at);
    light->Enable();
  }
  AnimateSlide();
  // The holder is asked for again, since the launches and effects above may have parted it from
  // the weapon.
  if (ZGEOM* shooter = GetHolder()) shooter->HandleMessage(m_MsgWeaponFired, 0, this);
}

// Fire runs before OnFrameUpdate takes the round away, so a count of 1 means that this shot is the
// last in the clip, and the slide gets direction 1 instead of 3.
void ZItemWeapon::AnimateSlide() { SendPartMessages(m_rSlide, 0, GetRoundsInClip() == 1 ? 1 : 3); }

}  // namespace vq
