/*
 * Runs a level character that takes damage, shoots at the player, turns toward gunshots and walks
 * with a cycle matched to the ground covered. Messages come in through OnMessage: a projectile hit
 * becomes a damage record for TakeDamage, which lowers the health and may end in death or a
 * knock-out, while the weapon's own firing message becomes a hit sent to the player. Each frame,
 * the distance moved since the last one advances a walk phase, which poses the body and times the
 * footsteps; that phase is also saved with the scene. Handling damage or a noise may remove the
 * actor, so code that goes on afterwards first resolves a reference to him again.
 */
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZWQ3Inventory.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZWQ3Actor(::vq::ZWQ3Actor::kClassConstant,
                          ZGeomClassInfo("ZWQ3Actor", sizeof(::vq::ZWQ3Actor), "ZActor", ::vq::ZWQ3Actor::kClassConstant)
                              .WithSceneValues(::vq::ZWQ3Actor::s_SceneValues),
                          &CreateGeomOfClass<::vq::ZWQ3Actor>);

}  // namespace geomclass

ZGeomClassEntry& ZWQ3Actor::StaticClassEntry() { return geomclass::ZWQ3Actor; }

namespace {

// Names a body part for the log only. The order of the table is the part number, so part 2 reads
// "head"; numbers from 10 up give "unknown part".
const char* PartName(std::uint8_t part) {
  static const char* const kNames[] = {"body",      "torso",    "head",      "face",      "left hand",
                                       "left arm",  "left leg", "right hand", "right arm", "right leg"};
  return part < std::size(kNames) ? kNames[part] : "unknown part";
}

}  // namespace

// A hit that he survives as an object does not end the message: it still passes through the later
// handlers and the base class. The first of the close combat and body handlers to return non-zero
// stops the chain.
int ZWQ3Actor::OnMessage(std::uint32_t message, std::uint32_t data) {
  const std::uint16_t hit = eventmsg::ProjectileHit.Id();
  // The zero check keeps message 0 from being taken for a hit while the hit message has no id.
  if (hit != 0 && message == hit)
    if (const ZProjectileHitInfo* info = ZMessagePayload<ZProjectileHitInfo>::Resolve(data))
      if (info->shooter && info->weapon) {
        ZDamageInfo record;
        record.Init(0, info->shooter);
        record.m_rWeapon = info->weapon;
        record.m_Hit = info->test;
        ZGEOM* weaponGeom = GetGeomFromRef(info->weapon);
        ZItem* weapon = weaponGeom && weaponGeom->IsKindOf<ZItem>() ? static_cast<ZItem*>(weaponGeom) : nullptr;
        ZItemTemplate* base = weapon ? weapon->GetTemplate() : nullptr;
        if (base && base->IsKindOf<ZItemTemplateWeapon>()) {
          ZGEOM* shooter = GetGeomFromRef(info->shooter);
          // A shooter that no longer exists counts as distance 0, so the weapon's damage is then
          // taken at point-blank range.
          const float distance = shooter ? DistanceToGeom(shooter) : 0.0f;
          record.m_fAmount = static_cast<ZItemTemplateWeapon*>(base)->GetDamageAtDistance(weapon, distance);
        }
        // The reference is taken before the damage and compared after it; if it no longer leads to
        // this object, no member may be touched and the message ends here.
        const ZGEOMREF self = GetRefFromGeom(this);
        TakeDamage(record);
        if (GetGeomFromRef(self) != this) return 1;
      }
  OnWeaponFired(message);
  OnPerceptionMessage(message, data);
  if (const int handled = OnCloseCombatMessage(message, data)) return handled;
  if (const int handled = OnBodyMessage(message, data)) return handled;
  return ZActor::OnMessage(message, data);
}

// The right hand is the quick answer. Otherwise the whole scene tree is walked and the first
// weapon that names him as its holder is returned, so a call with an empty right hand costs a pass
// over the level.
ZItemWeapon* ZWQ3Actor::GetHeldWeapon() {
  if (ZItemWeapon* weapon = GetRightHandWeapon()) return weapon;
  // An item given to him without a hand stays where it lies in the level.
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? static_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  for (ZBaseGeom* record = root ? root->GetBaseGeom() : nullptr; record; root->NextDescendant(record)) {
    ZGEOM* geom = record->m_pGeom;
    if (geom && geom->IsKindOf<ZItemWeapon>() && static_cast<ZItemWeapon*>(geom)->GetHolder() == this)
      return static_cast<ZItemWeapon*>(geom);
  }
  return nullptr;
}

// Returns whether the message was the firing message, not whether the shot landed: a missing
// weapon, a target other than the player or a wall in between also gives true.
bool ZWQ3Actor::OnWeaponFired(std::uint32_t message) {
  if (message == 0 || message != eventvalues::MessageId("WeaponFired")) return false;
  ZItemWeapon* weapon = GetHeldWeapon();
  if (!weapon) return true;
  ZGEOM* target = GetGeomFromRef(m_rHeadTarget);
  if (!target || !target->IsKindOf<ZVelmor3>()) return true;
  auto* player = static_cast<ZVelmor3*>(target);
  ZVec3 muzzle, chest;
  weapon->GetMuzzleWorldPosition(muzzle);
  if (!player->GetHeadPosition(chest)) return true;
  // The variable holds the head position up to here; lowering it makes the chest the point aimed
  // at and the hit point reported.
  chest.y -= kChestBelowHead;
  ZVec3 way;
  ZVec3::Sub(way, chest, muzzle);
  // The rooms' walls and floors only: characters are not in the way of his own shot.
  ZCollisionHit wall;
  // The vector runs the full way from muzzle to chest, so a wall behind the player does not block
  // the shot.
  if (GetCollisionWorld().LineTest(0, muzzle, way, 1, kShotLineFilter, 1, 0, wall)) return true;
  ZDamageInfo record;
  record.Init(0, GetRefFromGeom(this));
  record.m_rWeapon = GetRefFromGeom(weapon);
  record.m_Hit.start = muzzle;
  record.m_Hit.segment = way;
  record.m_Hit.hitPoint = chest;
  record.m_Hit.hitGeom = GetRefFromGeom(player);
  ZMessagePayload<ZDamageInfo> payload(record);
  SendMessageTo(player, eventmsg::ProjectileHit.Id(), payload.Handle());
  return true;
}

// Returns the damage dealt after the body part's multiplier, not the health actually lost: with 30
// health left, a taken amount of 45 leaves 0 and returns 45. A dead actor or a refused amount
// returns 0 and changes nothing.
float ZWQ3Actor::TakeDamage(const ZDamageInfo& info) {
  std::string name;
  GetBaseGeom()->GetPathName(name, false);
  if (IsDead()) {
    Log("%s is dead already; the blow of kind %d changes nothing\n", name.c_str(), int(info.m_nKind));
    return 0.0f;
  }
  const float amount = info.m_fAmount;
  // An amount of 0 is accepted, so a stun that does no damage can still knock him out below. NaN
  // has to be stopped here, or it would spoil the health.
  if (!std::isfinite(amount) || amount < 0.0f) {
    Log("%s: damage of %g is refused (it must be a number of 0 or more)\n", name.c_str(), double(amount));
    return 0.0f;
  }
  if (info.m_nKind == kKindBlow || info.m_nKind == kKindShotHit) BleedFromBlow(info);
  const float before = m_fHealth;
  float taken = amount;
  if (info.m_nKind == 0) {
    std::uint16_t zone = 0;
    GetHitZoneAtPoint(zone, info.m_Hit.hitPoint, info.m_Hit.segment);
    // The low byte of the zone is the body part: a zone of 0x0102 gives part 2.
    const std::uint8_t part = std::uint8_t(zone & 0xFF);
    taken = amount * GetDamageMultiplier(part);
    m_fHealth = before - taken > 0.0f ? before - taken : 0.0f;
    Log("%s is hurt: hit in the %s for %g, health %g -> %g\n", name.c_str(), PartName(part), double(taken),
        double(before), double(m_fHealth));
  } else {
    m_fHealth = before - taken > 0.0f ? before - taken : 0.0f;
    Log("%s is hurt (kind %d) for %g, health %g -> %g\n", name.c_str(), int(info.m_nKind), double(taken),
        double(before), double(m_fHealth));
  }
  // Death is tested first, so a stun that takes the last health kills him and does not knock him
  // out.
  if (m_fHealth <= 0.0f) {
    SetActorState(kStateDead);
    Log("%s dies\n", name.c_str());
  } else if (info.m_nKind == kKindStun ||
             (info.m_nKind == kKindBlow && GetGeomItemType(GetGeomFromRef(info.m_rWeapon)) == kStunGunType)) {
    SetActorState(kStateDown);
    Log("%s is knocked out by the stun\n", name.c_str());
    FallUnconscious();
  }
  return taken;
}

void ZWQ3Actor::BleedFromBlow(const ZDamageInfo& info) {
  ZGEOM* weapon = GetGeomFromRef(info.m_rWeapon);
  if (!weapon || !IsBloodyWeaponType(GetGeomItemType(weapon))) return;
  m_bBleeding = true;
  if (ZGEOM* attacker = GetGeomFromRef(info.m_rAttacker); attacker && attacker->IsKindOf<ZVelmor3>())
    static_cast<ZVelmor3*>(attacker)->SwapToUsedWeaponVariant();
  // The blood flies back against the blow, so the segment is reversed and brought to length 1. A
  // segment of almost no length is left unscaled, which avoids a division by zero.
  ZVec3 against{-info.m_Hit.segment.x, -info.m_Hit.segment.y, -info.m_Hit.segment.z};
  if (const float length = ZVec3::Length(against); length > 1e-6f) ZVec3::Scale(against, 1.0f / length);
  SpawnBloodAt(info.m_Hit.hitPoint, against, kBloodKnifeImpact);
}

bool ZWQ3Actor::CanBeTakenAsHostage() const {
  return m_ActorState == kStateAlive && m_eActorSpecies == 0 && m_eBodyPosition != 2 && m_eBodyPosition != 4 &&
         (m_nFlagByte & 1u) == 0 && m_nInteractionBlock == 0;
}

// Each element is six words: 0 to 2 hold the position as raw float bits, 3 the kind and 4 the
// shooter's reference. The first shot is logged even when its shooter is gone, but only an
// existing shooter makes him turn. The base class then gets the full list, shot included.
void ZWQ3Actor::LoadActionProgram(const std::uint32_t (*elements)[6], int count) {
  const ZGEOMREF self = GetRefFromGeom(this);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t* e = elements[i];
    if (e[3] != kNoiseShot) continue;
    ZGEOM* shooter = GetGeomFromRef(ZGEOMREF(e[4]));
    std::string name;
    GetBaseGeom()->GetPathName(name, false);
    Log("%s hears the shot at (%.0f, %.0f, %.0f)%s", name.c_str(),
        double(std::bit_cast<float>(e[0])), double(std::bit_cast<float>(e[1])), double(std::bit_cast<float>(e[2])),
        shooter ? " and turns toward the shooter" : "");
    if (shooter) StartLookAtGeom(GetRefFromGeom(shooter), kTurnToNoiseSeconds, nullptr);
    break;  // one reaction to the frame's shots
  }
  if (GetGeomFromRef(self) == this) ZActor::LoadActionProgram(elements, count);
}

namespace wq3actorwalk {

// The phase in [0, 1) at which the cycle sets a foot down (its named event); -1 when the cycle
// has no such event.
float FootDownPhase(const Animation::Header& walk, const char* name) {
  // With 31 frames, an event on frame 15 gives 15 / 30 = 0.5. One on frame 30 would give 1.0 and
  // is held at 0.999, to stay below a full cycle. Fewer than two frames would divide by zero.
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  const int frame = db ? db->FindNamedEvent(walk.m_EventOffset, name) : -1;
  if (frame < 0 || walk.m_nFrames < 2) return -1.0f;
  return std::min(float(frame) / float(walk.m_nFrames - 1), 0.999f);
}

// Whether going from phase `from` forward by `advance` (below one cycle) passes `at`.
bool Passes(float from, float advance, float at) {
  if (at < 0.0f) return false;
  const float to = from + advance;
  // The start is left out and the end counted, so a foot landing exactly on a frame's end sounds
  // once. The second test covers the wrap: from 0.9 by 0.2 reaches 1.1, which passes 0.05 as 1.05.
  return (from < at && at <= to) || (from < at + 1.0f && at + 1.0f <= to);
}

}  // namespace wq3actorwalk

ZSoundInstanceHandle ZWQ3Actor::PlayFootstepSound(std::int32_t foot) {
  const ZVec3 feet = GetActorPosition();
  ZCollisionHit hit;
  const bool found = GroundLineTest(ZVec3{feet.x, feet.y + kFloorProbeAbove, feet.z},
                                    ZVec3{0.0f, -kFloorProbeDown, 0.0f}, hit);
  // The floor's material is set before the base class plays the step; with no floor found, or no
  // positive surface number, material 1 is used.
  m_ContactMaterialDescID = found && hit.surface > 0 ? hit.surface : 1;
  return ZActor::PlayFootstepSound(foot);
}

ZGEOM* ZWQ3Actor::GetFootstepSoundGeom() {
  // The room around a point a little above his feet (a backdrop gives way to the room inside
  // it): his own group roams from room to room, and the sound graph hears a step in the room
  // that plays it.
  ZVec3 centre = GetActorPosition();
  centre.y += kRoomProbeHeight;
  ZROOM* rooms[2] = {};
  const int found = GetCollisionWorld().FindRoomsAtPoint(centre, rooms, 2);
  if (found <= 0 || !rooms[0]) return nullptr;
  // A backdrop found alone is still returned; it gives way only when a second room was found.
  if (found == 2 && rooms[1] && rooms[0]->IsKindOf<ZBackdrop>()) return rooms[1];
  return rooms[0];
}

// The walk phase follows the base class's data, in the same order for reading and writing.
void ZWQ3Actor::Exchange(ISerializerStream* stream, bool writing) {
  ZGeomBuffer& buffer = GetGeomBuffer();
  const bool loadOkBefore = buffer.LastLoadSucceeded();
  ZActor::Exchange(stream, writing);
  // A damaged actor part leaves the rest of the stream unreadable.
  if (!writing && loadOkBefore && !buffer.LastLoadSucceeded()) return;
  float phase = m_fWalkPhase;
  const bool ok = SerializeKeyedFloat(*stream, "m_fWalkPhase", phase);
  if (writing) return;
  // The phase was read into a local, so a damaged value never reaches the member. The negated
  // range test also refuses NaN, and 1.0 itself is out of range.
  if (!ok || stream->HasError() || !(phase >= 0.0f && phase < 1.0f)) {
    std::string path;
    GetPathName(path, false);
    Log("Scene state: the actor %s: its walk phase is damaged; the load fails", path.c_str());
    buffer.MarkLoadDamaged();
    return;
  }
  m_fWalkPhase = phase;
}

// Without a move set, the base class runs with the in-view flag cleared. The flag is put back
// afterwards only if it was set before.
float ZWQ3Actor::UpdateLocomotion() {
  ZBaseGeom* record = GetBaseGeom();
  const bool hideView = !GetAppliedMoveSet() && (record->m_Flags & kRecordInView) != 0;
  if (hideView) record->m_Flags &= ~kRecordInView;
  const float result = ZActor::UpdateLocomotion();
  if (hideView) record->m_Flags |= kRecordInView;
  return result;
}

// The walk cycle comes last, so that it measures where the base class's update has left him.
void ZWQ3Actor::OnFrameUpdate() {
  ZActor::OnFrameUpdate();
  UpdateCarriedBody();
  UpdateWalkCycle();
}

// Called on every frame without a walk; the striding flag makes the repeats cost nothing. The
// phase is kept, so the next walk goes on from where this one stopped.
void ZWQ3Actor::StopWalkCycle() {
  if (!m_bStriding) return;
  m_bStriding = false;
  if (!GetController()) return;
  if (const Animation::Header* walk = GetAnimationByName("Walk"))
    if (Animation::ActiveAnimation* channel = FindActiveAnimationByHeader(walk)) StopActiveAnimation(channel);
}

void ZWQ3Actor::UpdateWalkCycle() {
  const ZVec3 here = GetActorPosition();
  const float dx = here.x - m_vLastWalkPosition.x, dz = here.z - m_vLastWalkPosition.z;
  // Height is left out, and the first frame counts as no travel because there is no earlier
  // position. A jump beyond kMaxStepTravel is not walked, but its end is still recorded, so the
  // next frame measures from there.
  const float travel = m_bWalkPositionKnown ? std::sqrt(dx * dx + dz * dz) : 0.0f;
  m_vLastWalkPosition = here;
  m_bWalkPositionKnown = true;
  // A move set's gait animates the walk itself; a dead or downed actor does not walk. The
  // cycle is looked up only once he moves: looking it up binds his animation tables.
  const bool walking = std::isfinite(travel) && travel > 0.0f && travel <= kMaxStepTravel && !GetAppliedMoveSet() &&
                       IsAlive() && GetController();
  const Animation::Header* walk = walking ? GetAnimationByName("Walk") : nullptr;
  if (!walk) {
    StopWalkCycle();
    return;
  }
  const float displacement = std::hypot(walk->m_vRootDisplacement[0], walk->m_vRootDisplacement[2]);
  // A cycle whose root moves one unit or less across the ground gives no usable stride and would
  // make the phase race.
  const float stride = displacement > 1.0f ? displacement : kDefaultStride;
  // At most one cycle a frame, so no foot sets down twice in one frame.
  const float advance = std::min(travel / stride, 0.999f);
  const float from = m_fWalkPhase;
  // With a stride of 100, a travel of 5 advances the phase by 0.05, so 0.98 wraps to 0.03.
  m_fWalkPhase = std::fmod(from + advance, 1.0f);
  m_bStriding = true;
  SetPoseFromAnimation(walk, m_fWalkPhase, 0.2f, false, playflags::kPriority2);
  // The left foot is the first foot bone (foot 1), the right the second (foot 0).
  if (wq3actorwalk::Passes(from, advance, wq3actorwalk::FootDownPhase(*walk, "Foot_L"))) PlayFootstepSound(1);
  if (wq3actorwalk::Passes(from, advance, wq3actorwalk::FootDownPhase(*walk, "Foot_R"))) PlayFootstepSound(0);
}

}  // namespace vq
