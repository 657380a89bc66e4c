// The humanoid configuration of the particle set: the body of a ragdoll. Particles stand at the
// joints (table below), held by bone lengths, pose-derived minimum and maximum distances,
// anatomical joint limits and an anti-inversion correction of the arms; the limbs collide as
// capsules with the level's triangles, and water boxes float and carry the body.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"
#include "engine/geomsbase/kinds/ZWaterBoxManager.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/varev/particle/ConstrainedParticleSystem.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/varev/particle/ZPhysicsVec.h"
#include "engine/zstdlib/math/ZFastBoxColi.h"

namespace vq {

using namespace physvec;

namespace humanoid {

// By index: 0 head, 1 neck, 2 and 3 shoulders, 4 and 7 elbows, 5 and 6 waist, 8 and 9 hips, 10 and
// 11 hands, 12 and 13 knees, 14 and 15 feet. The right side, at −X, has the lower index of each
// pair. Code throughout this file names these slots by number, so the order must not change.
const ZVec3 kStandingPose[16] = {{0, 260, 0},   {0, 230, 0},   {-50, 210, 0}, {50, 210, 0}, {-50, 150, 0}, {-20, 150, 0},
                                 {20, 150, 0},  {50, 150, 0},  {-30, 120, 0}, {30, 120, 0}, {-50, 90, 0},  {50, 90, 0},
                                 {-30, 60, 0},  {30, 60, 0},   {-30, 0, 0},   {30, 0, 0}};
// Besides the limbs the list holds diagonals such as 2–6 and 3–5, which brace the trunk against
// shearing.
const int kBones[24][2] = {{0, 1}, {1, 2}, {1, 3},  {2, 5},  {3, 6},  {1, 5},  {1, 6},   {2, 6},
                           {3, 5}, {5, 6}, {2, 4},  {3, 7},  {4, 10}, {7, 11}, {5, 8},   {6, 9},
                           {5, 9}, {6, 8}, {8, 9},  {8, 12}, {9, 13}, {12, 14}, {13, 15}, {2, 3}};
// Joint limits in degrees: hips, knees, shoulders (left, right), elbows (left, right).
const float kLimitRanges[8][4] = {{-15, 65, -30, 10},  {-15, 65, -10, 30}, {-165, -5, -20, 2}, {-165, -5, -2, 20},
                                  {-90, 90, -80, 40},  {-90, 90, -40, 80}, {0, 100, -90, 10},  {0, 100, -90, 10}};
struct Capsule {
  int a, b;
  float radius;
};
// CollideHumanoid picks out the waist, feet and hands by their place in this table (entries 0, 7,
// 8, 11 and 12), so entries cannot be reordered alone.
const Capsule kCapsules[15] = {{5, 6, 13}, {5, 8, 13}, {5, 2, 10},  {6, 9, 13},  {6, 3, 10},
                               {8, 12, 10}, {9, 13, 10}, {12, 14, 10}, {13, 15, 10}, {2, 4, 5},
                               {3, 7, 5},   {4, 10, 4},  {7, 11, 4},  {2, 1, 10},  {3, 1, 10}};

// Index i of every array belongs to row i of kLimitRanges.
struct LimitFrames {
  ZMat3 frame[8];
  float cotA[8], cotB[8];
  int builds = 0;
};

// The language runs this initialiser once, on the first call, even with several threads. Every
// humanoid body reads the same object, so a change to it would reach them all.
LimitFrames& Limits() {
  static LimitFrames limits = [] {
    LimitFrames l;
    for (int i = 0; i < 8; ++i)
      BuildJointLimitFrame(l.frame[i], l.cotA[i], l.cotB[i], kLimitRanges[i][0], kLimitRanges[i][1],
                           kLimitRanges[i][2], kLimitRanges[i][3]);
    ++l.builds;
    return l;
  }();
  return limits;
}

ZVec3 Unit(ZVec3 v) {
  ZVec3::Normalize(v);
  return v;
}
// The limit frame turned into a body frame: each row's coordinates taken in the body frame the
// way ZMat3 reads them (z along row 0, y along row 1, x along row 2), so the limit's axis (its
// z) follows the body frame's first row.
ZMat3 Rotated(const ZMat3& limit, const ZMat3& body) {
  ZMat3 out;
  ZMat3::RotateVec(out.row0, limit.row0, body);
  ZMat3::RotateVec(out.row1, limit.row1, body);
  ZMat3::RotateVec(out.row2, limit.row2, body);
  return out;
}

// Pushes two particles apart along `lateral` while closer than 10 along it.
void Separate(ZParticle* P, int a, int b, const ZVec3& lateral) {
  // Closes a tenth of the gap per call: at s = 4 each particle moves 0.3, giving 4.6. Crossed legs
  // have a negative s and so get a stronger push.
  const float s = ZVec3::Dot(Sub(P[b].ok_x, P[a].ok_x), lateral);
  if (s >= 10.0f) return;
  const float h = s * 0.5f;
  ZVec3::AddScaledTo(P[a].ok_x, lateral, (h - 5.0f) * 0.1f);
  ZVec3::AddScaledTo(P[b].ok_x, lateral, (5.0f - h) * 0.1f);
}

// The water surface of a box at a point: its top less a travelling wave.
float WaterSurface(float top, float x, float z, EngineTicks now) {
  const float t = float(now) / 1024.0f;
  // The sine term runs from −4 to 10, so the surface lies between 4 above the box's top and 10
  // below it.
  return top - (std::sin(t + 0.02f * (x + z)) * 7.0f + 3.0f);
}

}  // namespace humanoid

using namespace humanoid;

// Builds the frames if no body has yet. The array has eight entries and must be treated as
// read-only.
const ZMat3* ConstrainedParticleSystem::GetLimitFrames(int& buildCount) {
  LimitFrames& l = Limits();
  buildCount = l.builds;
  return l.frame;
}

ConstrainedParticleSystem::ConstrainedParticleSystem(Humanoid) {
  m_bHumanoid = 1;
  Limits();
  m_pParticles = std::make_unique<ZParticle[]>(kHumanoidParticles);
  m_pConstraints = std::make_unique<ZParticleConstraint[]>(kHumanoidConstraints);
  m_pSpecial = std::make_unique<ZParticleConstraint[]>(kHumanoidSpecial);
  for (int i = 0; i < kHumanoidParticles; ++i)
    m_pParticles[i] = ZParticle{kStandingPose[i], kStandingPose[i], kStandingPose[i], ZVec3{0, 0, 0}, 1.0f};
  for (int i = 0; i < kHumanoidSpecial; ++i) m_pSpecial[i] = ZParticleConstraint{nullptr, nullptr, 0.0f};
  m_iNumParticles = m_nParticleCapacity = kHumanoidParticles;
  m_iNumConstraints = m_nConstraintCapacity = kHumanoidConstraints;
  m_nSpecialCapacity = kHumanoidSpecial;
  // No special constraint acts until BuildSpecialConstraints has derived them from a pose.
  m_iNumSpecialConstraints = 0;
  // Needs the particles and the counts set above: each length is measured from the standing pose,
  // 260 − 230 = 30 for the first bone.
  for (int i = 0; i < kHumanoidConstraints; ++i) SetDistanceConstraint(i, kBones[i][0], kBones[i][1]);
  CommitPositions();
}

// Put the particles into the character's own pose first: every length and limit here is measured
// from ok_x, and calling it in a bent pose would make that pose the reference. The examples below
// use the standing pose.
void ConstrainedParticleSystem::BuildSpecialConstraints() {
  for (int i = 0; i < m_iNumConstraints; ++i) {
    ZParticleConstraint& c = m_pConstraints[i];
    if (c.a && c.b) c.value = ZVec3::Distance(c.a->ok_x, c.b->ok_x);
  }
  if (m_nSpecialCapacity < 15 || m_iNumParticles < kHumanoidParticles) return;
  auto d = [this](int a, int b) { return ZVec3::Distance(m_pParticles[a].ok_x, m_pParticles[b].ok_x); };
  // Raised before the setters run, because SetSpecialConstraint ignores slots at or above the
  // count.
  m_iNumSpecialConstraints = 15;
  // Both shoulder-to-hip distances are about 92.2, so the trunk may shorten to about 87.6 on
  // either side.
  const float shoulders = 0.95f * (d(2, 8) + d(3, 9)) * 0.5f;
  SetSpecialConstraint(0, 2, 8, shoulders);
  SetSpecialConstraint(1, 3, 9, shoulders);
  // Slots 2 to 5 hold each hand away from the opposite side's waist and shoulder, so an arm cannot
  // sink through the trunk.
  SetSpecialConstraint(2, 5, 11, 1.5f * d(5, 9));
  SetSpecialConstraint(3, 6, 10, 1.5f * d(6, 8));
  SetSpecialConstraint(4, 2, 11, d(2, 6));
  SetSpecialConstraint(5, 3, 10, d(3, 5));
  // A foot may come as near to its own hip as a tenth of the measured distance, 12 of 120, which
  // lets the knee fold almost fully.
  SetSpecialConstraint(6, 8, 14, 0.1f * d(8, 14));
  SetSpecialConstraint(7, 9, 15, 0.1f * d(9, 15));
  // Slots 8 to 11 keep each foot a thigh's length (60) from the opposite hip and twice that from
  // the opposite shoulder.
  SetSpecialConstraint(8, 8, 15, d(8, 12));
  SetSpecialConstraint(9, 2, 15, 2.0f * d(8, 12));
  SetSpecialConstraint(10, 9, 14, d(9, 13));
  SetSpecialConstraint(11, 3, 14, 2.0f * d(9, 13));
  // The minus sign makes these two maxima: a hand gets no farther from its shoulder than in the
  // measured pose, 120 with the arm straight.
  SetSpecialConstraint(12, 2, 10, -d(2, 10));
  SetSpecialConstraint(13, 3, 11, -d(3, 11));
  // One side, picked at random, keeps its foot at least 0.8 of the measured distance from its
  // shoulder, so bodies do not all fold alike.
  if (MathRandomUnit() < 0.5f) {
    SetSpecialConstraint(14, 3, 15, 0.8f * d(3, 15));
  } else {
    SetSpecialConstraint(14, 2, 14, 0.8f * d(2, 14));
  }
}

void ConstrainedParticleSystem::InversionCorrection(ZParticle* P, int a, int b, int c, int d) {
  const ZVec3 u = Sub(P[b].ok_x, P[a].ok_x), s = Sub(P[c].ok_x, P[a].ok_x), t = Sub(P[d].ok_x, P[a].ok_x);
  // The gradients of V with respect to b, c and d: moving each particle along its own changes V
  // fastest.
  const ZVec3 Gb = CrossOf(s, t), Gc = CrossOf(t, u), Gd = CrossOf(u, s);
  const float V = ZVec3::Dot(Gd, t);
  if (!(V > 0.0f)) return;
  const float W = ZVec3::LengthSq(Gb) + ZVec3::LengthSq(Gc) + ZVec3::LengthSq(Gd);
  if (std::fabs(W) <= 0.00001f) return;
  // To first order this step removes 35% of V, spreading the correction over several calls instead
  // of snapping the limb across.
  const float f = 0.35f * -V / W;
  ZVec3::AddScaledTo(P[b].ok_x, Gb, f);
  ZVec3::AddScaledTo(P[c].ok_x, Gc, f);
  ZVec3::AddScaledTo(P[d].ok_x, Gd, f);
  // Particle a takes the opposite of the other three moves together, so the correction shifts the
  // four particles' average position by nothing.
  ZVec3 sum = Gb;
  ZVec3::AddTo(sum, Gc);
  ZVec3::AddTo(sum, Gd);
  ZVec3::AddScaledTo(P[a].ok_x, sum, -f);
}

// Joint limits come first and lengths last in each pass, because the limits move particles without
// regard to bone lengths. The limits are skipped for a set without the flag or with fewer than 16
// particles; the two constraint lists still run.
void ConstrainedParticleSystem::ProjectHumanoidConstraints(int passes) {
  ZParticle* P = m_pParticles.get();
  const LimitFrames& L = Limits();
  for (int pass = 0; pass < passes; ++pass) {
    if (m_bHumanoid && m_iNumParticles >= kHumanoidParticles) {
      // 1. The pelvis frame.
      ZVec3 down{P[8].ok_x.x + P[9].ok_x.x - P[5].ok_x.x - P[6].ok_x.x, P[8].ok_x.y + P[9].ok_x.y - P[5].ok_x.y - P[6].ok_x.y,
                 P[8].ok_x.z + P[9].ok_x.z - P[5].ok_x.z - P[6].ok_x.z};
      // Sums serve as well as averages, since the result is normalised: the standing pose gives
      // (0, −60, 0) and so (0, −1, 0).
      down = Unit(down);
      const ZVec3 lateral = Unit(Sub(P[9].ok_x, P[8].ok_x));
      const ZMat3 pelvis{down, lateral, Unit(CrossOf(lateral, down))};
      // 2, 3. The hips.
      ZMat3 f = Rotated(L.frame[0], pelvis);
      PlaneLimitProjection(P, 8, 12, f.row0);
      ConeLimitProjection(8, 5, 9, 12, f, L.cotA[0], L.cotB[0], P);
      // Both hips use the pelvis frame measured at the start of the pass, although the first hip's
      // limits may have moved its particles; the next pass measures afresh.
      f = Rotated(L.frame[1], pelvis);
      PlaneLimitProjection(P, 9, 13, f.row0);
      ConeLimitProjection(9, 6, 8, 13, f, L.cotA[1], L.cotB[1], P);
      // 4, 5. The knees.
      auto knee = [&](int hip, int kneeP, int otherHip, int foot, int limit) {
        // Read after the hip limits, which may have moved the knee. The frame's second row is
        // lateral with its part along the thigh removed, so the rows stay perpendicular when the
        // leg swings sideways.
        const ZVec3 thigh = Unit(Sub(P[kneeP].ok_x, P[hip].ok_x));
        const ZMat3 frame{thigh, Unit(CrossOf(thigh, CrossOf(lateral, thigh))), Unit(CrossOf(lateral, thigh))};
        const ZMat3 k = Rotated(L.frame[limit], frame);
        HingeLimitProjectionX(kneeP, hip, otherHip, foot, k, L.cotA[limit], P);
        HingeLimitProjectionY(kneeP, hip, otherHip, foot, k, L.cotB[limit], P);
      };
      knee(8, 12, 9, 14, 2);
      knee(9, 13, 8, 15, 3);
      // 6. The chest frame.
      const ZVec3 side = Unit(Sub(P[3].ok_x, P[2].ok_x));
      ZVec3 up{P[2].ok_x.x + P[3].ok_x.x - P[5].ok_x.x - P[6].ok_x.x, P[2].ok_x.y + P[3].ok_x.y - P[5].ok_x.y - P[6].ok_x.y,
               P[2].ok_x.z + P[3].ok_x.z - P[5].ok_x.z - P[6].ok_x.z};
      // The double cross product removes the part of up that lies along side, which leaves the
      // chest frame square even when the trunk is sheared.
      up = Unit(CrossOf(side, CrossOf(Unit(up), side)));
      const ZMat3 chest{side, up, CrossOf(up, side)};
      // 7, 8. The arms: shoulder, elbow, waist and hand; the right arm works in the chest frame
      // with its first two rows turned round, which turns its inversion tests round too.
      auto arm = [&](int shoulder, int elbow, int waist, int hand, int coneLimit, int elbowLimit, const ZMat3& body,
                     bool right) {
        ZMat3 frame = Rotated(L.frame[coneLimit], body);
        PlaneLimitProjection(P, shoulder, elbow, frame.row0);
        ConeLimitProjection(shoulder, waist, 1, elbow, frame, L.cotA[coneLimit], L.cotB[coneLimit], P);
        // The elbow's limit is set in the chest frame too, unlike the knee's, which follows the
        // thigh.
        frame = Rotated(L.frame[elbowLimit], body);
        HingeLimitProjectionY(elbow, shoulder, waist, hand, frame, L.cotB[elbowLimit], P);
        // Each correction takes off about 35% of an inversion, so four rounds of one alone leave
        // 0.65^4, about 18%. Exchanging the middle two arguments negates V, which is how the right
        // arm gets the mirrored test.
        for (int i = 0; i < 4; ++i) {
          InversionCorrection(P, shoulder, right ? waist : elbow, right ? elbow : waist, hand);
          InversionCorrection(P, shoulder, right ? 1 : waist, right ? waist : 1, hand);
        }
      };
      arm(3, 7, 6, 11, 4, 6, chest, false);
      ZMat3 mirrored = chest;
      // Negating two rows is a half turn about the third and keeps the frame's handedness;
      // negating one would make it a reflection.
      ZVec3::Negate(mirrored.row0);
      ZVec3::Negate(mirrored.row1);
      arm(2, 4, 5, 10, 5, 7, mirrored, true);
      // 9. The legs apart along the pelvis's lateral axis.
      Separate(P, 12, 13, lateral);
      Separate(P, 14, 15, lateral);
    }
    // The bones follow the special limits in every round, so bone lengths have the last word where
    // the two disagree.
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < m_iNumSpecialConstraints; ++i) {
        ZParticleConstraint& c = m_pSpecial[i];
        if (c.a && c.b) DistanceLimitProjection(c.a->ok_x, c.b->ok_x, c.a->mass, c.b->mass, c.value);
      }
      for (int i = 0; i < m_iNumConstraints; ++i) {
        ZParticleConstraint& c = m_pConstraints[i];
        if (c.a && c.b) SoftDistanceProjection(c.a->ok_x, c.b->ok_x, c.a->mass, c.b->mass, c.value);
      }
    }
  }
}

void ConstrainedParticleSystem::UpdateCollisionCache() {
  ZVec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < m_iNumParticles; ++i) {
    ZVec3::Min(lo, m_pParticles[i].x);
    ZVec3::Max(hi, m_pParticles[i].x);
    // Taking x as well as ok_x makes the box cover the whole path of the sub-step, which the waist
    // sweep in CollideHumanoid tests.
    ZVec3::Min(lo, m_pParticles[i].ok_x);
    ZVec3::Max(hi, m_pParticles[i].ok_x);
  }
  const ZVec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  // The 15 units of padding exceed the widest capsule radius, 13, so triangles that a limb's
  // surface can touch are gathered too.
  const ZVec3 half{(hi.x - lo.x) * 0.5f + 15.0f, (hi.y - lo.y) * 0.5f + 15.0f, (hi.z - lo.z) * 0.5f + 15.0f};
  // Without a collision world to gather from the body meets no triangles.
  if (HasBoxTriangleProvider()) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    const bool created = !m_pCache;
    if (created) m_pCache = std::make_unique<ZFastBoxColi>(10.0f, 32u);
    const bool riding = !created && m_pOwner && IsElevatorRise(m_pOwner->GetElevatorRise());
    m_pCache->Update(centre, identity, half, created || riding);
  }
  // StepHumanoid sets m_bInWater while it moves the particles and calls this afterwards, so
  // m_bWasInWater receives the result of the sub-step just done.
  m_bWasInWater = m_bInWater;
  m_bNearWater = 0;
  m_bInWater = 0;
  ZWaterBoxManager* water = ZWaterBoxManager::Instance();
  if (!water) return;
  for (int i = 0; i < water->GetCount(); ++i) {
    const ZWaterBox* box = water->GetWaterBox(i);
    if (!box) continue;
    ZVec3 c;
    box->GetWorldPosition(c);
    const ZVec3& s = box->GetHalfSize();
    // Boxes that merely touch count as overlapping. One hit is enough, because StepHumanoid tests
    // each particle against each box itself.
    if (c.x - s.x <= centre.x + half.x && centre.x - half.x <= c.x + s.x && c.y - s.y <= centre.y + half.y &&
        centre.y - half.y <= c.y + s.y && c.z - s.z <= centre.z + half.z && centre.z - half.z <= c.z + s.z) {
      m_bNearWater = 1;
      return;
    }
  }
}

void ConstrainedParticleSystem::CollideHumanoid(ZHumanoidStepReport& report) {
  if (!m_pCache || m_iNumParticles < kHumanoidParticles) return;
  ZParticle* P = m_pParticles.get();
  const std::uint32_t count = m_pCache->GetTriangleCount();
  // Follows particle 5 along its path from x to ok_x, which catches a fast body that would pass a
  // thin triangle between two positions; the capsule tests look at the end positions alone.
  auto sweepWaist = [&] {
    for (std::uint32_t i = 0; i < count; ++i) {
      const ZFastBoxTriangle& tri = m_pCache->GetTriangle(i);
      ZTriangleBasis basis;
      if (!MakeTriangleBasis(basis, tri.p0, tri.p1, tri.p2)) continue;
      ZVec3 hit;
      float t = 0.0f;
      if (MovingPointHitsTriangle(hit, P[5].x, Sub(P[5].ok_x, P[5].x), tri.p0, basis, t, false)) {
        const ZVec3 n{basis.m[0][2], basis.m[1][2], basis.m[2][2]};
        const ZVec3 v = P[5].v;
        StopAtSurface(P[5].ok_x, hit, P[5].v, v, n, 15.0f);
      }
    }
  };
  sweepWaist();
  if (m_bHumanoid) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const ZFastBoxTriangle& rec = m_pCache->GetTriangle(i);
      ZCapsuleTriangle tri;
      if (!MakeCapsuleTriangle(tri, rec.p0, rec.p1, rec.p2)) continue;
      // The head: a capsule from the waist to half a neck beyond the neck.
      ZCapsuleContact c;
      for (int attempt = 0; attempt < 2; ++attempt) {
        // The far end lies half the waist-to-neck distance beyond the neck: from (−20, 150) and
        // (0, 230) it is (10, 270).
        ZVec3 q = P[1].ok_x, qv = P[1].v;
        ZVec3::AddScaledTo(q, Sub(P[1].ok_x, P[5].ok_x), 0.5f);
        ZVec3::AddScaledTo(qv, Sub(P[1].v, P[5].v), 0.5f);
        // The squared test asks for a depth above 0.001 of either sign, and its negated form also
        // stops on a value that is not a number.
        if (!CapsuleTriangleContact(P[5].ok_x, q, 6.0f, tri, c) || !(c.depth * c.depth > 0.000001f)) break;
        // Contacts with another c.s move nothing here but are still reported as a touch of the
        // head.
        if (c.s == 1.0f) {
          PushSegmentOutOfContact(P[5].ok_x, q, P[5].v, qv, c);
          // Undoes the extension: q is 1.5 times the way from waist to neck, so the neck is a
          // third of the waist plus two thirds of q. In the example above, (150 + 2 × 270) / 3 =
          // 230.
          P[1].ok_x = ZVec3{(P[5].ok_x.x + 2 * q.x) / 3, (P[5].ok_x.y + 2 * q.y) / 3, (P[5].ok_x.z + 2 * q.z) / 3};
          P[1].v = ZVec3{(P[5].v.x + 2 * qv.x) / 3, (P[5].v.y + 2 * qv.y) / 3, (P[5].v.z + 2 * qv.z) / 3};
        }
        report.contacts[1] = {true, rec.owner};
      }
      for (int k = 0; k < 15; ++k) {
        const Capsule& cap = kCapsules[k];
        bool touched = false;
        // The second attempt tests the pushed positions again and ends early once the capsule is
        // clear.
        for (int attempt = 0; attempt < 2; ++attempt) {
          if (!CapsuleTriangleContact(P[cap.a].ok_x, P[cap.b].ok_x, cap.radius, tri, c) ||
              !(c.depth * c.depth > 0.000001f))
            break;
          PushSegmentOutOfContact(P[cap.a].ok_x, P[cap.b].ok_x, P[cap.a].v, P[cap.b].v, c);
          // StepHumanoid derives the next motion from v, so zeroing it brings a deeply sunk limb
          // to rest instead of letting it press on.
          if (c.depth > 6.0f) P[cap.a].v = P[cap.b].v = ZVec3{0, 0, 0};
          touched = true;
        }
        if (!touched) continue;
        // −1 marks limbs the report has no place for. When several triangles touch one body point,
        // the last one's surface stays.
        const int record = k == 0 ? 0 : k == 7 ? 5 : k == 8 ? 4 : k == 11 ? 3 : k == 12 ? 2 : -1;
        if (record >= 0) report.contacts[record] = {true, rec.owner};
      }
    }
  }
  // Repeated because the capsule pushes may have moved particle 5 through a triangle since the
  // first sweep.
  sweepWaist();
}

// Between calls v is in units per fiftieth of a second; inside, motion is carried as displacement
// per sub-step. Each sub-step projects the constraints, moves the particles, refreshes the cache
// and water test, collides, and commits x. The report is only added to, so the caller clears it.
float ConstrainedParticleSystem::StepHumanoid(ZHumanoidStepReport& report, float dt, bool fewer) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return 0.0f;
  const int n = fewer ? 3 : 4;
  m_fPreviousStepTime = dt;
  // Fiftieths of a second in one sub-step: dt 0.02 in 4 sub-steps gives 0.25.
  const float frames = 50.0f * dt / float(n);
  for (int i = 0; i < m_iNumParticles; ++i) {
    ZParticle& p = m_pParticles[i];
    // Whatever was added to v since the last call, such as an impulse, enters the motion here; the
    // old oldx is discarded.
    p.oldx = Sub(p.ok_x, ZVec3{p.v.x * frames, p.v.y * frames, p.v.z * frames});
  }
  const float C = std::pow(1.0f - m_fDamping, frames);
  const float sub = dt / float(n);
  // With dt 0.02 and 4 sub-steps, 2 × 0.005² × 1500 × 0.666667 = 0.05 units of fall per sub-step.
  const float w = 2.0f * sub * sub * float(kGravity) * 0.666667f;
  ZWaterBoxManager* water = ZWaterBoxManager::Instance();
  const ZSceneServices* services = FindSceneServices();
  const EngineTicks now = services ? services->GetGameTime() : 0;
  for (int step = 0; step < n; ++step) {
    // Runs before the displacement is taken and leaves oldx alone, so the corrections become part
    // of the particles' motion.
    ProjectHumanoidConstraints(3);
    if (m_bNearWater) m_bInWater = 0;
    for (int i = 0; i < m_iNumParticles; ++i) {
      ZParticle& p = m_pParticles[i];
      const ZVec3 before = p.ok_x;
      const ZVec3 d = Sub(p.ok_x, p.oldx);
      bool floated = false;
      if (m_bNearWater && water && p.mass < kPinnedMass) {
        for (int b = 0; b < water->GetCount() && !floated; ++b) {
          const ZWaterBox* box = water->GetWaterBox(b);
          if (!box) continue;
          ZVec3 c;
          box->GetWorldPosition(c);
          const ZVec3& s = box->GetHalfSize();
          const float surface = WaterSurface(c.y + s.y, p.ok_x.x, p.ok_x.z, now);
          // A particle counts as floating from the box's bottom up to 25 above the wave. The first
          // box that matches handles it alone, since floated ends the loop.
          if (std::fabs(p.ok_x.x - c.x) > s.x || std::fabs(p.ok_x.z - c.z) > s.z || p.ok_x.y < c.y - s.y ||
              p.ok_x.y > surface + 25.0f)
            continue;
          floated = true;
          m_bInWater = 1;
          report.inWater = true;
          report.waterBox = box->GetBaseGeom()->GetRef();
          p.v = ZVec3{d.x * 0.9f, d.y * 0.9f, d.z * 0.9f};
          ZVec3::AddTo(p.ok_x, p.v);
          // Positive above the surface, negative below: 10 above gives 0.4 and so 0.4 of the
          // normal fall, 5 below gives −0.2 and a rise of 0.2 w. The lift stops growing at 12.5
          // below.
          const float I = std::max((p.ok_x.y - surface) * 0.04f, -0.5f);
          // The current's three words are the flow vector in the box's space, units a second.
          const ZWaterCurrent& flow = box->GetCurrent();
          const ZVec3 flowVec{std::bit_cast<float>(flow.word), flow.a, flow.b};
          if (I > 0.0f) {
            p.ok_x.y -= std::min(I, 1.0f) * w;
          } else if (flowVec.x != 0.0f || flowVec.y != 0.0f || flowVec.z != 0.0f) {
            // Where there is a current, a submerged particle drifts with it instead of being
            // lifted; sub turns units a second into this sub-step's distance.
            ZVec3 turned;
            ZMat3 r;
            ZVec3 at;
            box->GetWorldTransform(r, at);
            ZMat3::RotateVec(turned, flowVec, r);
            ZVec3::AddScaledTo(p.ok_x, turned, sub);
          } else {
            p.ok_x.y -= I * w;
          }
        }
      }
      if (!floated && p.mass < kPinnedMass) {
        ZVec3::AddScaledTo(p.ok_x, d, C);
        p.ok_x.y -= w;
      }
      p.oldx = before;
    }
    // Here v becomes the sub-step's displacement, the form in which CollideHumanoid changes it.
    for (int i = 0; i < m_iNumParticles; ++i) m_pParticles[i].v = Sub(m_pParticles[i].ok_x, m_pParticles[i].oldx);
    UpdateCollisionCache();
    CollideHumanoid(report);
    for (int i = 0; i < m_iNumParticles; ++i) {
      ZParticle& p = m_pParticles[i];
      // Rebuilding oldx from the collided v keeps the push out of a surface from turning into
      // speed; x then becomes the start of the next sweep.
      p.oldx = Sub(p.ok_x, p.v);
      p.x = p.ok_x;
    }
  }
  ZVec3 sum{0, 0, 0};
  // The inverse of frames: 0.5 units in a sub-step of 0.25 fiftieths becomes 2 units per fiftieth.
  const float scale = float(n) / (50.0f * dt);
  for (int i = 0; i < m_iNumParticles; ++i) {
    ZParticle& p = m_pParticles[i];
    p.v = ZVec3{(p.ok_x.x - p.oldx.x) * scale, (p.ok_x.y - p.oldx.y) * scale, (p.ok_x.z - p.oldx.z) * scale};
    ZVec3::AddTo(sum, p.v);
  }
  // The velocities are added as vectors, so opposite motions cancel and a body turning in place
  // measures little.
  return ZVec3::Length(sum) / dt;
}

}  // namespace vq
