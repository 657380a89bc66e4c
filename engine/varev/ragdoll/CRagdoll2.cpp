// The ragdoll's life: attaching to a character, placing the body on its bones, the per-frame
// update (frame skipping, pins, the step report, rest and the end), the root it gives the
// character, pins, hits and saving. The bone frames written back live in CRagdoll2Bones.cpp.
#include "engine/varev/ragdoll/CRagdoll2.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/particle/ZPhysicsVec.h"

namespace vq {

using namespace physvec;

namespace ragdoll {

// The channels of the bone ids, in their order; the two twist bones follow by name.
constexpr int kIdChannels[19] = {2, 3, 4, 6, 7, 17, 18, 19, 20, 22, 23, 24, 25, 9, 10, 11, 13, 14, 15};
// These two fill slots 19 and 20 of m_BoneIds, after the 19 channel bones, and are looked up by
// name instead of by channel.
constexpr const char* kTwistNames[2] = {"LEFT_FORETWIST", "RIGHT_FORETWIST"};
// The bone channel each particle stands on.
constexpr int kParticleChannels[16] = {7, 6, 23, 18, 24, 3, 3, 19, 13, 9, 25, 20, 14, 10, 15, 11};
// The particle of each contact record: waist, head, left hand, right hand, left foot, right foot.
constexpr int kContactParticles[6] = {5, 0, 11, 10, 15, 14};

bool Finite(float f) { return std::isfinite(f); }
bool Finite(const ZVec3& v) { return ZVec3::IsFinite(v); }

}  // namespace ragdoll

using namespace ragdoll;

CRagdoll2::CRagdoll2(bool reserved) : m_bReserved(reserved ? 1 : 0) {}

CRagdoll2::~CRagdoll2() = default;

// Searches the channel table and returns the bone stored in the same slot. The result is 0 both
// for a channel outside the table and for one the character has no bone for.
int CRagdoll2::GetChannelBoneId(int channel) const {
  for (int i = 0; i < 19; ++i)
    if (kIdChannels[i] == channel) return m_BoneIds[i];
  return 0;
}

const ZSkeletonPrim* CRagdoll2::Skeleton() const {
  return m_pCharacter ? m_pCharacter->GetSkeleton() : nullptr;
}

void CRagdoll2::CharacterTransform(ZMat3& rotation, ZVec3& position) const {
  // The defaults are written first, so that callers without a character work with world space as
  // it is.
  ZMat3::SetIdentity(rotation);
  position = {0.0f, 0.0f, 0.0f};
  if (m_pCharacter) m_pCharacter->GetWorldTransformOf(rotation, position);
}

float CRagdoll2::GameSeconds() const {
  const ZSceneServices* services = FindSceneServices();
  // Game time counts 1024 ticks to the second: 512 ticks after the start is 0.5. Without scene
  // services the answer is 1, which makes ComputeBodyTransform skip its blend of the first second.
  return services ? float(std::int64_t(services->GetGameTime()) - m_StartTime) / 1024.0f : 1.0f;
}

bool CRagdoll2::IsSlowMotion() { return g_pSys && g_pSys->GetTimeScale() < 1.0f; }

float CRagdoll2::GetElevatorRise() {
  return m_pCharacter && m_pCharacter->GetElevator() != 0 ? m_pCharacter->GetElevatorDeltaY() : 0.0f;
}

// --- Attaching and starting --------------------------------------------------------------

bool CRagdoll2::Init(ZLNKOBJ* character, const float* boneRecords, int boneCount) {
  if (!character) return false;
  Attach(character);
  // When there is a skeleton its own bone count replaces the caller's.
  if (const ZSkeletonPrim* skeleton = Skeleton()) boneCount = skeleton->BoneCount();
  // The rest pose is composed in a buffer of 256 bones: a larger prim is cut, not overrun.
  Start(std::clamp(boneCount, 0, kMaxBones), boneRecords);
  return true;
}

void CRagdoll2::Attach(ZLNKOBJ* character) {
  for (Pin& pin : m_Pins) pin = Pin{};
  m_iPinnedCount = 0;
  // The character must be set before the next steps: Skeleton and ResolveBones both read it.
  m_pCharacter = character;
  m_pRest = Skeleton();
  const ZSceneServices* services = FindSceneServices();
  m_StartTime = services ? std::int64_t(services->GetGameTime()) : 0;
  ResolveBones();
  // The body is built anew on each attach, so settings held in the old one, such as damping, are
  // lost unless the caller carries them over as StartFromBones does.
  m_pSystem = std::make_unique<ConstrainedParticleSystem>(ConstrainedParticleSystem::Humanoid{});
  m_pSystem->SetOwner(this);
  m_Report = StepReport{};
}

void CRagdoll2::ResolveBones() {
  for (int i = 0; i < 19; ++i) {
    // Any result below 1 is stored as 0, the value this class uses for a missing bone.
    const int bone = m_pCharacter ? m_pCharacter->GetChannelBone(kIdChannels[i]) : 0;
    m_BoneIds[i] = std::uint16_t(bone < 1 ? 0 : bone);
  }
  for (int i = 0; i < 2; ++i) {
    const int bone = m_pCharacter ? m_pCharacter->FindBoneByName(kTwistNames[i]) : 0;
    m_BoneIds[19 + i] = std::uint16_t(bone < 1 ? 0 : bone);
  }
}

void CRagdoll2::PlaceParticlesFromBones(const float* records, int boneCount, Placement mode,
                                        float frameTime) {
  // Moves each particle to its bone's place in the world. Placement::kPosition puts it there at
  // rest, while the other mode leaves the position alone and sets a velocity towards the place.
  // The records hold poses in the character's space.
  if (!m_pSystem || !records) return;
  // The time is a divisor further down, so zero, negative or non-finite values are replaced by 1.
  if (!(frameTime > 0.0f) || !Finite(frameTime)) frameTime = 1.0f;
  ZMat3 world;
  ZVec3 at;
  CharacterTransform(world, at);
  const ZSkeletonPrim* skeleton = m_pRest;
  for (int i = 0; i < kParticles; ++i) {
    const int bone = GetChannelBoneId(kParticleChannels[i]);
    // With a count of 0 this skips all particles, since even bone 0 is out of range; that is how a
    // missing rest pose leaves the standing body as built.
    if (bone >= boneCount) continue;
    // A record is 12 floats, so bone 3 starts at float 36.
    const ZMatPos& local = *reinterpret_cast<const ZMatPos*>(records + 12 * bone);
    ZMat3 rotation;
    ZMat3::MulRotateVec(rotation, local.rot, world);
    ZVec3 target;
    ZMat3::RotateVec(target, local.pos, world);
    ZVec3::AddTo(target, at);
    // Particles 5 and 6 share one bone and would fall on the same point, so they are moved apart
    // along the bone's y axis. A box size of 15 gives -12 and +12; a size of 4 is raised to 10 and
    // gives -8 and +8.
    if (i == 5 || i == 6) {
      float s = skeleton && bone < skeleton->BoneCount() ? skeleton->definitions[std::size_t(bone)].boxSize.y
                                                         : 0.0f;
      s = std::max(s, 10.0f);
      ZVec3 side{0.0f, (i == 5 ? -0.8f : 0.8f) * s, 0.0f};
      ZMat3::RotateVec(side, side, rotation);
      ZVec3::AddTo(target, side);
    }
    // A broken bone record leaves its particle where it was rather than poison the body.
    if (!Finite(target)) continue;
    ZParticle& p = m_pSystem->GetParticle(i);
    if (mode == Placement::kPosition) {
      // Setting both positions alike, with zero velocity, keeps the jump to the new place from
      // being read as motion.
      p.ok_x = p.oldx = target;
      p.v = {0.0f, 0.0f, 0.0f};
    } else {
      // The distance from oldx is scaled by the frame time: 5 units at 0.05 seconds gives 5 x 0.4
      // = 2.
      p.v = Mul(Sub(target, p.oldx), 0.02f / frameTime);
    }
  }
}

void CRagdoll2::Start(int boneCount, const float* records) {
  if (!m_pCharacter || !m_pSystem) return;
  boneCount = std::clamp(boneCount, 0, kMaxBones);
  // 1. A changed prim maps the hands elsewhere.
  if (m_pCharacter->GetChannelBone(25) != GetChannelBoneId(25) ||
      m_pCharacter->GetChannelBone(11) != GetChannelBoneId(11))
    ResolveBones();
  // 2. The rest pose in the character's space, parents before children.
  const ZSkeletonPrim* skeleton = m_pRest;
  // The smallest of the three counts wins, so the loop stays inside the definitions, the rest
  // transforms and the local buffer.
  const int restBones =
      skeleton ? std::min<int>({boneCount, skeleton->BoneCount(), int(skeleton->restTransforms.size())}) : 0;
  ZMatPos rest[kMaxBones + 1];
  for (int b = 0; b < restBones; ++b) {
    rest[b] = skeleton->restTransforms[std::size_t(b)];
    const int parent = skeleton->definitions[std::size_t(b)].parent;
    // A root keeps its transform as it is. So does a bone whose parent comes later in the list,
    // because that parent has not been composed yet.
    if (parent < 0 || parent >= b) continue;
    ZMat3 rotation;
    // The bone's local pose is taken through its parent's finished pose: with unrotated bones, a
    // parent at (0,100,0) and a local position of (0,20,0) give (0,120,0).
    ZMat3::MulRotateVec(rotation, rest[b].rot, rest[parent].rot);
    ZVec3 position;
    ZMat3::RotateVec(position, rest[b].pos, rest[parent].rot);
    ZVec3::AddTo(position, rest[parent].pos);
    rest[b].rot = rotation;
    rest[b].pos = position;
  }
  // 3. Limits from the rest pose (without rest transforms, from the standing body).
  PlaceParticlesFromBones(reinterpret_cast<const float*>(rest), restBones, Placement::kPosition, 1.0f);
  // The limits have to be built while the particles stand in the rest pose; the next placement
  // overwrites those positions with the current ones.
  m_pSystem->BuildSpecialConstraints();
  // 4. The body where the bones are now.
  PlaceParticlesFromBones(records, boneCount, Placement::kPosition, 1.0f);
  m_pSystem->CommitPositions();
  m_pSystem->UpdateCollisionCache();
  m_pSystem->ProjectHumanoidConstraints(10);
  // 5.
  ZVec3 direction;
  // The offset at the start is kept because ComputeBodyTransform subtracts it, fading, during the
  // first second.
  GetGroundToPelvis(direction, m_vGroundToPelvis);
}

void CRagdoll2::Restart(const float* records, bool keepMotion) {
  if (!m_pSystem) return;
  ZHumanoidStepReport report;
  // Velocities are taken from the gap between the old particle positions and the new bone poses,
  // so this runs before anything else moves the particles. The records are read in this case only.
  if (keepMotion) PlaceParticlesFromBones(records, m_nBoundBones, Placement::kVelocity, m_fLastStepTime);
  m_pSystem->ProjectHumanoidConstraints(5);
  m_pSystem->UpdateCollisionCache();
  // A restart without motion resolves collisions first and then clears the motion, so that the
  // push out of a wall does not become speed.
  if (!keepMotion) {
    m_pSystem->CollideHumanoid(report);
    m_pSystem->ResetMotion();
  }
  m_pSystem->CommitPositions();
  ZVec3 direction;
  GetGroundToPelvis(direction, m_vGroundToPelvis);
  m_iUpdatesLeft = kUpdates;
  // A lifetime constant of 0 means no limit, since the update budget would otherwise be spent at
  // once.
  m_bLimitedLifetime = kUpdates != 0 ? 1 : 0;
  m_fRestThreshold = kRestThreshold;
  m_fMotionAverage = kMotionAverage;
  m_iRestCount = 0;
  m_bActive = 1;
  ZMat3 rotation;
  // The character's place is stored for IsSettling, which compares it with the place at the time
  // of its call; the rotation is not needed.
  CharacterTransform(rotation, m_vPosition);
  m_iFrameSkip = 0;
}

// --- The frame ----------------------------------------------------------------------------

bool CRagdoll2::Update(ZMat3& rotation, ZVec3& offset, float dt) {
  // The outputs are neutral from the start, so a caller that ignores a false result still gets no
  // turn and no offset.
  ZMat3::SetIdentity(rotation);
  offset = {0.0f, 0.0f, 0.0f};
  if (!m_bActive || !m_pSystem) return false;
  ZMat3 world;
  CharacterTransform(world, m_vPosition);
  m_iLastIterations = 0;
  // The cabin moved the character; the body goes with it without gaining speed (oldx too).
  const float rise = GetElevatorRise();
  if (ConstrainedParticleSystem::IsElevatorRise(rise)) {
    for (int i = 0; i < kParticles; ++i) {
      ZParticle& p = m_pSystem->GetParticle(i);
      p.x.y += rise;
      p.ok_x.y += rise;
      p.oldx.y += rise;
    }
  }
  // A frame time that is no time at all (or not a number) steps nothing.
  const bool validTime = dt > 0.0f && Finite(dt);
  bool simulate = validTime;
  // m_iFrameSkip counts hundredths of a frame owed. Once a whole frame is owed, this update pays
  // it by not stepping, though the body transform is still computed below.
  if (validTime && m_iFrameSkip >= 100) {
    m_iFrameSkip = std::int16_t(m_iFrameSkip - 100);
    simulate = false;
  }
  if (simulate) {
    // 3. Frame skipping: above 40 frames a second the body steps at most about 40 times.
    const float over = 0.025f / dt - 1.0f;
    // At 100 frames a second dt is 0.01 and over is 1.5, so each step adds 150. From 0 the frames
    // run step, skip, step, skip, skip and end at 0 again: two steps in five frames, or 40 a
    // second. The two caps keep the sum within 16 bits.
    if (over > 0.0f) {
      const float grown = float(m_iFrameSkip) + std::min(over * 100.0f, 30000.0f);
      m_iFrameSkip = std::int16_t(std::min(grown, 32767.0f));
    }
    float minimum = 0.025f;
    // Pinned bodies and slow motion step on each valid frame, because skipped frames would show as
    // jerks; the debt is dropped and a shorter step is allowed.
    if (m_iPinnedCount > 0 || IsSlowMotion()) {
      m_iFrameSkip = 0;
      minimum = 0.01f;
    }
    // A frame of 0.3 seconds is cut to a step of 0.1, and one of 0.005 is raised to the minimum.
    float step = std::max(minimum, std::min(dt, 0.1f));
    // 4. Iterations: a pin far from its particle drags it there over several.
    int iterations = 1;
    float measure = 0.0f;
    ZHumanoidStepReport local;
    for (int it = 0; it < iterations; ++it) {
      for (int i = 0; i < kParticles; ++i) {
        ZParticle& p = m_pSystem->GetParticle(i);
        if (!m_Pins[i].pinned) {
          p.mass = 1.0f;
          continue;
        }
        p.mass = kPinnedMass;
        const ZVec3 to = Sub(m_Pins[i].target, p.ok_x);
        const float distance = ZVec3::Length(to);
        if (it == 0 && distance > kPinReach) {
          // The first pass measures all pins and the farthest one sets the count: a pin 3.2 times
          // kPinReach away asks for 4 passes, up to the cap.
          const float needed = std::min(std::ceil(distance / kPinReach), float(kMaxPinIterations));
          iterations = std::max(iterations, int(needed));
        }
        // Moves the particle onto its target when within reach, otherwise by kPinReach along the
        // line to it.
        ZVec3::AddScaledTo(p.ok_x, to, distance > kPinReach ? kPinReach / distance : 1.0f);
      }
      // Divided once, after the first pass over the pins, because the count is not known earlier.
      // The passes together then cover the original step.
      if (it == 0) step /= float(iterations);
      // The report is renewed on each pass, so the one merged afterwards describes the last pass.
      local = ZHumanoidStepReport{};
      measure = m_pSystem->StepHumanoid(local, step, m_iPinnedCount > 0);
    }
    m_iLastIterations = iterations;
    // 5. The report.
    m_fLastStepTime = step;
    MergeReport(local);
    // 6. Rest.
    if (m_Report.anyContact || m_Report.inWater) {
      if (m_Report.enteredWater) {
        m_iUpdatesLeft = kUpdates;
        m_iRestCount = 0;
      }
      if (m_iUpdatesLeft > 0) --m_iUpdatesLeft;
      // This running sum settles at ten times a steady measure: a constant 3 approaches 30. One
      // quiet step is therefore not enough to look like rest.
      m_fMotionAverage = m_fMotionAverage * 0.9f + measure;
      m_iRestCount = m_fMotionAverage < 50.0f * m_fRestThreshold ? m_iRestCount + 1 : 0;
      // The threshold grows by 0.2 percent an update up to 300, so a body that keeps trembling
      // comes to rest in the end.
      m_fRestThreshold = std::min(m_fRestThreshold * 1.002f, 300.0f);
    }
    const bool spent = m_bLimitedLifetime && (m_iRestCount > kRestUpdates || m_iUpdatesLeft <= 0);
    // The fall limit applies even when the lifetime is not limited; it looks at particle 5 alone.
    if (spent || m_pSystem->GetOkX(5).y < kFallDepth) {
      m_bActive = 0;
      return false;
    }
  }
  // Runs on skipped frames too, so the character's root keeps turning and moving. A time of 0
  // allows neither turn nor offset.
  ComputeBodyTransform(rotation, offset, validTime ? dt : 0.0f);
  return true;
}

void CRagdoll2::MergeReport(const ZHumanoidStepReport& step) {
  // The old report is copied because the fields are overwritten below while the comparisons still
  // need their earlier values.
  const StepReport before = m_Report;
  // Set for a single merge: the next report finds inWater already set and clears it. Update renews
  // the lifetime on this mark.
  m_Report.enteredWater = step.inWater && !before.inWater && !before.enteredWater ? 1 : 0;
  m_Report.inWater = step.inWater ? 1 : 0;
  const std::uint32_t box = step.inWater ? step.waterBox : 0;
  m_Report.waterBox = box;
  m_Report.anyContact = 0;
  m_Report.contactCount = 0;
  for (int c = 0; c < kContacts; ++c) {
    ContactRecord& r = m_Report.contacts[c];
    const bool touched = step.contacts[c].touched;
    // Marks the first step of a contact; while the touch lasts, the earlier touched flag keeps it
    // at 0.
    r.newTouch = touched && !before.contacts[c].touched && !before.contacts[c].newTouch ? 1 : 0;
    r.touched = touched ? 1 : 0;
    r.surface = std::int32_t(step.contacts[c].surface);
    if (touched) {
      ++m_Report.contactCount;
      m_Report.anyContact = 1;
      // The velocity is written while touching, so after the contact ends it still holds the last
      // value.
      r.velocity = m_pSystem->GetV(kContactParticles[c]);
    }
  }
  // Runs on a change of box only, so the character is not added again on each step in the same
  // water.
  if (box != before.waterBox) ChangeWaterBox(before.waterBox, box);
}

void CRagdoll2::ChangeWaterBox(std::uint32_t from, std::uint32_t to) {
  if (!m_pCharacter) return;
  const ZGEOMREF self = m_pCharacter->GetBaseGeom()->GetRef();
  // The cast gives null for a reference that is no water box, so entering from dry land or leaving
  // the water handles one side only.
  if (auto* old = dynamic_cast<ZWaterBox*>(GetGeomFromRef(from))) old->RemoveObject(self);
  if (auto* now = dynamic_cast<ZWaterBox*>(GetGeomFromRef(to))) now->AddObject(self);
}

void CRagdoll2::GetGroundToPelvis(ZVec3& direction, ZVec3& pelvis) const {
  direction = {0.0f, 1.0f, 0.0f};
  pelvis = {0.0f, 0.0f, 0.0f};
  if (!m_pSystem) return;
  auto p = [this](int i) { return m_pSystem->GetOkX(i); };
  const ZVec3 feet = Mul(Add(p(14), p(15)), 0.5f);
  pelvis = Mul(Add(p(8), p(9)), 0.5f);
  // The pelvis point is moved a tenth of the way to the feet; feet at height 0 and pelvis at 90
  // give 81.
  ZVec3::AddScaledTo(pelvis, Sub(feet, pelvis), 0.1f);
  const ZVec3 lateral = Sub(p(9), p(8));
  const ZVec3 down = Sub(feet, pelvis);
  const ZVec3 forward = CrossOf(lateral, down);
  direction = Sub(pelvis, feet);
  direction.y = 0.0f;
  // The sign of the cross product's height tells which way up the body lies, and the horizontal
  // direction is turned round for one of the two cases.
  if (forward.y < 0.0f) ZVec3::Negate(direction);
  const float length = ZVec3::Length(direction);
  // The flat distance between feet and pelvis decides how upright the body counts: up to 20 units
  // f is 1, at 30 it is 0.5 and from 40 it is 0.
  const float f = length <= 20.0f ? 1.0f : length < 40.0f ? 1.0f - (length - 20.0f) * 0.05f : 0.0f;
  ZMat3 world;
  ZVec3 at;
  CharacterTransform(world, at);
  // Results are given relative to the character, the point with its position removed and the
  // direction by rotation alone.
  ZMat3::InvRotateVec(pelvis, Sub(pelvis, at), world);
  ZMat3::InvRotateVec(direction, direction, world);
  direction.x *= 1.0f - f;
  direction.z *= 1.0f - f;
  // At f = 1 the direction becomes exactly (0,1,0), which hides the unsteady heading of a nearly
  // vertical body.
  direction.y += (1.0f - direction.y) * f;
}

void CRagdoll2::ComputeBodyTransform(ZMat3& rotation, ZVec3& offset, float frameTime) const {
  ZVec3 direction;
  GetGroundToPelvis(direction, offset);
  const float c = GameSeconds();
  // Over the first second the starting offset is faded back in, so the root does not jump. After
  // 0.25 seconds three quarters of m_vGroundToPelvis are still taken off and the direction has
  // gone a quarter of its way.
  if (c < 1.0f) {
    const float blend = std::max(c, 0.0f);
    ZVec3::Lerp(direction, ZVec3{0.0f, 0.0f, 1.0f}, direction, blend);
    ZVec3::AddScaledTo(offset, m_vGroundToPelvis, -(1.0f - blend));
  }
  ZVec3 facing;
  ZVec3::RotateTowards(facing, ZVec3{0.0f, 0.0f, 1.0f}, direction, frameTime * 0.34906587f);
  ZMat3::SetFromDirection(rotation, &facing, nullptr);
  // The offset is limited to 2000 units a second: 50 units for a frame of 0.025.
  const float limit = frameTime * 2000.0f;
  const float length = ZVec3::Length(offset);
  if (length > limit) ZVec3::Scale(offset, length > 0.0f ? limit / length : 0.0f);
}

bool CRagdoll2::IsSettling() const {
  // An inactive body is not settling; GetState tells that case apart as 0, with 1 for settling and
  // 2 for lying still.
  if (!m_bActive) return false;
  // Without contact or water, or with the waist free, the body is still moving. A reserved ragdoll
  // also counts as settling while it has pins.
  if ((!m_Report.anyContact && !m_Report.inWater) || !m_Report.contacts[kWaist].touched ||
      (m_bReserved && m_iPinnedCount > 0))
    return true;
  if (m_pCharacter && m_fLastStepTime > 0.0f) {
    ZMat3 world;
    ZVec3 at;
    CharacterTransform(world, at);
    // A character moved at more than 10 units a second since the last update keeps its body
    // unsettled.
    if (ZVec3::Distance(at, m_vPosition) / m_fLastStepTime > 10.0f) return true;
  }
  int touching = 0;
  for (const ContactRecord& r : m_Report.contacts) touching += r.touched ? 1 : 0;
  // The waist is known to touch by now. Counting it, and the head if that touches, both limits
  // come to three of the four hands and feet.
  return touching < (m_Report.contacts[kHead].touched ? 5 : 4);
}

// --- Settings, pins and hits -------------------------------------------------------------

void CRagdoll2::SetDamping(float value) {
  // The test is false for NaN, so NaN and negative values become 0, and larger values are cut to
  // 1.
  if (m_pSystem) m_pSystem->SetDamping(value > 0.0f ? std::min(value, 1.0f) : 0.0f);
}

void CRagdoll2::SetLimitedLifetime(bool on) {
  // The budget is renewed on the change from off to on; repeating the call does not prolong the
  // body's life.
  if (!m_bLimitedLifetime && on && kUpdates != 0) {
    m_iUpdatesLeft = kUpdates;
    m_fRestThreshold = kRestThreshold;
    m_fMotionAverage = kMotionAverage;
    m_iRestCount = 0;
  }
  m_bLimitedLifetime = on && kUpdates != 0 ? 1 : 0;
}

bool CRagdoll2::Hit(const ZVec3& point, const ZVec3& direction, float strength) {
  if (!m_pSystem || !Finite(point) || !Finite(direction) || !Finite(strength)) return false;
  ZVec3 d = direction;
  // Adds lift in proportion to the length: (10,0,0) becomes (10,3,0).
  d.y += 0.3f * ZVec3::Length(direction);
  // Values so large that the impulse's sums overflow are no hit either.
  const float reach = ZVec3::Length(Sub(point, m_pSystem->GetOkX(0)));
  if (!Finite(d) || !Finite(ZVec3::Length(d)) || !Finite(reach + 1.0f) || !Finite(150.0f * strength))
    return false;
  m_pSystem->ApplyDirectionalImpulse(point, 0.3f * strength, d);
  return true;
}

bool CRagdoll2::PinParticle(int particle, const ZVec3& target) {
  if (particle < 0 || particle >= kParticles || !m_pSystem || !Finite(target)) return false;
  // A target so far off that its distance overflows could only drag the body to infinity.
  if (!Finite(ZVec3::Length(Sub(target, m_pSystem->GetOkX(particle))))) return false;
  Pin& pin = m_Pins[particle];
  if (!pin.pinned) {
    pin.pinned = 1;
    pin.farCount = 0;
    ++m_iPinnedCount;
  } else if (ZVec3::Distance(m_pSystem->GetOkX(particle), target) > kPinDropDistance) {
    // A drop needs kPinDropChecks far calls in a row, since one near call resets the count. The
    // pin that is dropped returns false, so the caller can let go.
    if (++pin.farCount >= kPinDropChecks) {
      pin.pinned = 0;
      --m_iPinnedCount;
      pin.target = target;
      return false;
    }
  } else {
    pin.farCount = 0;
  }
  pin.target = target;
  return true;
}

const ZVec3* CRagdoll2::UnpinParticle(int particle) {
  if (particle < 0 || particle >= kParticles) return nullptr;
  Pin& pin = m_Pins[particle];
  // The count falls just for a pin that was set, so unpinning twice does not drive it below the
  // real number.
  if (pin.pinned) --m_iPinnedCount;
  pin.pinned = 0;
  // Points into this object, so the value changes with the next pin of the same particle; it is
  // returned even if no pin was set.
  return &pin.target;
}

bool CRagdoll2::GetParticlePosition(ZVec3& position, int particle) const {
  if (particle < 0 || particle >= kParticles || !m_pSystem) return false;
  position = m_pSystem->GetOkX(particle);
  return true;
}

bool CRagdoll2::GetParticleVelocity(ZVec3& velocity, int particle) const {
  if (particle < 0 || particle >= kParticles || !m_pSystem) return false;
  velocity = m_pSystem->GetV(particle);
  return true;
}

int CRagdoll2::GetState() const { return !m_bActive ? 0 : IsSettling() ? 1 : 2; }

void CRagdoll2::SetJoint(int index, int particleA, int particleB, float value) {
  if (m_pSystem && Finite(value)) m_pSystem->SetSpecialConstraint(index, particleA, particleB, value);
}

// --- The bone state's side ----------------------------------------------------------------

void CRagdoll2::Bind(ZGEOM* character, const float* records, int boneCount, IRagdollUser* user) {
  m_pCharacter = dynamic_cast<ZLNKOBJ*>(character);
  // The records are borrowed, not copied, and StartFromBones and Serialize use this pointer later,
  // so it has to stay valid while bound.
  m_pBoundRecords = records;
  m_nBoundBones = records ? std::clamp(boneCount, 0, kMaxBones) : 0;
  m_pUser = user;
}

void CRagdoll2::SetBoneCount(int boneCount) {
  m_nBoundBones = m_pBoundRecords ? std::clamp(boneCount, 0, kMaxBones) : 0;
  // The rest skeleton and the bone ids are taken afresh, since a new bone count may come with
  // another prim.
  m_pRest = Skeleton();
  ResolveBones();
}

void CRagdoll2::StartFromBones() {
  if (!m_pCharacter || !m_pBoundRecords) return;
  // A stiffness set before the start outlives the fresh body Init makes.
  const float damping = m_pSystem ? m_pSystem->GetDamping() : -1.0f;
  Init(m_pCharacter, m_pBoundRecords, m_nBoundBones);
  // The initial -1 marks that there was no earlier body; 0 is a real damping and is restored.
  if (damping >= 0.0f) SetDamping(damping);
  Restart(m_pBoundRecords, false);
}

// --- Saving ---------------------------------------------------------------------------------

bool CRagdoll2::Serialize(ISerializerStream& stream) {
  const bool writing = stream.IsWriting();
  std::int32_t ref = writing && m_pCharacter ? std::int32_t(m_pCharacter->GetBaseGeom()->GetRef()) : 0;
  bool ok = SerializeKeyedInt(stream, "rLnkObj", ref);
  ZVec3 groundToPelvis = m_vGroundToPelvis;
  // The call stands before "&& ok", so a failed field does not stop the later ones from being
  // processed.
  ok = SerializeKeyedFloats(stream, "m_vGroundToPelvis", &groundToPelvis.x, 3) && ok;
  bool active = m_bActive != 0;
  ok = SerializeKeyedBool(stream, "m_bActive", active) && ok;
  if (writing) {
    if (m_pSystem) return m_pSystem->Serialize(stream) && ok;
    // With no body of its own the ragdoll writes a default standing one, so the record has the
    // same fields either way.
    ConstrainedParticleSystem standing{ConstrainedParticleSystem::Humanoid{}};
    return standing.Serialize(stream) && ok;
  }
  // Loading: the body goes into a fresh one first, so a record that does not fit changes
  // nothing here.
  auto loaded = std::make_unique<ConstrainedParticleSystem>(ConstrainedParticleSystem::Humanoid{});
  if (!ok || !loaded->Serialize(stream)) {
    Log("Ragdoll: the saved ragdoll of character %d does not load", ref);
    return false;
  }
  if (!Finite(groundToPelvis)) {
    Log("Ragdoll: the saved ragdoll of character %d has a broken pelvis offset", ref);
    return false;
  }
  auto* character = dynamic_cast<ZLNKOBJ*>(GetGeomFromRef(ZGEOMREF(ref)));
  if (!character) {
    // Without its character the body has nothing to drive: it stays inactive.
    Log("Ragdoll: saved character %d is not a linked object; the ragdoll stays inactive", ref);
    m_bActive = 0;
    return true;
  }
  Attach(character);
  m_pSystem = std::move(loaded);
  m_vGroundToPelvis = groundToPelvis;
  m_bActive = 0;
  // Restart reads no bone records when motion is not kept, so this works before Bind has supplied
  // any. It also measures m_vGroundToPelvis again, and the loaded value lasts just for an inactive
  // ragdoll.
  if (active) Restart(m_pBoundRecords, false);
  return true;
}

}  // namespace vq
