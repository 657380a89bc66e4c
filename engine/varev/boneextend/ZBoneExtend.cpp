/*
 * Drives an object's bones from simulated particles through a table of mappers, each tying a bone
 * to a particle and naming its parent and children as indices into the same table. Init checks the
 * description, InitMappers copies the table, and the bodies live in the inherited m_System.
 * ApplyToBones writes the particle positions into the bone records, while UpdateBounds computes
 * the box that GetCollision and PushAway work with. Grab, impulse and release calls change
 * particles and then wake the body. Index 0 is reserved: parent 0, bone 0 and particle 0 mean
 * none.
 */
#include "engine/varev/boneextend/ZBoneExtend.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/varev/particle/ZPhysicsMath.h"

namespace vq {

namespace {

ZVec3 Minus(const ZVec3& a, const ZVec3& b) {
  ZVec3 out;
  ZVec3::Sub(out, a, b);
  return out;
}

// A mapper's description must name particles of the template and mappers of the table.
bool MappersFit(const std::vector<SBoneMapper>& mappers, std::uint16_t particleCount) {
  for (std::size_t i = 0; i < mappers.size(); ++i) {
    const SBoneMapper& m = mappers[i];
    // Later methods index the table with these values unchecked, so a bad one must stop here. With
    // 5 mappers, parent 4 fits and 5 is refused.
    if (m.particle >= particleCount || m.parent >= mappers.size()) {
      Log("Bone extension: mapper %zu names particle %u or parent %u outside the extension", i,
          unsigned(m.particle), unsigned(m.parent));
      return false;
    }
    for (std::uint16_t child : m.children) {
      if (child >= mappers.size()) {
        Log("Bone extension: mapper %zu names child %u of %zu mappers", i, unsigned(child), mappers.size());
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ZBoneExtend::Init(const ZConstraintDesc& desc, const ZExtendMappers& mappers) {
  if (m_bHasMappers) return true;
  // Checked before the base class sets anything up. The runtime comes last because it is sized by
  // the body count, and it is not made after a failure, which is why other methods test it.
  if (!MappersFit(mappers.boneMappers, desc.particleCount)) return false;
  if (!ZDynamicsExtend::Init(desc, mappers)) return false;
  m_pRuntime = std::make_unique<ZBoneExtendRuntime>(m_System.GetBodyCount());
  return true;
}

bool ZBoneExtend::InitMappers(const ZExtendMappers& mappers) {
  // Mapper numbers are 16-bit, so 65535 entries are the most the count can hold.
  if (mappers.boneMappers.empty() || mappers.boneMappers.size() > 0xFFFFu) return false;
  m_Mappers = mappers.boneMappers;
  m_nMapperCount = std::uint16_t(m_Mappers.size());
  return true;
}

void ZBoneExtend::ReleaseMappers() {
  m_Mappers.clear();
  m_nMapperCount = 0;
}

bool ZBoneExtend::ApplyToBones(std::uint16_t body, ZGEOM& geom) {
  auto* object = dynamic_cast<ZLNKOBJ*>(&geom);
  if (!object || !HasBody(body) || !m_BodyStates[body].visible) return false;
  float* records = object->GetRenderBoneSet();
  if (!records) return false;
  ZMat3 rotation;
  ZVec3 position;
  geom.GetWorldTransform(rotation, position);
  return ApplyToBoneRecords(body, records, object->GetBoneCount(), rotation, position);
}

bool ZBoneExtend::ApplyToBoneRecords(std::uint16_t body, float* records, int boneCount,
                                     const ZMat3& objectRotation, const ZVec3& objectPosition) {
  if (!HasBody(body) || !m_BodyStates[body].visible) return false;
  // An object placed where no number says leaves its bones as they are.
  if (!ZVec3::IsFinite(objectPosition) || !ZVec3::IsFinite(objectRotation.row0) ||
      !ZVec3::IsFinite(objectRotation.row1) || !ZVec3::IsFinite(objectRotation.row2))
    return false;
  const Varev::ZConstraintBody& b = m_System.GetBody(body);
  auto particle = [&b](std::uint16_t index) { return b.GetParticle(index).position; };
  for (const SBoneMapper& m : m_Mappers) {
    // Bone 0 is not driven, and the upper bound keeps writes inside the records: with 20 bones, 1
    // to 19 qualify.
    if (m.bone == 0 || m.bone >= boneCount) continue;
    const ZVec3 p = particle(m.particle);
    // A bone needs a parent and a child particle to give it a direction on both sides; without
    // them its rotation stays and only its position is written.
    if (m.parent != 0 && !m.children.empty() && m.parent < boneCount) {
      ZVec3 d1 = Minus(p, particle(m_Mappers[m.parent].particle));
      ZVec3 d2 = Minus(particle(m_Mappers[m.children[0]].particle), p);
      ZVec3::Normalize(d1);
      ZVec3::Normalize(d2);
      ZMat3::InvRotateVec(d1, d1, objectRotation);
      ZMat3::InvRotateVec(d2, d2, objectRotation);
      ZVec3 n;
      // Both vectors have unit length, so the cross product's length is the sine of the angle
      // between them and the dot product its cosine, with no angle computed. Directions along x
      // and then y give axis z, sine 1 and cosine 0, a quarter turn.
      ZVec3::Cross(n, d1, d2);
      const float sine = ZVec3::Length(n);
      ZMat3 parentRotation = bone_records::RecordMatrix(records, m.parent);
      // Parallel directions need no turn (and give no axis).
      if (sine > 1e-6f) {
        ZVec3::Scale(n, 1.0f / sine);
        ZMat3 turn;
        RotationFromAxisAngle(n, turn, ZVec3::Dot(d1, d2), -sine);
        // The source is a copy because the destination is the same matrix.
        ZMat3::MulRotateVec(parentRotation, ZMat3(parentRotation), turn);
      }
      bone_records::SetRecordMatrix(records, m.bone, parentRotation);
    }
    ZVec3 local;
    // The offset from the object is turned into its own space: with no rotation, an object at (10,
    // 0, 0) and a particle at (12, 1, 0) give (2, 1, 0).
    ZMat3::InvRotateVec(local, Minus(p, objectPosition), objectRotation);
    float* at = records + bone_records::kRecordFloats * m.bone + bone_records::kRecordPositionFloat;
    at[0] = local.x;
    at[1] = local.y;
    at[2] = local.z;
  }
  return true;
}

bool ZBoneExtend::UpdateBounds(std::uint16_t body) {
  if (!HasBody(body) || !m_pRuntime) return false;
  const Varev::ZConstraintBody& b = m_System.GetBody(body);
  ZVec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const SBoneMapper& m : m_Mappers) {
    if (m.bone == 0) continue;
    const ZConstraintParticle& p = b.GetParticle(m.particle);
    if (IsPinnedParticle(p) || p.radius < 0.0f) continue;
    const ZVec3 r{p.radius, p.radius, p.radius};
    ZVec3 low, high;
    ZVec3::Sub(low, p.position, r);
    ZVec3::Add(high, p.position, r);
    ZVec3::Min(lo, low);
    ZVec3::Max(hi, high);
  }
  if (hi.x > lo.x && hi.y > lo.y && hi.z > lo.z) {
    // Spheres at x 2 with radius 0.5 and at x 5 with radius 1 span 1.5 to 6, so the half size is
    // 2.25 and the centre 3.75.
    const ZVec3 half{(hi.x - lo.x) / 2.0f, (hi.y - lo.y) / 2.0f, (hi.z - lo.z) / 2.0f};
    SetBounds(body, ZVec3{lo.x + half.x, lo.y + half.y, lo.z + half.z}, half);
    return true;
  }
  // GetCollision and PushAway test this flag before calling UpdateBounds, so the body stays out of
  // both until a release or a successful direct UpdateBounds sets it again.
  m_pRuntime->bounds[body].valid = false;
  return false;
}

void ZBoneExtend::SetBounds(std::uint16_t body, const ZVec3& centre, const ZVec3& halfSize) {
  ZBoneBounds& bounds = m_pRuntime->bounds[body];
  bounds.centre = centre;
  bounds.halfSize = halfSize;
  bounds.cacheDirty = true;
  bounds.valid = true;
  // One cache serves all the bodies and is made with the first bounds, so a successful
  // UpdateBounds implies that it exists.
  if (!m_pRuntime->cache) {
    m_pRuntime->cache = std::make_unique<ZFastBoxColi>(ZBoneExtendRuntime::kCacheMargin,
                                                       ZBoneExtendRuntime::kCacheQueryFlags);
    m_pRuntime->cache->SetEdgeData(true);
    m_pRuntime->cache->SetSkipMarkedOwners(true);
  }
}

const ZFastBoxColi* ZBoneExtend::GetCollision(std::uint16_t body, ZGEOM&) {
  if (!HasBody(body) || !m_pRuntime || !m_pRuntime->bounds[body].valid || !UpdateBounds(body)) return nullptr;
  // Without a collision world there is nothing to gather.
  if (!HasBoxTriangleProvider()) return nullptr;
  ZBoneBounds& bounds = m_pRuntime->bounds[body];
  ZFastBoxColi& cache = *m_pRuntime->cache;
  // The cache holds the triangles of one body at a time, and cacheBody tells whose. A pointer
  // returned here therefore describes this body only until a call for another one refills it.
  const bool otherBody = m_pRuntime->cacheBody != std::int32_t(body);
  if (bounds.cacheDirty || otherBody) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    cache.Update(bounds.centre, identity, bounds.halfSize, otherBody);
    m_pRuntime->cacheBody = body;
    bounds.cacheDirty = false;
  }
  return cache.GetTriangleCount() != 0 ? &cache : nullptr;
}

void ZBoneExtend::OnCollision(std::uint16_t, ZGEOM& geom) {
  ZMessagePayload<std::uint8_t> payload(1);
  geom.HandleMessage(eventvalues::MessageId("Collision"), payload.Handle(), &geom);
}

void ZBoneExtend::OnTear(std::uint16_t body, ZGEOM& geom) {
  const Varev::ZConstraintBody& b = m_System.GetBody(body);
  ZFractureRecord record;
  record.geom = GetRefFromGeom(&geom);
  record.bone = BoneOfParticle(b.GetLastTornParticle());
  record.velocity = b.GetLastTornVelocity();
  ZMessagePayload<ZFractureRecord> payload(record);
  geom.HandleMessage(eventvalues::MessageId("Fracture"), payload.Handle(), &geom);
}

std::uint16_t ZBoneExtend::BoneOfParticle(std::uint16_t particle) const {
  for (const SBoneMapper& m : m_Mappers)
    if (m.particle == particle) return m.bone;
  return 0;
}

std::uint16_t ZBoneExtend::ParticleOfBone(std::uint16_t bone) const {
  for (const SBoneMapper& m : m_Mappers)
    if (m.bone == bone) return m.particle;
  return 0;
}

std::uint16_t ZBoneExtend::FindNearestParticle(std::uint16_t body, const ZVec3& point,
                                               float maxDistance) const {
  if (!HasBody(body)) return 0;
  const Varev::ZConstraintBody& b = m_System.GetBody(body);
  float best = 1e38f;
  std::uint16_t found = 0;
  for (const SBoneMapper& m : m_Mappers) {
    const float d2 = ZVec3::DistanceSq(b.GetParticle(m.particle).position, point);
    if (d2 >= best) continue;
    // Squared distances avoid a root: a limit of 3 is tested as 9, and exactly 9 still passes. A
    // limit of 0 means no limit. On a tie the earlier mapper wins.
    if (maxDistance != 0.0f && d2 > maxDistance * maxDistance) continue;
    best = d2;
    found = m.particle;
  }
  return found;
}

bool ZBoneExtend::Grab(std::uint16_t body, std::uint16_t& particle, const ZVec3& point, float maxDistance) {
  particle = 0;
  if (!ZVec3::IsFinite(point)) return false;
  // An invalid body also gives 0 here, so GetBody below is reached only for a valid one.
  const std::uint16_t p = FindNearestParticle(body, point, maxDistance);
  if (p == 0) return false;
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  b.Pin(p);
  // MoveParticle takes an offset, not a target: from x 1 to a point at x 4 it is given 3.
  b.MoveParticle(p, Minus(point, b.GetParticle(p).position), true, true);
  WakeBody(body);
  particle = p;
  return true;
}

bool ZBoneExtend::MoveGrabbed(std::uint16_t body, const ZVec3& point, std::uint16_t particle) {
  if (!HasBody(body) || particle == 0 || !ZVec3::IsFinite(point)) return false;
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  if (!b.IsPinned(particle)) return false;
  b.MoveParticle(particle, Minus(point, b.GetParticle(particle).position), true, true);
  WakeBody(body);
  return true;
}

bool ZBoneExtend::ReleaseParticle(std::uint16_t body, std::uint16_t particle) {
  if (!HasBody(body) || particle == 0) return false;
  if (m_System.GetBody(body).Unpin(particle)) {
    // Lets GetCollision and PushAway compute the box again; it may have been marked invalid while
    // the particles were pinned and so left out of it.
    if (m_pRuntime) m_pRuntime->bounds[body].valid = true;
    WakeBody(body);
  }
  return true;
}

bool ZBoneExtend::ReleaseNearest(std::uint16_t body, const ZVec3& point, float maxDistance) {
  return ReleaseParticle(body, FindNearestParticle(body, point, maxDistance));
}

void ZBoneExtend::ReleaseAll(std::uint16_t body) {
  if (!HasBody(body)) return;
  m_System.GetBody(body).UnpinAll();
  if (m_pRuntime) m_pRuntime->bounds[body].valid = true;
  WakeBody(body);
}

void ZBoneExtend::ApplyImpulse(std::uint16_t body, const ZVec3& point, const ZVec3& impulse) {
  if (!HasBody(body) || !ZVec3::IsFinite(point) || !ZVec3::IsFinite(impulse)) return;
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  const std::uint16_t p = FindNearestParticle(body, point, 0.0f);
  const float mass = b.GetParticle(p).mass;
  // A massless particle has no response to scale.
  if (mass > 0.0f) {
    ZVec3 move;
    // An impulse of 2 on a mass of 4 shifts the particle by 2 * 2 / 4 = 1.
    ZVec3::ScaleTo(move, impulse, 2.0f / mass);
    b.MoveParticle(p, move, false, false);
  }
  WakeBody(body);
}

void ZBoneExtend::Blow(std::uint16_t body, const ZVec3& offset) {
  if (!HasBody(body) || !ZVec3::IsFinite(offset)) return;
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  for (const SBoneMapper& m : m_Mappers) b.MoveParticle(m.particle, offset, false, false);
  WakeBody(body);
}

float ZBoneExtend::GetStrain(std::uint16_t body, std::uint16_t& bone) const {
  bone = 0;
  if (!HasBody(body)) return 0.0f;
  std::uint16_t particle = 0;
  const float strain = m_System.GetBody(body).GetAverageStrain(particle);
  bone = BoneOfParticle(particle);
  return strain;
}

std::uint32_t ZBoneExtend::ContactCount() const {
  std::uint32_t count = 0;
  // Uses the same condition as ComputeContacts, so the count equals the number of contacts written
  // there for a valid body.
  for (const SBoneMapper& m : m_Mappers)
    if (m.parent != 0) count += std::uint32_t(m.children.size());
  return count;
}

void ZBoneExtend::ComputeContacts(std::uint16_t body, std::vector<ZBoneContact>& out) const {
  out.clear();
  if (!HasBody(body)) return;
  const Varev::ZConstraintBody& b = m_System.GetBody(body);
  for (const SBoneMapper& m : m_Mappers) {
    if (m.parent == 0 || m.children.empty()) continue;
    const ZVec3 p = b.GetParticle(m.particle).position;
    const ZVec3 d = Minus(p, b.GetParticle(m_Mappers[m.parent].particle).position);
    for (std::uint16_t child : m.children) {
      const SBoneMapper& c = m_Mappers[child];
      ZBoneContact contact;
      // d is not normalised, so the value grows with both lengths. Parent at x 0, particle at 2
      // and child at 5 give 3 * 2 = 6; a child folded back to 1 gives -2.
      contact.value =
          b.IsPinned(c.particle) ? 1.0f : ZVec3::Dot(Minus(b.GetParticle(c.particle).position, p), d);
      contact.bone = c.bone;
      out.push_back(contact);
    }
  }
}

bool ZBoneExtend::PushAway(std::uint16_t body, ZGEOM& geom, const ZVec3& halfExtents) {
  if (!HasBody(body) || !m_pRuntime || !m_pRuntime->bounds[body].valid || !UpdateBounds(body)) return false;
  const ZBoneBounds& bounds = m_pRuntime->bounds[body];
  ZVec3 o;
  GetWorldBoundsCentre(o, *geom.GetBaseGeom());
  if (!ZVec3::IsFinite(o) || !ZVec3::IsFinite(halfExtents)) return false;
  const float boundsHalf = std::max({bounds.halfSize.x, bounds.halfSize.y, bounds.halfSize.z});
  const float extentHalf = std::max({halfExtents.x, halfExtents.y, halfExtents.z});
  const float reach = boundsHalf + extentHalf;
  if (ZVec3::DistanceSq(o, bounds.centre) > reach * reach) return false;
  // The capsule runs along the largest half extent, x only when strictly largest.
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  const int k = (e[0] > e[1] && e[0] > e[2]) ? 0 : (e[1] > e[2] ? 1 : 2);
  // The radius is the mean of the other two half extents: (0.3, 0.5, 1.0) gives 0.4 and ends 0.6
  // either side along z, so the caps reach 1.0. Equal extents leave no length and make a sphere.
  const float radius = (e[0] + e[1] + e[2] - e[k]) / 2.0f;
  ZVec3 axis{0.0f, 0.0f, 0.0f};
  (&axis.x)[k] = e[k] - radius;
  ZVec3 a, c;
  ZVec3::Add(a, o, axis);
  ZVec3::Sub(c, o, axis);
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  bool moved = false;
  for (const SBoneMapper& m : m_Mappers) {
    const ZConstraintParticle& p = b.GetParticle(m.particle);
    if (IsPinnedParticle(p) || p.radius < 0.0f) continue;
    ZVec3 push;
    if (!SphereCapsulePush(push, a, c, radius, p.position, p.radius)) continue;
    // The |= evaluates the call each time, so a push that succeeded earlier does not stop later
    // particles from being moved.
    moved |= b.MoveParticle(m.particle, push, false, false);
  }
  return moved;
}

void ZBoneExtend::Link(std::uint16_t body, std::uint16_t bone, ZBoneExtend* other, std::uint16_t otherBody,
                       std::uint16_t otherBone) {
  if (!HasBody(body)) return;
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  // No partner, or a body the partner does not have, is passed on as a null link instead of being
  // ignored.
  if (!other || !other->HasBody(otherBody)) {
    b.Link(nullptr, 0, 0);
    return;
  }
  b.Link(&other->m_System.GetBody(otherBody), ParticleOfBone(bone), other->ParticleOfBone(otherBone));
}

}  // namespace vq
