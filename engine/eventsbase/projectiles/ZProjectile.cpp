/*
 * Flies a projectile in a straight line and reports what it hits or passes. Launch fixes the
 * speed, range and start; each OnFrameUpdate turns the elapsed time into a distance and walks it
 * in steps, with StepTest finding the next hit. A hit geom is asked whether the shot goes through,
 * then OnHit tells the door, the geom, the shooter and the characters near the path. A finished
 * shot is flagged and its geom disabled. Messages may delete the event, so StillHere is checked
 * before members are used again.
 */
#include "engine/eventsbase/projectiles/ZProjectile.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/projectiles/ZProjectileBallistic.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZProjectile, ZGEOM, Projectile, 0, 0x30, &ZProjectile::s_SceneValues);

namespace straightshot {
constexpr std::uint32_t kPassFlags = 0x02 | 0x04;  // record flags cleared while a geom is passed
// Also one of the bits PassFlags clears, so it tells something about a geom only outside the scope
// that passes it.
constexpr std::uint32_t kPenetrable = 0x04;
constexpr float kWarnRadius = 100.0f;
constexpr float kWarnAngle = 2.0f;
constexpr float kWarnReach = 500.0f;
constexpr float kHeadHeight = 100.0f;
constexpr float kUnderFireHalfWidth = 100.0f;
constexpr std::int32_t kUnderFireVariation = 2;
constexpr int kMaxCharacters = 512;

// isfinite is false for NaN and for both infinities, so these fail along with negative numbers.
bool IsFiniteNonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }

// Clears the pass flags of a record for a scope and puts them back.
class PassFlags {
 public:
  explicit PassFlags(ZGEOMREF ref) : m_Ref(ref) {
    // Remembers only the bits that were set, so nested scopes on one geom work: the inner one
    // saves 0 and the outer one puts the bits back.
    if (ZBaseGeom* record = GetBaseGeomFromRef(ref)) {
      m_Saved = record->m_Flags & kPassFlags;
      record->m_Flags &= ~kPassFlags;
    }
  }
  ~PassFlags() {
    // Looked up again, because the geom may have gone during the scope. The reference is the
    // scope's own copy, so this also works once the projectile itself is deleted.
    if (ZBaseGeom* record = GetBaseGeomFromRef(m_Ref)) record->m_Flags |= m_Saved;
  }
  PassFlags(const PassFlags&) = delete;
  PassFlags& operator=(const PassFlags&) = delete;

 private:
  ZGEOMREF m_Ref;
  std::uint32_t m_Saved = 0;
};
}  // namespace straightshot

static constexpr ZSceneValue kZProjectileValueRows[] = {{"m_bMayPenetrate", ZSceneValueType::kBool}};
const ZSceneValues ZProjectile::s_SceneValues{kZProjectileValueRows, std::size(kZProjectileValueRows)};

void LinkProjectiles() { LinkProjectileBallistic(); }

ZProjectile::ZProjectile() { m_UnderFire = eventvalues::MessageId("UnderFire"); }

bool ZProjectile::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_bMayPenetrate") || value.kind != ZPackedItem::kBool) return false;
  if (value.boolean) {
    m_ProjectileFlags |= kMayPenetrate;
  } else {
    m_ProjectileFlags &= ~std::uint32_t(kMayPenetrate);
  }
  return true;
}

const RTP::cDescriptor* ZProjectile::GetPropertyDescriptor() const {
  using eventsave::Field;
  using P = ZProjectile;
  static const RTP::cProperty kSaved[] = {
      Field("m_fSpeedFactor", &P::m_fSpeedFactor), Field("m_fDistance", &P::m_fDistance),
      Field("m_fRange", &P::m_fRange),             Field("m_rIgnored", &P::m_rIgnored),
      Field("m_vStart", &P::m_vStart),             Field("m_lHits", &P::m_lHits),
      eventsave::FrameUpdateField<P>(),
  };
  static const RTP::cDescriptor kDescriptor{ZProjectileBase::GetPropertyDescriptor(), kSaved,
                                            int(std::size(kSaved))};
  return &kDescriptor;
}

void ZProjectile::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // The last update time is not among the saved fields above. Without a fresh start the first
  // frame would count the time since it was last set, and the shot would leap ahead.
  m_fLastUpdate = projectile::NowSeconds();
  using straightshot::IsFiniteNonNegative;
  // These values drive the step loop and the range check, where a NaN or a negative number would
  // spoil each comparison. Flagging the shot as finished makes the next frame update disable it.
  if (m_lHits < 0 || !IsFiniteNonNegative(m_fSpeedFactor) || !IsFiniteNonNegative(m_fRange) ||
      !IsFiniteNonNegative(m_fDistance)) {
    Log("Projectile: a damaged saved state (hits %d, speed factor %g, range %g, distance %g); the shot ends",
        m_lHits, double(m_fSpeedFactor), double(m_fRange), double(m_fDistance));
    m_lHits = 0;
    m_fSpeedFactor = 0.0f;
    m_fRange = 0.0f;
    m_fDistance = 0.0f;
    m_ProjectileFlags |= kFinished;
  }
}

void ZProjectile::OnInit() { m_fLastUpdate = projectile::NowSeconds(); }

void ZProjectile::Reset() {
  ZProjectileBase::Reset();
  m_fSpeedFactor = 1.0f;
  m_fDistance = 0.0f;
  m_fRange = kDefaultRange;
  m_rIgnored = 0;
  m_SoundInstance = 0;
  m_lHits = 0;
  m_fLastUpdate = projectile::NowSeconds();
}

void ZProjectile::Launch(const ZProjectileLaunch& params) {
  ZProjectileBase::Launch(params);
  // A speed that is no finite number of 0 or more would carry the geom nowhere sensible.
  if (straightshot::IsFiniteNonNegative(params.speed)) {
    // Kept as hundredths, and OnFrameUpdate multiplies by 100 again: speed 50000 is stored as 500.
    m_fSpeedFactor = params.speed * 0.01f;
  } else {
    Log("Projectile: launched at speed %g; it stays where it is", double(params.speed));
    m_fSpeedFactor = 0.0f;
  }
  // Zero, negative, infinite and NaN ranges all get the default, since NaN > 0 is false.
  m_fRange = params.range > 0.0f && std::isfinite(params.range) ? params.range : kDefaultRange;
  m_vStart = ZVec3{};
  GetOwnerGeom()->GetWorldPosition(m_vStart);
  m_lHits = 0;
}

// Tests the path ahead, along the negative row2 axis of the geom, and returns how far the shot
// gets: the distance itself on a miss, or the fraction of it up to the hit. Details of the hit
// stay in m_Test for the caller.
float ZProjectile::StepTest(float distance) {
  ZGEOM* owner = GetOwnerGeom();
  ZBaseGeom* record = owner->GetBaseGeom();
  ZMat3 m;
  ZVec3 start;
  record->GetTransform(m, start);
  ZVec3 end;
  ZVec3::AddScaled(end, start, m.row2, -distance);
  // The geom's transform is relative to its parent, while the line test works in world space.
  if (ZBaseGeom* parent = record->GetParent()) {
    parent->LocalToWorldPoint(start);
    parent->LocalToWorldPoint(end);
  }
  m_Test = ZLineTest();
  m_Test.start = start;
  ZVec3::Sub(m_Test.segment, end, start);
  m_Test.flags = 1;
  // The ignored geom is passed for this one test. Clearing the reference right after lets later
  // tests hit it again, unless the caller sets it anew.
  straightshot::PassFlags passed(m_rIgnored);
  m_rIgnored = 0;
  ZGEOM* crowd = projectile::LevelGeom("rCrowd");
  // A player's shot tests the crowd each time, another shooter's only when the random draw exceeds
  // 0.6. The draw is made only if there is a crowd and the shooter is no player.
  if (crowd && (m_bShooterIsPlayer || MathRandomUnit() > 0.6f) &&
      GetProjectileLinks().CrowdLineTest(crowd, m_Test)) {
    return distance * m_Test.fraction;
  }
  if (projectile::SceneLineTest(m_Test)) return distance * m_Test.fraction;
  return distance;
}

ZGEOM* ZProjectile::FindDoor(ZGEOM* geom) {
  // Climbs from the geom itself to its ancestors and returns the nearest one with a door event.
  // The loop ends at a record without a parent, so the topmost record is not examined.
  for (ZBaseGeom* record = geom ? geom->GetBaseGeom() : nullptr; record && record->GetParent();
       record = record->GetParent()) {
    ZGEOM* g = record->GetGeom();
    if (g && (g->GetEventByName("SingleDoor") || g->GetEventByName("MultiDoor"))) return g;
  }
  return nullptr;
}

void ZProjectile::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  // A shot that ended in an earlier update is switched off here without moving.
  if (m_ProjectileFlags & kFinished) {
    owner->Disable();
    return;
  }
  // Taken while the event surely exists, so that StillHere can be asked after each call that may
  // delete it.
  const ZEVENTREF self = GetRef();
  const float now = projectile::NowSeconds();
  const float dt = now - m_fLastUpdate;
  m_fLastUpdate = now;
  // With a factor of 500 and 0.02 seconds since the last update this gives 0.02 * 500 * 100 = 1000
  // units.
  float remaining = dt * m_fSpeedFactor * 100.0f;
  {
    straightshot::PassFlags shooterPassed(m_rShooter);
    while (remaining > 0.0f) {
      float step = StepTest(remaining);
      // StepTest hands back its argument unchanged on a miss, so this exact comparison is what
      // marks a hit.
      if (step != remaining) {
        const ZGEOMREF hitRef = m_Test.hitGeom;
        ZGEOM* hit = GetGeomFromRef(hitRef);
        // A local copy, so OnHit gets this hit whatever the messages below do to m_Test.
        const ZLineTest test = m_Test;
        if (hitRef == m_rShooter && hitRef != 0) {
          m_rIgnored = hitRef;
        } else if (hit) {
          // A shot that may penetrate goes through such a geom without asking it and without
          // raising the hit count; OnHit below still runs.
          if ((hit->GetBaseGeom()->m_Flags & straightshot::kPenetrable) && (m_ProjectileFlags & kMayPenetrate)) {
            m_rIgnored = hitRef;
          } else {
            ++m_lHits;
            ZPenetrationQuery query;
            query.hitDataB = m_HitDataB;
            query.projectile = self;
            query.hitCount = m_lHits;
            query.weapon = m_rWeapon;
            ZMessagePayload<ZPenetrationQuery> payload(query);
            // A door above the hit geom answers in its place.
            ZGEOM* door = FindDoor(hit);
            owner->SendMessageTo(door ? door : hit, m_CanPenetrate, payload.Handle());
            if (!StillHere(self)) return;
            // The receiver answers by changing the payload, so it is read back only after the
            // message returns. An answer of 1 lets the shot through, and its hit count replaces
            // ours unless it is negative.
            const ZPenetrationQuery& answer = *ZMessagePayload<ZPenetrationQuery>::Resolve(payload.Handle());
            if (answer.hitCount < 0) {
              Log("Projectile: a hit count of %d came back from a hit geom; kept at %d", answer.hitCount, m_lHits);
            } else {
              m_lHits = answer.hitCount;
            }
            if (answer.answer == 1) {
              m_rIgnored = hitRef;
            } else {
              m_ProjectileFlags |= kFinished;
              // Ends the loop at this hit. With 300 remaining and a hit at 120, remaining becomes
              // 120 and step 121, which leaves -1 after the move.
              remaining = step;
            }
          }
          OnHit(test);
          if (!StillHere(self)) return;
        }
        // Carries the shot just past the surface, so the next test does not start on it. If a hit
        // at 120 of 300 is passed, the shot moves 121 and has 179 left.
        step += 1.0f;
      }
      // Must come before the move, since it checks the stretch in front of the current position.
      WarnPlayers(remaining);
      if (!StillHere(self)) return;
      ZMat3 m;
      ZVec3 p;
      owner->GetBaseGeom()->GetTransform(m, p);
      ZVec3::AddScaledTo(p, m.row2, -step);
      owner->SetPosition(p);
      remaining -= step;
      m_fDistance += step;
    }
  }
  if (m_fDistance > m_fRange || (m_ProjectileFlags & kFinished)) {
    // A shot that has covered less than its own x size is disabled at once; a longer one stays
    // enabled until the next update sees the flag.
    if (m_fDistance < owner->GetBaseGeom()->GetSize().x) {
      owner->Disable();
    } else {
      m_ProjectileFlags |= kFinished;
    }
    WarnCharacters(straightshot::kWarnRadius, straightshot::kWarnAngle);
  }
}

// Reports one hit in a fixed order: base class, door, hit geom, shooter, nearby characters, and
// last the impact message to the projectile's own geom. Each step can delete the event, so the
// chain stops as soon as StillHere fails.
void ZProjectile::OnHit(const ZLineTest& test) {
  ZGEOM* hit = GetGeomFromRef(test.hitGeom);
  if (!hit) return;
  const ZEVENTREF self = GetRef();
  ZProjectileBase::OnHit(test);
  if (!StillHere(self)) return;
  ZGEOM* owner = GetOwnerGeom();
  ZProjectileHitInfo info;
  info.test = test;
  info.projectile = GetRefFromGeom(owner);
  ZGEOM* weapon = GetGeomFromRef(m_rWeapon);
  info.weapon = weapon ? m_rWeapon : 0;
  info.shooter = m_rShooter;
  info.weaponTemplate = weapon ? GetProjectileLinks().GetWeaponTemplate(weapon) : 0;
  info.distance = m_fDistance;
  ZMessagePayload<ZProjectileHitInfo> payload(info);
  // The hit geom is resolved afresh here and again below, because the calls before may have
  // deleted it.
  if (ZGEOM* door = FindDoor(GetGeomFromRef(test.hitGeom))) {
    owner->SendMessageTo(door, m_ProjectileHit, payload.Handle());
    if (!StillHere(self)) return;
  }
  ZGEOM* receiver = GetGeomFromRef(test.hitGeom);
  if (receiver) {
    ZGROUP* parent = receiver->GetBaseGeom()->GetParentGroup();
    // A part of a bomb or of something with an explosion controller passes the hit on to its
    // parent group, which then receives it in place of the part.
    if (parent && (parent->GetEventByName("ExplosionController") || IsGeomOfClassNamed(parent, "ZWQ3ItemBomb"))) {
      receiver = parent;
    }
    owner->SendMessageTo(receiver, m_ProjectileHit, payload.Handle());
    if (!StillHere(self)) return;
  }
  owner->SendMessageToRef(m_rShooter, kMsgProjectileHitShooter, test.hitGeom);
  if (!StillHere(self)) return;
  WarnCharacters(straightshot::kWarnRadius, straightshot::kWarnAngle);
  if (!StillHere(self)) return;
  ZImpactInfo impact;
  impact.point = test.hitPoint;
  impact.shooter = m_rShooter;
  impact.hitGeom = test.hitGeom;
  ZMessagePayload<ZImpactInfo> impactPayload(impact);
  owner->HandleMessage(eventvalues::MessageId("EXPLODE_Explode_Impact"), impactPayload.Handle(), owner);
}

// Starts the weapon's under-fire sound for the first enabled player found near the next stretch of
// path, leaving out the shooter and the geom just hit. One sound serves the whole call, so the
// search ends there.
void ZProjectile::WarnPlayers(float distance) {
  ZGEOM* weapon = GetGeomFromRef(m_rWeapon);
  if (!weapon || m_rShooter == 0) return;
  ZGEOM* owner = GetOwnerGeom();
  const ZBaseGeom* record = owner->GetBaseGeom();
  for (int slot = 0; slot < 4; ++slot) {
    const ZGEOMREF ref = GetPlayerGeomRef(slot);
    ZGEOM* player = GetGeomFromRef(ref);
    if (!player || ref == m_rShooter || ref == m_Test.hitGeom) continue;
    if (player->GetBaseGeom()->m_Flags & kGeomDisabled) continue;
    ZVec3 p;
    player->GetWorldPosition(p);
    p.y += straightshot::kHeadHeight;
    record->WorldToLocalPoint(p);
    // In the projectile's own space the shot flies towards negative x. The player's point, raised
    // by 100, must lie within the coming distance and at most 100 to either side in y and z.
    if (p.x < -distance || p.x > 0.0f || std::fabs(p.y) > straightshot::kUnderFireHalfWidth ||
        std::fabs(p.z) > straightshot::kUnderFireHalfWidth)
      continue;
    ZGeomSoundEngine* sound = FindGeomSoundEngine();
    IProjectileLinks& links = GetProjectileLinks();
    ZGEOM* templ = GetGeomFromRef(links.GetWeaponTemplate(weapon));
    const std::uint32_t list = templ ? links.GetWeaponSoundList(templ) : 0;
    if (!sound || list == 0) return;
    std::uint32_t flags = 0;
    // While the sound engine still knows the earlier instance, no second one is started.
    if (m_SoundInstance != 0 && sound->GetInstanceFlags(m_SoundInstance, flags)) return;
    const std::int32_t id = sound->GetSoundListSound(list, straightshot::kUnderFireVariation);
    m_SoundInstance = id ? sound->CreateInstance(owner, id, nullptr, ZVec3{0.0f, 0.0f, 0.0f}) : 0;
    return;
  }
}

// Sends kMsgBulletPass to the characters close to the line from m_vStart along the flight
// direction. The allowed distance from the line begins at `radius` and widens with the way along
// it.
void ZProjectile::WarnCharacters(float radius, float angle) {
  ZGEOM* characters[straightshot::kMaxCharacters];
  IProjectileLinks& links = GetProjectileLinks();
  const int count = links.GetCharacters(characters, straightshot::kMaxCharacters);
  if (count <= 0) return;
  const ZEVENTREF self = GetRef();
  ZGEOM* owner = GetOwnerGeom();
  ZVec3 direction{-1.0f, 0.0f, 0.0f};
  owner->GetBaseGeom()->LocalToWorldDirection(direction);
  if (ZVec3::Normalize(direction) <= 0.0f) return;
  const float reach = m_fDistance + straightshot::kWarnReach;
  const float spread = std::sin(angle);
  // Characters are taken by reference: a receiver may delete one of those after it.
  ZGEOMREF refs[straightshot::kMaxCharacters];
  for (int i = 0; i < count; ++i) refs[i] = GetRefFromGeom(characters[i]);
  for (int i = 0; i < count; ++i) {
    ZGEOM* character = GetGeomFromRef(refs[i]);
    if (!character || links.IsCharacterDown(character)) continue;
    ZVec3 p;
    character->GetWorldPosition(p);
    p.y += straightshot::kHeadHeight;
    ZVec3 rel;
    ZVec3::Sub(rel, p, m_vStart);
    const float along = ZVec3::Dot(rel, direction);
    // Characters behind the start, or more than 500 beyond the distance covered so far, are left
    // out.
    if (along < 0.0f || along > reach) continue;
    ZVec3 across;
    ZVec3::AddScaled(across, rel, direction, -along);
    const float limit = along * spread + radius;
    // Both sides are squared, which saves a square root and holds because limit is not negative
    // here.
    if (ZVec3::LengthSq(across) > limit * limit) continue;
    ZBulletPassInfo pass;
    ZVec3 closest;
    ZVec3::AddScaled(closest, m_vStart, direction, along);
    // In the character's own space the sign of x tells on which side the shot passes: 1 for
    // positive x, otherwise 0.
    character->GetBaseGeom()->WorldToLocalPoint(closest);
    pass.side = closest.x > 0.0f ? 1 : 0;
    pass.shooter = m_rShooter;
    pass.weapon = m_rWeapon;
    pass.start = m_vStart;
    pass.direction = direction;
    ZMessagePayload<ZBulletPassInfo> payload(pass);
    character->HandleMessage(kMsgBulletPass, payload.Handle(), owner);
    // The receiver may have deleted the projectile, and the next round reads its members again.
    if (!StillHere(self)) return;
  }
}

}  // namespace vq
