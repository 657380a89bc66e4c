/*
 * Handles what projectiles share: taking a launch, aiming the geom, and leaving sound, holes,
 * blood and debris where a shot hits. An "Activate" message runs Reset, Launch and the first
 * OnFrameUpdate in that order; Launch turns the geom to the target and then applies the spread.
 * OnHit looks up each effect by the material hit, in the columns served by the projectile links,
 * and passes the work to AddBulletHole, AddBlood and SpawnDebris. Effects may remove the
 * projectile or the geom hit, so both are looked up again by reference between the steps.
 */
#include "engine/eventsbase/projectiles/ZProjectileBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/marks/ZBloodSplatters.h"
#include "engine/geomsbase/marks/ZBulletMarks.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace projectilebase {
constexpr float kPanicRadius = 600.0f;
constexpr float kMinHoleSize = 2.0f;
constexpr float kDebrisTurnDegrees = 45.0f;
constexpr float kExitProbe = 100.0f;
constexpr std::uint32_t kImpactSoundKind = 11;
constexpr std::uint32_t kSoundInstanceFlag4 = 4;
constexpr float kBloodReach = 350.0f;
constexpr float kBloodDrop = 100.0f;
constexpr float kBloodDown = 150.0f;
constexpr float kBoneVolumeScale = 1.0f / 78.0f;
constexpr int kHeadChannel = 7;
constexpr float kHeadBloodScale = 10.0f;
constexpr float kMinBloodSize = 10.0f;
constexpr float kMaxBloodSize = 100.0f;

ZGameStats* Stats() { return g_pGameData ? g_pGameData->GetGameStats() : nullptr; }

// An integer in [0, 32767] from the system's random numbers.
int Random15() { return std::min(32767, int(MathRandomUnit() * 32767.0f)); }
}  // namespace projectilebase

ZProjectileBase::ZProjectileBase() {
  // Names are turned into ids once here, so handling a message is a comparison of numbers.
  m_Activate = eventvalues::MessageId("Activate");
  m_CanPenetrate = eventvalues::MessageId("CanPenetrate");
  m_ProjectileHit = eventvalues::MessageId("ProjectileHit");
  m_HitObject = eventvalues::MessageId("HitObject");
  m_ExplodeWarning = eventvalues::MessageId("Explode_Warning");
}

const RTP::cDescriptor* ZProjectileBase::GetPropertyDescriptor() const {
  using eventsave::Field;
  using P = ZProjectileBase;
  // The aim and spread matrices and m_bSpreadApplied are not in this table. Derived classes chain
  // their own descriptor to this one.
  static const RTP::cProperty kSaved[] = {
      Field("m_bShooterIsPlayer", &P::m_bShooterIsPlayer), Field("m_rShooter", &P::m_rShooter),
      Field("m_rWeapon", &P::m_rWeapon),                   Field("m_lHitDataA", &P::m_lHitDataA),
      Field("m_HitDataB", &P::m_HitDataB),                 Field("m_ProjectileFlags", &P::m_ProjectileFlags),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// The caller takes the reference beforehand and passes it in, because a removed event can no
// longer be asked for its own. On false the caller must return without touching a field.
bool ZProjectileBase::StillHere(ZEVENTREF self) const { return GetEventFromRef(self) == this; }

void ZProjectileBase::Reset() {
  m_rShooter = 0;
  m_rWeapon = 0;
  // Clears only the bits in kResetFlags. Hit data and the aim and spread matrices stay; Launch
  // overwrites the first and still needs the second.
  m_ProjectileFlags &= ~std::uint32_t(kResetFlags);
}

void ZProjectileBase::CopyFrom(const ZEventBase* source) {
  (void)source;
  // Nothing is taken from the source, so a copy does not inherit its shooter or weapon.
  Reset();
}

int ZProjectileBase::OnMessage(std::uint16_t message, std::uint32_t data) {
  // The test for 0 keeps message 0 from launching anything, even if m_Activate itself were 0.
  if (message != m_Activate || message == 0) return 1;
  const ZProjectileLaunch* params = ZMessagePayload<ZProjectileLaunch>::Resolve(data);
  if (!params) return 1;
  // Copied before Reset and Launch run, so nothing they set off can change or release the values
  // while they are in use.
  const ZProjectileLaunch copy = *params;
  const ZEVENTREF self = GetRef();
  Reset();
  Launch(copy);
  // The shot takes its first step at once and does not wait for the next frame. Launch can reach
  // other code through the crowd panic, hence the check.
  if (StillHere(self)) OnFrameUpdate();
  return 1;
}

void ZProjectileBase::Launch(const ZProjectileLaunch& params) {
  m_rShooter = params.shooter;
  m_rWeapon = params.weapon;
  ZGEOM* shooter = GetGeomFromRef(m_rShooter);
  m_bShooterIsPlayer = IsGeomOfClassNamed(shooter, "ZPlayer");
  if (ZGEOM* crowd = projectile::LevelGeom("rCrowd"); crowd && shooter) {
    ZVec3 at;
    shooter->GetWorldPosition(at);
    GetProjectileLinks().PanicAround(crowd, at, projectilebase::kPanicRadius);
  }
  if (params.explodeOnImpact) {
    m_ProjectileFlags |= kExplodeOnImpact;
  } else {
    m_ProjectileFlags &= ~std::uint32_t(kExplodeOnImpact);
  }
  if (!ZVec3::IsZero(params.target)) {
    // SetTarget is virtual, so a derived class can start its own flight from it; the shooter and
    // weapon are already set by then.
    SetTarget(params.target);
  } else if (m_bSpreadApplied) {
    // Launched again without a target: the spread turns the aim, not the last shot's spread
    // direction, unless someone turned the geom since.
    ZMat3 current;
    GetOwnerGeom()->GetBaseGeom()->GetMatrix(current);
    // An exact match of the bytes means that nobody has turned the geom since the last spread.
    // Without going back to the aim, each launch would add its random turn to the ones before, and
    // the aim would wander off.
    if (std::memcmp(&current, &m_SpreadMatrix, sizeof(ZMat3)) == 0) GetOwnerGeom()->SetMatrix(m_AimMatrix);
  }
  // Has to be read after the aim is settled and before Spread turns it; m_SpreadMatrix is read
  // right after. The next launch without a target depends on this pair.
  GetOwnerGeom()->GetBaseGeom()->GetMatrix(m_AimMatrix);
  Spread(params.spread);
  GetOwnerGeom()->GetBaseGeom()->GetMatrix(m_SpreadMatrix);
  m_bSpreadApplied = true;
  m_lHitDataA = params.hitDataA;
  m_HitDataB = params.hitDataB;
  if (params.mayPenetrate) {
    m_ProjectileFlags |= kMayPenetrate;
  } else {
    m_ProjectileFlags &= ~std::uint32_t(kMayPenetrate);
  }
  if (ZGameStats* stats = projectilebase::Stats()) stats->AddShot();
}

// The direction to the target is taken into the parent's space as a direction: a parent's
// offset has nothing to do with where the target lies from the geom.
void ZProjectileBase::SetTarget(const ZVec3& point) {
  ZGEOM* owner = GetOwnerGeom();
  ZVec3 from;
  owner->GetWorldPosition(from);
  ZVec3 d;
  ZVec3::Sub(d, point, from);
  // SetMatrix takes a matrix relative to the parent, so the world direction has to be turned into
  // the parent's space; without a parent it is used as it is.
  if (ZBaseGeom* parent = owner->GetBaseGeom()->GetParent()) parent->WorldToLocalDirection(d);
  ZVec3::Normalize(d);
  // The geom flies along its own -x, so its axis has to point away from the target.
  ZVec3::Negate(d);
  ZMat3 r;
  ZMat3::SetFromDirection(r, &d, nullptr);
  ZMat3 m;
  // Moving the rows round by one place keeps the matrix a rotation of the same handedness.
  // Swapping just two of them would mirror the geom.
  m.row0 = r.row1;
  m.row1 = r.row2;
  m.row2 = r.row0;
  owner->SetMatrix(m);
}

void ZProjectileBase::Spread(float degrees) {
  ZGEOM* owner = GetOwnerGeom();
  ZMat3 m;
  owner->GetBaseGeom()->GetMatrix(m);
  ZMat3 turn;
  ZMat3::SetAxisAngleDeg(turn, MathRandomSigned() * degrees, m.row0);
  ZMat3::RotateRowsByMat3(m, turn);
  // The second turn uses row1 as the first turn left it, so the order of the two matters. A spread
  // of 0 gives two turns of 0 degrees and leaves the aim alone.
  ZMat3::SetAxisAngleDeg(turn, MathRandomSigned() * degrees, m.row1);
  ZMat3::RotateRowsByMat3(m, turn);
  owner->SetMatrix(m);
}

void ZProjectileBase::OnHit(const ZLineTest& test) {
  // Stands before the early returns, so the statistics hear of a hit even when no geom or room is
  // found for it.
  if (ZGameStats* stats = projectilebase::Stats()) stats->RemoveShot();
  // A hit without a material word is treated as material 1, so the table lookups still have a row
  // to read.
  const std::int32_t material = test.result[0] ? std::int32_t(test.result[0]) : 1;
  ZGEOM* hit = GetGeomFromRef(test.hitGeom);
  if (!hit) return;
  ZGROUP* room = hit->GetBaseGeom()->GetLightRoom();
  if (!room) return;
  IProjectileLinks& links = GetProjectileLinks();
  const ZEVENTREF self = GetRef();

  // Impact sound of the material, where the weapon asks for one.
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  ZGEOM* weaponTemplate = GetGeomFromRef(links.GetWeaponTemplate(GetGeomFromRef(m_rWeapon)));
  ZMaterialCell sound;
  if (engine && weaponTemplate && links.HasImpactSounds(weaponTemplate) &&
      links.GetMaterialCell("SoundEnter", material, sound)) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    ZVec3 at = test.hitPoint;
    room->GetBaseGeom()->WorldToLocalPoint(at);
    const std::uint32_t instance = room->PlaySound(&identity, at, std::int32_t(sound.word),
                                                   projectilebase::kImpactSoundKind, test.hitGeom, 0);
    if (instance) engine->ChangeInstanceFlags(instance, 0, projectilebase::kSoundInstanceFlag4);
    // The order of the two tests matters: test may be a field of this projectile, as when
    // ZProjectileBallistic::Explode passes m_LastContact, so test.hitGeom may be read only once
    // the projectile is known to be there. The second test guards the pointer hit, which is used
    // again below.
    if (!StillHere(self) || !GetGeomFromRef(test.hitGeom)) return;
  }

  AddBulletHole(test, hit, material);
  if (!StillHere(self) || !GetGeomFromRef(test.hitGeom)) return;
  // With blood off, a linked object gets the sound only: AddBulletHole turns it away, and this
  // return skips blood and debris.
  if (!links.IsBloodOn() && IsGeomOfClassNamed(hit, "ZLNKOBJ")) return;

  if (IsGeomOfClassNamed(hit, "ZActor") || IsGeomOfClassNamed(hit, "ZPlayer")) {
    AddBlood(test, hit, material);
    if (!StillHere(self) || !GetGeomFromRef(test.hitGeom)) return;
  }
  ZVec3 direction = test.segment;
  // A segment of length 0 has no direction to mirror or to probe along, so there is no debris.
  if (ZVec3::Normalize(direction) <= 0.0f) return;
  ZMaterialCell debris;
  if (links.GetMaterialCell("DebrisEnter", material, debris) && debris.AsGeom()) {
    // Out of the surface: the incoming direction mirrored about the hit triangle.
    ZVec3 n;
    test.GetTriangleNormal(n);
    hit->GetBaseGeom()->LocalToWorldDirection(n);
    ZVec3 out;
    // The normal appears twice in the product, so it does not matter which way it faces. A
    // direction of (0.6, -0.8, 0) on a floor with normal (0, 1, 0) leaves as (0.6, 0.8, 0).
    ZVec3::AddScaled(out, direction, n, -2.0f * ZVec3::Dot(direction, n));
    SpawnDebris(debris.AsGeom(), test.hitPoint, out, "DebrisEnter");
    if (!StillHere(self) || !GetGeomFromRef(test.hitGeom)) return;
  }
  if (links.GetMaterialCell("DebrisExit", material, debris) && debris.AsGeom()) {
    // Where the shot would come out: back from beyond the hit, against the hit geom alone.
    ZLineTest exit;
    // Through a wall 20 units thick, the probe starts 80 units behind the far side and meets that
    // side at fraction 0.8. Testing the hit geom alone keeps things standing behind the wall from
    // being taken for its back.
    ZVec3::AddScaled(exit.start, test.hitPoint, direction, projectilebase::kExitProbe);
    ZVec3::ScaleTo(exit.segment, direction, -projectilebase::kExitProbe);
    if (hit->LineTest(exit, exit.flags)) SpawnDebris(debris.AsGeom(), exit.hitPoint, direction, "DebrisExit");
  }
}

void ZProjectileBase::AddBulletHole(const ZLineTest& test, ZGEOM* hit, std::int32_t material) {
  IProjectileLinks& links = GetProjectileLinks();
  ZMaterialCell hole, size;
  if (!links.GetMaterialCell("BulletHole", material, hole) || !links.GetMaterialCell("HoleSize", material, size)) {
    return;
  }
  ZGEOM* templ = GetGeomFromRef(hole.AsGeom());
  if (templ && templ->IsKindOf<ZGROUP>()) {
    auto* group = static_cast<ZGROUP*>(templ);
    const int count = std::max(0, int(group->GetChildCount()));
    // Scales the random number to an index below count: with 4 children, 20000 gives 80000 / 32768
    // = 2, the third child, and even 32767 gives only 3. The product is taken in 64 bits so that a
    // large count cannot overflow it.
    int skip = count > 0 ? int(std::int64_t(projectilebase::Random15()) * count / 32768) : 0;
    ZBaseGeom* child = group->GetFirstChild();
    while (child && skip-- > 0) child = child->GetNextSibling();
    templ = child ? child->GetGeom() : nullptr;
  }
  // The template only decides whether a hole is made; the mark itself is built from the material
  // and the size.
  if (!templ || !templ->IsKindOf<ZSTDOBJ>()) return;
  float holeSize = size.AsFloat();
  ZMaterialCell variation;
  if (links.GetMaterialCell("HoleSizeVariation", material, variation) && variation.AsFloat() != 0.0f) {
    // The variation only shrinks the hole: a size of 8 with a variation of 0.25 ends between 6 and
    // 8.
    holeSize *= 1.0f - MathRandomUnit() * variation.AsFloat();
  }
  // Written as a negated comparison so that a NaN from the table also becomes the smallest size.
  if (!(holeSize >= projectilebase::kMinHoleSize)) holeSize = projectilebase::kMinHoleSize;
  ZGEOM* marks = projectile::LevelGeom("rBulletMarks");
  if (!marks || !marks->IsKindOf<ZBulletMarks>()) return;
  // A linked object would take the hole as a skinned decal, which only the renderer draws.
  if (IsGeomOfClassNamed(hit, "ZLNKOBJ")) return;
  static_cast<ZBulletMarks*>(marks)->AddBulletMark(test, material, holeSize, 0);
}

void ZProjectileBase::AddBlood(const ZLineTest& test, ZGEOM* character, std::int32_t material) {
  IProjectileLinks& links = GetProjectileLinks();
  if (links.BloodFactor(character, 1.0f) == 0.0f || !links.IsBodyVisible(character)) return;
  ZMaterialCell blood;
  if (!links.GetMaterialCell("BloodSplatter", material, blood) || blood.AsFloat() == 0.0f) return;
  ZGEOM* marks = projectile::LevelGeom("rBloodSplatters");
  if (!marks || !marks->IsKindOf<ZBloodSplatters>()) return;
  ZVec3 direction = test.segment;
  if (ZVec3::Normalize(direction) <= 0.0f) return;
  // On a character the hit's material word is the standard channel of the bone hit.
  const int channel = int(test.result[0]);
  const ZEVENTREF self = GetRef();
  const ZGEOMREF characterRef = GetRefFromGeom(character);
  ZVec3 along;
  ZVec3::ScaleTo(along, direction, projectilebase::kBloodReach);
  // Blood is thrown up to 350 units on along the shot. If nothing is there, a second try starts
  // 100 units lower. The drop straight down below is made in either case, so one hit can mark both
  // a wall and the floor.
  if (!AddBloodMark(test.hitPoint, along, character, marks, channel)) {
    if (!StillHere(self) || !GetGeomFromRef(characterRef)) return;
    ZVec3 lower = test.hitPoint;
    lower.y -= projectilebase::kBloodDrop;
    AddBloodMark(lower, along, character, marks, channel);
  }
  if (!StillHere(self) || !GetGeomFromRef(characterRef)) return;
  AddBloodMark(test.hitPoint, ZVec3{0.0f, -projectilebase::kBloodDown, 0.0f}, character, marks, channel);
}

bool ZProjectileBase::AddBloodMark(const ZVec3& start, const ZVec3& segment, ZGEOM* character, ZGEOM* marks,
                                   int channel) {
  ZLineTest test;
  test.start = start;
  test.segment = segment;
  // The result says whether a surface was met, not whether blood was drawn: a blood factor of 0 or
  // less below still returns true, so AddBlood does not make its lower try.
  if (!projectile::SceneLineTest(test)) return false;
  IProjectileLinks& links = GetProjectileLinks();
  float size = links.GetBoneVolume(character, channel) * projectilebase::kBoneVolumeScale;
  if (channel == projectilebase::kHeadChannel) size *= projectilebase::kHeadBloodScale;
  // A bone volume of 1560 gives a size of 20. A head of volume 390 gives 5, times 10 is 50. The
  // limits are applied after the head factor, so a head stays within 100 too.
  size = std::clamp(size, projectilebase::kMinBloodSize, projectilebase::kMaxBloodSize);
  if (!(links.BloodFactor(character, size) > 0.0f)) return true;
  const float near = 1.0f - test.fraction;
  // The mark grows with the distance to the surface, from 1 at fraction 0 to the full size at
  // fraction 1. A size of 20 at fraction 0.5 gives 1 + 19 x 0.75 = 15.25.
  size = 1.0f + (size - 1.0f) * (1.0f - near * near);
  const bool player = IsGeomOfClassNamed(character, "ZPlayer");
  const std::int32_t surface = test.result[0] ? std::int32_t(test.result[0]) : 1;
  static_cast<ZBloodSplatters*>(marks)->AddSplatter(test, surface, size, false, false, player);
  return true;
}

void ZProjectileBase::SpawnDebris(ZGEOMREF templateRef, const ZVec3& point, const ZVec3& direction,
                                  const char* column) {
  ZGEOM* templ = GetGeomFromRef(templateRef);
  if (!templ) return;
  // An empty template cell ends quietly above, but a template of the wrong type is logged, with
  // the column and path needed to find it in the scene data.
  if (!templ->IsKindOf<ZGROUP>()) {
    std::string path;
    templ->GetPathName(path, false);
    Log("projectile: the material's %s template %s is not a group; no debris", column, path.c_str());
    return;
  }
  ZMat3 m;
  ZMat3::SetFromDirection(m, &direction, nullptr);
  ZMat3 turn;
  // Each of the two turns lies within 22.5 degrees to either side, so repeated hits on one spot do
  // not throw identical debris.
  ZMat3::SetAxisAngleDeg(turn, (MathRandomUnit() - 0.5f) * projectilebase::kDebrisTurnDegrees, m.row1);
  ZMat3::RotateRowsByMat3(m, turn);
  ZMat3::SetAxisAngleDeg(turn, (MathRandomUnit() - 0.5f) * projectilebase::kDebrisTurnDegrees, m.row2);
  ZMat3::RotateRowsByMat3(m, turn);
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  if (!root || !root->IsKindOf<ZGROUP>()) return;
  // The clone goes under the scene root and not under the geom hit, because the point and the
  // matrix are in world space. It is enabled only if cloning gave a geom.
  if (ZGEOM* clone = templ->CloneAt(static_cast<ZGROUP*>(root), &m, &point, nullptr, 1)) clone->Enable();
}

}  // namespace vq
