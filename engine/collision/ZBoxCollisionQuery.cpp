/*
 * Answers box and ray tests against a list of solid boxes and moves a world-aligned box through
 * them. Reset starts a query, SetBox gives the region and Collect fills the list from the world;
 * the tests and MoveBox see only what that list holds. MoveBox first leaves the solids it starts
 * in, then sweeps towards its target with FirstContact and slides along the faces it meets. It
 * stops about kSkin short of a face, and overlaps up to kSkin do not count as being inside a
 * solid.
 */
#include "engine/collision/ZBoxCollisionQuery.h"

#include <cmath>

#include "engine/collision/ZBoxCollisionWorld.h"

namespace vq {

namespace boxquery {


// The order is reversed: a solid's axis[0] is the matrix's row2 and its axis[2] is row0.
ZMat3 RotationOf(const ZSolidBox& solid) {
  ZMat3 m;
  m.row2 = solid.axis[0];
  m.row1 = solid.axis[1];
  m.row0 = solid.axis[2];
  return m;
}

// Whether the world-axis extents meet.
bool ExtentsMeet(const ZVec3& lo, const ZVec3& hi, const ZSolidBox& solid) {
  return lo.x <= solid.hi.x && hi.x >= solid.lo.x && lo.y <= solid.hi.y && hi.y >= solid.lo.y &&
         lo.z <= solid.hi.z && hi.z >= solid.lo.z;
}

const ZVec3 kUp{0.0f, 1.0f, 0.0f};

// Takes away the part of v that goes into the face; on walkable ground the vertical part
// absorbs it instead, so the horizontal part is kept and follows the slope.
void ProjectOntoFace(ZVec3& v, const ZVec3& normal, bool ground) {
  const float into = ZVec3::Dot(v, normal);
  if (into >= 0.0f) return;
  if (ground) {
    // With normal (0.6, 0.8, 0) and v (-1, 0, 0), into is -0.6 and v becomes (-1, 0.75, 0): the
    // full horizontal pace, now climbing. The other branch would give (-0.64, 0.48, 0). The
    // division needs an upward normal, so ground may be set only for such faces.
    v.y -= into / normal.y;
  } else {
    ZVec3::AddScaledTo(v, normal, -into);
  }
}

}  // namespace boxquery

void ZBoxCollisionQuery::Reset(bool gathers) {
  m_bGathers = gathers;
  m_Solids.clear();
  m_bHasBox = false;
  m_bObstacleSet = 0;
}

void ZBoxCollisionQuery::SetBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  m_bHasBox = true;
  m_BoxRotation = rotation;
  m_BoxCentre = centre;
  // Halves are made positive because ClampIntoBox uses them as the range -half to +half.
  m_BoxHalf = ZVec3{std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
}

ZBoxCollisionQuery::ZBoxCollisionQuery(ZBoxCollisionWorld& world) : ZCollisionQuery(world), m_World(world) {}

bool ZBoxCollisionQuery::Collect(std::uint32_t /*flags*/) {
  // Cleared even when nothing is gathered, so boxes from AddSolidBox have to be added after this
  // call.
  m_Solids.clear();
  if (!m_bHasBox || !m_bGathers) return true;
  ZVec3 extent;
  // The turned box is replaced by its world-axis extents, so the list can also hold solids that
  // lie outside the turned box itself.
  ZMat3::RotateExtents(extent, m_BoxRotation, m_BoxHalf);
  ZVec3 lo, hi;
  ZVec3::Sub(lo, m_BoxCentre, extent);
  ZVec3::Add(hi, m_BoxCentre, extent);
  m_World.GatherSolids(lo, hi, m_Solids);
  return true;
}

bool ZBoxCollisionQuery::RayCast(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool /*twoSided*/) {
  bool any = false;
  for (const ZSolidBox& solid : m_Solids) {
    ZBoxCollisionWorld::Box box;
    box.rotation = boxquery::RotationOf(solid);
    box.centre = solid.centre;
    box.half = solid.half;
    box.record = solid.record;
    box.material = solid.material;
    float t = 1.0f;
    int axis = 0, sign = 0;
    // hit.fraction is the limit each solid is tested against, so the caller must set it before the
    // call.
    if (!ZBoxCollisionWorld::SegmentHitsBox(box, start, delta, hit.fraction, t, axis, sign)) continue;
    ZBoxCollisionWorld::FillHit(hit, box, start, delta, t, axis, sign);
    any = true;
  }
  return any;
}

bool ZBoxCollisionQuery::TestBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) {
  const ZSolidBox probe = ZSolidBox::Make(rotation, centre, halfExtents, nullptr, 0);
  for (const ZSolidBox& solid : m_Solids) {
    // The cheap extents test spares most distant solids the full overlap test. Unlike MoveBox,
    // this makes no exception for an owner's boxes.
    if (boxquery::ExtentsMeet(probe.lo, probe.hi, solid) && SolidsOverlap(probe, solid)) return true;
  }
  return false;
}

void ZBoxCollisionQuery::AddSolidBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                     ZBaseGeom* record) {
  // The record is what MoveBox compares with the mover's owner, so a box added with that owner
  // does not block it.
  m_Solids.push_back(ZSolidBox::Make(rotation, centre, halfExtents, record, 0));
}

// Returns the index of the solid met first, or -1, in which case contact is left untouched. skip
// needs an entry for each solid in the list.
int ZBoxCollisionQuery::FirstContact(const ZVec3& centre, const ZVec3& half, const ZVec3& delta,
                                     const std::vector<bool>& skip, ZSolidContact& contact) const {
  // The extent swept by the mover: solids outside it cannot be met.
  ZVec3 lo{centre.x - half.x + std::fmin(delta.x, 0.0f), centre.y - half.y + std::fmin(delta.y, 0.0f),
           centre.z - half.z + std::fmin(delta.z, 0.0f)};
  ZVec3 hi{centre.x + half.x + std::fmax(delta.x, 0.0f), centre.y + half.y + std::fmax(delta.y, 0.0f),
           centre.z + half.z + std::fmax(delta.z, 0.0f)};
  const ZVec3 margin{kSkin, kSkin, kSkin};
  ZVec3::SubFrom(lo, margin);
  ZVec3::AddTo(hi, margin);
  int found = -1;
  float limit = 1.0f;
  for (std::size_t i = 0; i < m_Solids.size(); ++i) {
    if (skip[i] || !boxquery::ExtentsMeet(lo, hi, m_Solids[i])) continue;
    const ZSolidContact c = SweepBoxAgainstSolid(m_Solids[i], centre, half, delta, limit, kSkin);
    if (c.kind != ZSolidContact::kHit) continue;
    // The first hit is taken even at fraction 1; later ones must be strictly nearer, so of two
    // equal fractions the lower index wins.
    if (found >= 0 && !(c.fraction < limit)) continue;
    found = int(i);
    limit = c.fraction;
    contact = c;
  }
  return found;
}

void ZBoxCollisionQuery::ClampIntoBox(ZVec3& point) const {
  if (!m_bHasBox) return;
  ZVec3 rel;
  ZVec3::Sub(rel, point, m_BoxCentre);
  ZVec3 local;
  // Clamping in the box's own frame makes it work for a turned box. Only the point is limited: a
  // mover's centre stays inside while its half size may reach beyond.
  ZMat3::InvRotateVec(local, rel, m_BoxRotation);
  local.x = std::fmax(-m_BoxHalf.x, std::fmin(m_BoxHalf.x, local.x));
  local.y = std::fmax(-m_BoxHalf.y, std::fmin(m_BoxHalf.y, local.y));
  local.z = std::fmax(-m_BoxHalf.z, std::fmin(m_BoxHalf.z, local.z));
  ZMat3::RotateVec(rel, local, m_BoxRotation);
  ZVec3::Add(point, m_BoxCentre, rel);
}

std::uint32_t ZBoxCollisionQuery::MoveBox(ZCollisionObject& object, const ZVec3& start, ZVec3& target,
                                          const ZVec3& halfSize, ZVec3& velocity) {
  const ZBaseGeom* owner = object.owner;
  // Clears the ground results of the previous move and keeps only the owner, which the skip list
  // below needs.
  object = ZCollisionObject{};
  object.owner = owner;
  if (!ZVec3::IsFinite(velocity)) velocity = ZVec3{0.0f, 0.0f, 0.0f};
  if (!ZVec3::IsFinite(start) || !ZVec3::IsFinite(target) || !ZVec3::IsFinite(halfSize)) {
    // A position that is not a number would poison every test after it: stay.
    target = start;
    return 0;
  }
  const ZVec3 half{std::fabs(halfSize.x), std::fabs(halfSize.y), std::fabs(halfSize.z)};
  ClampIntoBox(target);
  std::uint32_t hits = 0;
  ZVec3 position = start;
  m_Skip.assign(m_Solids.size(), false);
  // The mover's own boxes (a character standing in the world as a record) are not in its way.
  if (owner) {
    for (std::size_t i = 0; i < m_Solids.size(); ++i) m_Skip[i] = m_Solids[i].record == owner;
  }

  // Out of the solids it starts in, the deepest first; each push is swept through the rest.
  for (int pass = 0; pass < kMaxPushOuts; ++pass) {
    int deepest = -1;
    // Starting at kSkin means a mover that merely rests against a face is not pushed.
    float depth = kSkin;
    ZVec3 out{};
    for (std::size_t i = 0; i < m_Solids.size(); ++i) {
      if (m_Skip[i]) continue;
      ZVec3 n;
      const float d = BoxPenetration(m_Solids[i], position, half, n);
      if (d > depth) {
        deepest = int(i);
        depth = d;
        out = n;
      }
    }
    if (deepest < 0) break;
    ZVec3 push;
    // One skin more than the depth, so the mover ends clear of the face and the next pass does not
    // pick this solid again.
    ZVec3::ScaleTo(push, out, depth + kSkin);
    // Solids it is inside do not stop the push; the one being left is among them.
    std::vector<bool> inside(m_Solids.size(), false);
    for (std::size_t i = 0; i < m_Solids.size(); ++i) {
      ZVec3 n;
      inside[i] = m_Skip[i] || BoxPenetration(m_Solids[i], position, half, n) > kSkin;
    }
    ZSolidContact contact;
    const int blocker = FirstContact(position, half, push, inside, contact);
    if (blocker < 0) {
      ZVec3::AddTo(position, push);
      continue;
    }
    const float approach = -ZVec3::Dot(push, contact.normal);
    // Turns the skin, a distance along the normal, into a fraction of the push. With a skin of
    // 0.1, say, a push of 10 straight at a face met at 0.5 stops at 0.5 - 0.1 / 10 = 0.49.
    const float t = approach > 0.0f ? std::fmax(0.0f, contact.fraction - kSkin / approach) : 0.0f;
    ZVec3::AddScaledTo(position, push, t);
    // Wedged between the pusher and what lies behind: the pusher is left to overlap.
    m_Skip[std::size_t(deepest)] = true;
    hits |= kMoveHitStuck;
  }
  // What it could not leave does not hold it either.
  for (std::size_t i = 0; i < m_Solids.size(); ++i) {
    ZVec3 n;
    if (!m_Skip[i] && BoxPenetration(m_Solids[i], position, half, n) > kSkin) {
      m_Skip[i] = true;
      hits |= kMoveHitStuck;
    }
  }

  ZVec3 remaining;
  // Measured from start, not from the pushed-out position, so the push adds to the requested move:
  // pushed from 0 to 2 with a target of 5, a free mover ends at 7.
  ZVec3::Sub(remaining, target, start);
  ZVec3 previousNormal{0.0f, 0.0f, 0.0f};
  for (int slide = 0; slide < kMaxSlides; ++slide) {
    if (ZVec3::LengthSq(remaining) < 1e-10f) break;
    ZSolidContact contact;
    const int met = FirstContact(position, half, remaining, m_Skip, contact);
    if (met < 0) {
      ZVec3::AddTo(position, remaining);
      remaining = ZVec3{0.0f, 0.0f, 0.0f};
      break;
    }
    const ZVec3& n = contact.normal;
    const float approach = -ZVec3::Dot(remaining, n);
    const float t = approach > 0.0f ? std::fmax(0.0f, contact.fraction - kSkin / approach) : 0.0f;
    ZVec3::AddScaledTo(position, remaining, t);
    // Only the untravelled part is redirected: after t = 0.49 of a move of 10, 5.1 is left to
    // slide.
    ZVec3::Scale(remaining, 1.0f - t);

    const ZSolidBox& solid = m_Solids[std::size_t(met)];
    const bool ground = n.y >= kWalkableNormalY;
    if (ground) {
      hits |= kMoveHitGround;
      // Set only when the move runs into walkable ground, so a mover with no remaining move
      // reports none even while standing. A later ground face in the same move overwrites these
      // fields.
      object.groundContact = true;
      object.groundMaterial = solid.material;
      object.groundRecord = solid.record;
      object.groundNormal = n;
    } else {
      hits |= n.y <= -kWalkableNormalY ? kMoveHitCeiling : kMoveHitWall;
    }
    boxquery::ProjectOntoFace(remaining, n, ground);
    // The caller's velocity loses the same inward part, so it does not keep pressing into the face
    // on the next move.
    boxquery::ProjectOntoFace(velocity, n, ground);
    // In a crease of two faces the move runs along their common edge.
    if (!ZVec3::IsZero(previousNormal) && ZVec3::Dot(remaining, previousNormal) < 0.0f) {
      ZVec3 edge;
      ZVec3::Cross(edge, n, previousNormal);
      // Nearly parallel normals give no usable edge, so the move ends there. Between two upright
      // walls the edge is vertical, and a level move has no part along it and stops as well.
      if (ZVec3::Normalize(edge) > 1e-4f) {
        ZVec3::ScaleTo(remaining, edge, ZVec3::Dot(remaining, edge));
      } else {
        remaining = ZVec3{0.0f, 0.0f, 0.0f};
      }
    }
    previousNormal = n;
  }
  // Whatever is left after kMaxSlides contacts is dropped; target now holds the place actually
  // reached.
  target = position;
  return hits;
}

}  // namespace vq
