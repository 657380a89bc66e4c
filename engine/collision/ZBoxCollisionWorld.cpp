/*
 * Answers segment, box and room questions for a scene of oriented boxes. m_Boxes is the source of
 * truth: m_Lo, m_Hi, m_Order and m_Nodes are derived from it, and m_ByRecord maps a record to its
 * box indices, so code that adds or drops boxes must keep the map in step and set m_bDirty.
 * Whole-world tests walk the node tree with a small stack, while tests against one record go
 * through the map and need no tree. Rooms are searched in the scene graph and use none of this
 * state.
 */
#include "engine/collision/ZBoxCollisionWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "common/basic/ZAssert.h"

namespace vq {

namespace boxworld {
// The category bits that make a record's box solid: the light-listed bit (0x80) only marks a
// record of a light list (a lamp's box is its reach, a lit mesh's its bounds), no solid.
constexpr std::uint32_t kSolidCategoryBits = kGeomCategoryBits & ~0x80u;
// A node with this many boxes or fewer stays a leaf; its boxes are then tested one by one.
constexpr int kLeafBoxes = 4;
// Bounds the stacks of the tree walks. Each level leaves at most one sibling waiting, and
// BuildNode halves the count at every split, so the depth grows with the logarithm of the box
// count and stays well below this.
constexpr int kMaxDepth = 64;

float Component(const ZVec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

ZVec3 AxisVector(int axis, float length) {
  return axis == 0 ? ZVec3{length, 0.0f, 0.0f} : axis == 1 ? ZVec3{0.0f, length, 0.0f} : ZVec3{0.0f, 0.0f, length};
}

// A segment prepared for many tests against axis-aligned boxes: the reciprocals of its
// direction, a zero component marked.
struct PreparedSegment {
  float s[3];
  float inv[3];
  bool flat[3];
  explicit PreparedSegment(const ZVec3& start, const ZVec3& d) {
    const float dd[3] = {d.x, d.y, d.z};
    s[0] = start.x;
    s[1] = start.y;
    s[2] = start.z;
    for (int a = 0; a < 3; ++a) {
      flat[a] = dd[a] == 0.0f;
      // Dividing by zero would give infinity, and infinity times a zero distance is NaN, which
      // would upset the comparisons in Meets. The 0 stored instead is never used, because Meets
      // handles a flat axis before it reaches the multiplication.
      inv[a] = flat[a] ? 0.0f : 1.0f / dd[a];
    }
  }
  // Whether the segment meets the box [lo, hi] before `limit`.
  bool Meets(const ZVec3& lo, const ZVec3& hi, float limit) const {
    const float l[3] = {lo.x, lo.y, lo.z};
    const float h[3] = {hi.x, hi.y, hi.z};
    // t0 to t1 is the stretch of the segment inside all slabs seen so far. With start 0, direction
    // 10 and a box from 2 to 4 on x, near is 0.2 and far 0.4; a limit of 0.15 leaves t0 above t1,
    // so the box is dropped as too far away.
    float t0 = 0.0f;
    float t1 = limit;
    for (int a = 0; a < 3; ++a) {
      if (flat[a]) {
        // Without movement along this axis the segment never enters or leaves the slab, so the
        // start alone decides. A start exactly on a face counts as within.
        if (s[a] < l[a] || s[a] > h[a]) return false;
        continue;
      }
      float near = (l[a] - s[a]) * inv[a];
      float far = (h[a] - s[a]) * inv[a];
      // When the segment runs down the axis, the high face is reached first and the two fractions
      // come out in reverse order.
      if (near > far) std::swap(near, far);
      t0 = near > t0 ? near : t0;
      t1 = far < t1 ? far : t1;
      // Equality passes, so a box that is merely touched, or has no thickness, still counts as met
      // and its contents get the exact test.
      if (t0 > t1) return false;
    }
    return true;
  }
};
}  // namespace boxworld

// The installed world is a raw pointer to this object, so it has to be replaced before the object
// goes away.
ZBoxCollisionWorld::~ZBoxCollisionWorld() { Uninstall(); }

void ZBoxCollisionWorld::Install() {
  // A second call would store this world as its own predecessor, and Uninstall would then put back
  // the world it is meant to remove.
  if (m_bInstalled) return;
  m_pPrevious = SetCollisionWorld(this);
  m_bInstalled = true;
}

void ZBoxCollisionWorld::Uninstall() {
  if (!m_bInstalled) return;
  // Restores whatever was installed before, so worlds installed on top of each other must be
  // uninstalled in reverse order.
  SetCollisionWorld(m_pPrevious);
  m_pPrevious = nullptr;
  m_bInstalled = false;
}

int ZBoxCollisionWorld::AddBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, ZBaseGeom* record,
                               std::uint32_t material) {
  Box box;
  box.rotation = rotation;
  box.centre = centre;
  // SegmentHitsBox takes -half as the low face and +half as the high one; a negative half extent
  // would turn that interval inside out.
  box.half = ZVec3{std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
  box.record = record;
  box.material = material;
  const int index = int(m_Boxes.size());
  m_Boxes.push_back(box);
  // A record may own several boxes, so the map keeps a list. Boxes without a record are left out,
  // which means a null record is never a key.
  if (record) m_ByRecord[record].push_back(index);
  m_bDirty = true;
  return index;
}

// Only the rotation is kept from the world transform. The box centre may lie off the record's
// origin, so it is taken through the full local-to-world mapping instead of using the position.
static void RecordWorldBox(const ZBaseGeom* record, ZMat3& rotation, ZVec3& centre) {
  ZVec3 position;
  record->GetWorldTransform(rotation, position);
  centre = record->GetCenter();
  record->LocalToWorldPoint(centre);
}

// Makes no check of its own: each call adds another box, even for a record already held or one
// that TakesRecord would refuse. AdmitRecord is the entry that makes both checks.
int ZBoxCollisionWorld::AddRecord(ZBaseGeom* record, std::uint32_t material) {
  ZMat3 rotation;
  ZVec3 centre;
  RecordWorldBox(record, rotation, centre);
  return AddBox(rotation, centre, record->GetSize(), record, material);
}

bool ZBoxCollisionWorld::TakesRecord(const ZBaseGeom* record) {
  if (!record || ZGROUP::IsGroupRecord(record)) return false;
  const std::uint32_t flags = record->GetFlags();
  // The disabled bit is not looked at here, so a disabled record may still be added. IsTestable
  // reads the flags at test time, which lets such a box appear or vanish without the tree being
  // touched.
  if (!(flags & boxworld::kSolidCategoryBits) || (flags & kGeomDeleting)) return false;
  const ZVec3& size = record->GetSize();
  // All three sizes must be positive, so a flat box such as (2, 0, 2) is refused.
  return size.x > 0.0f && size.y > 0.0f && size.z > 0.0f;
}

bool ZBoxCollisionWorld::AdmitRecord(ZBaseGeom* record, std::uint32_t material) {
  if (!TakesRecord(record) || HoldsRecord(record)) return false;
  AddRecord(record, material);
  return true;
}

int ZBoxCollisionWorld::AddSubtree(ZBaseGeom* root, std::uint32_t material) {
  int added = 0;
  auto consider = [&](ZBaseGeom* record) {
    if (!TakesRecord(record)) return;
    AddRecord(record, material);
    ++added;
  };
  if (!ZGROUP::IsGroupRecord(root)) {
    consider(root);
    return added;
  }
  const auto* group = static_cast<const ZGROUP*>(root->GetGeom());
  ZBaseGeom* record = root;
  // Stepping once before the loop skips the root itself; the walk ends when NextDescendant leaves
  // record null. Groups met on the way are turned down by TakesRecord.
  group->NextDescendant(record);
  while (record) {
    consider(record);
    group->NextDescendant(record);
  }
  return added;
}

void ZBoxCollisionWorld::RemoveRecord(const ZBaseGeom* record) {
  // Returning here keeps the tree valid when there is nothing to remove. It also protects the
  // boxes without a record: a null argument is never found in the map, so they are not erased
  // below.
  if (!m_ByRecord.count(record)) return;
  m_Boxes.erase(std::remove_if(m_Boxes.begin(), m_Boxes.end(), [&](const Box& b) { return b.record == record; }),
                m_Boxes.end());
  // Erasing closes the gaps, so stored indices go stale and the map is built anew. With boxes A,
  // B, A, C, removing A moves B from 1 to 0 and C from 3 to 1.
  m_ByRecord.clear();
  for (std::size_t i = 0; i < m_Boxes.size(); ++i) {
    if (m_Boxes[i].record) m_ByRecord[m_Boxes[i].record].push_back(std::int32_t(i));
  }
  m_bDirty = true;
}

void ZBoxCollisionWorld::Clear() {
  m_Boxes.clear();
  m_ByRecord.clear();
  // The old nodes stay in place until the next Rebuild, which finds no boxes and leaves the tree
  // empty.
  m_bDirty = true;
}

void ZBoxCollisionWorld::SyncRecords() {
  for (Box& box : m_Boxes) {
    if (!box.record) continue;
    // The record is read through its stored pointer, so it must leave the world through
    // RemoveRecord before it is destroyed.
    RecordWorldBox(box.record, box.rotation, box.centre);
    const ZVec3& size = box.record->GetSize();
    box.half = ZVec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
  }
  // Refit relies on extents and nodes that match the current box list. While the set is dirty they
  // may be of another size, and the coming Rebuild will compute the new extents anyway.
  if (!m_bDirty) Refit();
}

void ZBoxCollisionWorld::SyncRecord(const ZBaseGeom* record) {
  auto found = m_ByRecord.find(record);
  if (found == m_ByRecord.end()) return;
  for (std::int32_t index : found->second) {
    Box& box = m_Boxes[std::size_t(index)];
    RecordWorldBox(box.record, box.rotation, box.centre);
    const ZVec3& size = box.record->GetSize();
    box.half = ZVec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
  }
  // The refit is only requested here, so many records synced one after another share a single pass
  // over the tree at the next line test.
  m_bRefit = true;
}

void ZBoxCollisionWorld::WorldExtent(const Box& box, ZVec3& lo, ZVec3& hi) {
  ZVec3 extent;
  // Gives the half extents of the world-aligned box around the turned one, so lo and hi enclose it
  // at any rotation.
  ZMat3::RotateExtents(extent, box.rotation, box.half);
  ZVec3::Sub(lo, box.centre, extent);
  ZVec3::Add(hi, box.centre, extent);
}

void ZBoxCollisionWorld::Rebuild() {
  // Every extent is computed afresh below, so a pending refit has nothing left to do.
  m_bRefit = false;
  const std::size_t n = m_Boxes.size();
  m_Lo.resize(n);
  m_Hi.resize(n);
  m_Order.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    WorldExtent(m_Boxes[i], m_Lo[i], m_Hi[i]);
    m_Order[i] = std::int32_t(i);
  }
  m_Nodes.clear();
  // Each split leaves two non-empty halves, so a tree over n boxes has fewer than 2n nodes and
  // this one reservation is enough.
  m_Nodes.reserve(n ? 2 * n : 1);
  if (n) BuildNode(0, int(n));
  m_bDirty = false;
}

// Splits at the median of the box centres along the widest axis of the node's extent.
int ZBoxCollisionWorld::BuildNode(int first, int count) {
  // Nodes are addressed by index throughout, because the recursive calls below append to m_Nodes
  // and a reference would depend on the vector not moving.
  const int index = int(m_Nodes.size());
  m_Nodes.emplace_back();
  ZVec3 lo = m_Lo[std::size_t(m_Order[std::size_t(first)])];
  ZVec3 hi = m_Hi[std::size_t(m_Order[std::size_t(first)])];
  for (int i = 1; i < count; ++i) {
    const std::size_t b = std::size_t(m_Order[std::size_t(first + i)]);
    ZVec3::Min(lo, m_Lo[b]);
    ZVec3::Max(hi, m_Hi[b]);
  }
  m_Nodes[std::size_t(index)].lo = lo;
  m_Nodes[std::size_t(index)].hi = hi;
  if (count <= boxworld::kLeafBoxes) {
    m_Nodes[std::size_t(index)].first = first;
    m_Nodes[std::size_t(index)].count = count;
    return index;
  }
  const ZVec3 span{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  // On a tie x wins over y and y over z.
  const int axis = span.x >= span.y && span.x >= span.z ? 0 : span.y >= span.z ? 1 : 2;
  const int half = count / 2;
  auto begin = m_Order.begin() + first;
  // Partially sorts this node's slice of m_Order, so that each child owns a contiguous range. The
  // key lo + hi is twice the box centre, which orders the same without halving. Splitting by count
  // keeps the tree balanced even when all centres coincide: 100 boxes reach leaves after at most
  // five splits, the larger halves being 50, 25, 13, 7 and 4.
  std::nth_element(begin, begin + half, begin + count, [&](std::int32_t a, std::int32_t b) {
    return boxworld::Component(m_Lo[std::size_t(a)], axis) + boxworld::Component(m_Hi[std::size_t(a)], axis) <
           boxworld::Component(m_Lo[std::size_t(b)], axis) + boxworld::Component(m_Hi[std::size_t(b)], axis);
  });
  const int left = BuildNode(first, half);
  const int right = BuildNode(first + half, count - half);
  m_Nodes[std::size_t(index)].left = left;
  m_Nodes[std::size_t(index)].right = right;
  return index;
}

// Children are made after their parent, so a walk from the last node back refits children
// before parents.
void ZBoxCollisionWorld::Refit() {
  m_bRefit = false;
  // Keeps the tree's shape and m_Order and recomputes only the bounds. That is valid only while
  // the set of boxes is unchanged since Rebuild, because m_Lo and m_Hi are written here without
  // being resized.
  for (std::size_t i = 0; i < m_Boxes.size(); ++i) WorldExtent(m_Boxes[i], m_Lo[i], m_Hi[i]);
  for (std::size_t n = m_Nodes.size(); n-- > 0;) {
    Node& node = m_Nodes[n];
    if (node.left < 0) {
      node.lo = m_Lo[std::size_t(m_Order[std::size_t(node.first)])];
      node.hi = m_Hi[std::size_t(m_Order[std::size_t(node.first)])];
      for (int i = 1; i < node.count; ++i) {
        const std::size_t b = std::size_t(m_Order[std::size_t(node.first + i)]);
        ZVec3::Min(node.lo, m_Lo[b]);
        ZVec3::Max(node.hi, m_Hi[b]);
      }
    } else {
      node.lo = m_Nodes[std::size_t(node.left)].lo;
      node.hi = m_Nodes[std::size_t(node.left)].hi;
      ZVec3::Min(node.lo, m_Nodes[std::size_t(node.right)].lo);
      ZVec3::Max(node.hi, m_Nodes[std::size_t(node.right)].hi);
    }
  }
}

bool ZBoxCollisionWorld::SegmentHitsBox(const Box& box, const ZVec3& start, const ZVec3& delta, float limit,
                                        float& fraction, int& axis, int& sign) {
  ZVec3 rel;
  ZVec3::Sub(rel, start, box.centre);
  ZVec3 s, d;
  // In the box's own frame its faces are axis-aligned, and turning start and delta alike leaves
  // fractions along the segment unchanged, so the result needs no conversion back.
  ZMat3::InvRotateVec(s, rel, box.rotation);
  ZMat3::InvRotateVec(d, delta, box.rotation);
  float tEnter = -1.0f;
  float tExit = limit;
  int enterAxis = -1;
  int enterSign = 0;
  for (int a = 0; a < 3; ++a) {
    const float sa = boxworld::Component(s, a);
    const float da = boxworld::Component(d, a);
    const float h = boxworld::Component(box.half, a);
    if (da == 0.0f) {
      if (sa < -h || sa > h) return false;
      continue;
    }
    const float inv = 1.0f / da;
    // With half extent 2, start -5 and delta 10, the faces are crossed at 0.3 and 0.7 and the
    // entry is through the negative face. From 5 with delta -10 the values come out as 0.7 and
    // 0.3, are swapped, and the sign becomes +1.
    float tNear = (-h - sa) * inv;
    float tFar = (h - sa) * inv;
    int faceSign = -1;  // a segment running up an axis enters through the negative face
    if (tNear > tFar) {
      std::swap(tNear, tFar);
      faceSign = 1;
    }
    // The segment is inside the box only once it has passed into all three slabs, so the latest
    // entry decides the face. On an exact edge the comparison is strict and the lower axis keeps
    // it.
    if (tNear > tEnter) {
      tEnter = tNear;
      enterAxis = a;
      enterSign = faceSign;
    }
    tExit = std::min(tExit, tFar);
    if (tEnter > tExit) return false;
  }
  // Starting inside (or on the surface going in) shows no face.
  if (enterAxis < 0 || tEnter < 0.0f || !(tEnter < limit) || tEnter > 1.0f) return false;
  fraction = tEnter;
  axis = enterAxis;
  sign = enterSign;
  return true;
}

bool ZBoxCollisionWorld::IsTestable(const Box& box, std::uint32_t flag) {
  const ZBaseGeom* record = box.record;
  if (!record) return true;
  const std::uint32_t f = record->GetFlags();
  // Flags are read from the record on each call, so disabling a record hides its boxes at once.
  if (!(f & boxworld::kSolidCategoryBits) || (f & (kGeomDisabled | kGeomDeleting))) return false;
  // Filter bits inside the category byte are masked off and cannot exclude anything. With flag
  // 0x200000, a record carrying that bit is left out; with flag 0 no record is filtered.
  return (f & flag & ~std::uint32_t(kGeomCategoryBits)) == 0;
}

// The entered face as a triangle of three of its corners: with F the face centre and u, v the
// half extents along the two axes after the face axis in turn (u x v along the axis), wound
// so that (c2 - c0) x (c1 - c0) points out of the box.
void ZBoxCollisionWorld::FillHit(ZCollisionHit& hit, const Box& box, const ZVec3& start, const ZVec3& delta,
                                 float fraction, int axis, int sign) {
  hit.fraction = fraction;
  ZVec3::AddScaled(hit.point, start, delta, fraction);
  hit.record = box.record;
  hit.prim = box.record ? box.record->m_RenderPrim : 0;
  hit.bone = 0;
  hit.surface = std::int32_t(box.material);
  // Taking the other two axes in cyclic order keeps u x v along the positive face axis for all
  // three choices: x gives y, z; y gives z, x; z gives x, y.
  const int b = (axis + 1) % 3;
  const int c = (axis + 2) % 3;
  const ZVec3 face = boxworld::AxisVector(axis, float(sign) * boxworld::Component(box.half, axis));
  const ZVec3 u = boxworld::AxisVector(b, boxworld::Component(box.half, b));
  const ZVec3 v = boxworld::AxisVector(c, boxworld::Component(box.half, c));
  ZVec3 local[3];
  local[0] = ZVec3{face.x - u.x - v.x, face.y - u.y - v.y, face.z - u.z - v.z};
  // (c2 - c0) x (c1 - c0) = u x v = +axis for c1 = F - u + v, c2 = F + u - v.
  local[1] = ZVec3{face.x - u.x + v.x, face.y - u.y + v.y, face.z - u.z + v.z};
  local[2] = ZVec3{face.x + u.x - v.x, face.y + u.y - v.y, face.z + u.z - v.z};
  // On a negative face the outward direction is reversed, so two corners trade places to turn the
  // winding around.
  if (sign < 0) std::swap(local[1], local[2]);
  for (int i = 0; i < 3; ++i) {
    ZMat3::RotateVec(hit.corners[i], local[i], box.rotation);
    ZVec3::AddTo(hit.corners[i], box.centre);
    // Meshes keep their triangles in their record's space, and callers turn them to world.
    if (box.record) box.record->WorldToLocalPoint(hit.corners[i]);
  }
}

bool ZBoxCollisionWorld::HitBox(ZCollisionHit& hit, const Box& box, const ZVec3& start, const ZVec3& delta) const {
  float t = 1.0f;
  int axis = 0, sign = 0;
  // hit.fraction serves as the limit on the way in and is overwritten with the nearer fraction by
  // FillHit. Callers must set it before the first test; over several boxes the nearest hit then
  // remains, and on a miss the hit is left untouched.
  if (!SegmentHitsBox(box, start, delta, hit.fraction, t, axis, sign)) return false;
  FillHit(hit, box, start, delta, t, axis, sign);
  return true;
}

bool ZBoxCollisionWorld::LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta,
                                        std::uint8_t /*flags*/, std::uint32_t /*mask*/, ZCollisionHit& hit) {
  auto it = m_ByRecord.find(record);
  if (it == m_ByRecord.end()) return false;
  bool any = false;
  // All boxes of the record are tried, since a later one may be hit nearer. IsTestable is not
  // asked, so the record is tested even while disabled.
  for (std::int32_t index : it->second) {
    if (HitBox(hit, m_Boxes[std::size_t(index)], start, delta)) any = true;
  }
  return any;
}

bool ZBoxCollisionWorld::LineTest(std::uint32_t /*first*/, const ZVec3& start, const ZVec3& delta,
                                  std::uint8_t /*flags*/, int /*mode*/, std::uint32_t flag, std::uint32_t /*last*/,
                                  ZCollisionHit& hit) {
  if (m_bDirty) {
    Rebuild();
  } else if (m_bRefit) {
    Refit();
  }
  if (m_Nodes.empty()) return false;
  const boxworld::PreparedSegment segment(start, delta);
  std::int32_t stack[boxworld::kMaxDepth + 2];
  int top = 0;
  stack[top++] = 0;
  bool any = false;
  while (top > 0) {
    const Node& node = m_Nodes[std::size_t(stack[--top])];
    // hit.fraction shrinks as hits are found, so nodes pushed earlier can still be dropped here
    // when their turn comes.
    if (!segment.Meets(node.lo, node.hi, hit.fraction)) continue;
    if (node.left >= 0) {
      // The child lying further along the segment is visited last: a near hit prunes it.
      const Node& l = m_Nodes[std::size_t(node.left)];
      const Node& r = m_Nodes[std::size_t(node.right)];
      // The sum is twice the projection of the node's centre on delta, enough to compare the two
      // children. The stack hands back the last entry first, so the nearer child is pushed second.
      const float lAlong = ZVec3::Dot(l.lo, delta) + ZVec3::Dot(l.hi, delta);
      const float rAlong = ZVec3::Dot(r.lo, delta) + ZVec3::Dot(r.hi, delta);
      const bool leftFirst = lAlong <= rAlong;
      stack[top++] = leftFirst ? node.right : node.left;
      stack[top++] = leftFirst ? node.left : node.right;
      continue;
    }
    for (int i = 0; i < node.count; ++i) {
      const Box& box = m_Boxes[std::size_t(m_Order[std::size_t(node.first + i)])];
      if (IsTestable(box, flag) && HitBox(hit, box, start, delta)) any = true;
    }
  }
  return any;
}

void ZBoxCollisionWorld::GatherSolids(const ZVec3& lo, const ZVec3& hi, std::vector<ZSolidBox>& out) {
  if (m_bDirty) Rebuild();
  if (m_Nodes.empty()) return;
  auto meets = [&](const ZVec3& a, const ZVec3& b) {
    return a.x <= hi.x && b.x >= lo.x && a.y <= hi.y && b.y >= lo.y && a.z <= hi.z && b.z >= lo.z;
  };
  std::int32_t stack[boxworld::kMaxDepth + 2];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = m_Nodes[std::size_t(stack[--top])];
    if (!meets(node.lo, node.hi)) continue;
    if (node.left >= 0) {
      stack[top++] = node.left;
      stack[top++] = node.right;
      continue;
    }
    for (int i = 0; i < node.count; ++i) {
      const std::size_t b = std::size_t(m_Order[std::size_t(node.first + i)]);
      // A leaf's bounds cover up to four boxes, so each box's own extent is checked again. The
      // filter is 0, so only category, disabled and deleting flags matter.
      if (meets(m_Lo[b], m_Hi[b]) && IsTestable(m_Boxes[b], 0)) out.push_back(SolidOf(m_Boxes[b]));
    }
  }
}

bool ZBoxCollisionWorld::TestObjectBox(ZBaseGeom* record, std::uint32_t /*filter*/, const ZVec3& position,
                                       const ZMat3& rotation, const ZVec3& halfExtents) {
  auto it = m_ByRecord.find(record);
  if (it == m_ByRecord.end()) return false;
  // Tests the oriented boxes directly and stops at the first overlap; like LineTestRecord it does
  // not consult the record's flags.
  const ZSolidBox probe = ZSolidBox::Make(rotation, position, halfExtents, nullptr, 0);
  for (std::int32_t index : it->second) {
    if (SolidsOverlap(probe, SolidOf(m_Boxes[std::size_t(index)]))) return true;
  }
  return false;
}

int ZBoxCollisionWorld::CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t /*first*/, const ZMat3& rotation,
                                          const ZVec3& centre, const ZVec3& halfSize, std::uint32_t /*mask*/,
                                          std::uint32_t /*last*/) {
  const ZSolidBox probe = ZSolidBox::Make(rotation, centre, halfSize, nullptr, 0);
  std::vector<ZSolidBox> near;
  // Gathering by world-aligned extents can return boxes that merely lie near a turned probe;
  // SolidsOverlap in the loop makes the exact decision.
  GatherSolids(probe.lo, probe.hi, near);
  int count = 0;
  for (const ZSolidBox& solid : near) {
    if (count >= capacity) break;
    // Boxes without a record, or whose record has no geom, have no reference to report and are
    // passed over.
    if (!solid.record || !solid.record->GetGeom() || !SolidsOverlap(probe, solid)) continue;
    const ZGEOMREF ref = solid.record->GetRef();
    if (std::find(out, out + count, ref) != out + count) continue;  // a record with several boxes
    out[count++] = ref;
  }
  return count;
}

ZCollisionQuery* ZBoxCollisionWorld::BeginQuery(std::size_t bufferBytes) {
  VQ_ASSERT_MSG(!m_bQueryActive, "the collision query is already out");
  m_bQueryActive = true;
  // There is a single query object, owned by the world, so the returned pointer must not be
  // deleted and has to come back through EndQuery before the next BeginQuery.
  m_Query.Reset(bufferBytes > 0);
  return &m_Query;
}

void ZBoxCollisionWorld::EndQuery(ZCollisionQuery* query) {
  VQ_ASSERT_MSG(query == &m_Query && m_bQueryActive, "a collision query given back that is not out");
  m_bQueryActive = false;
  m_Query.Reset(true);
}

// --- Rooms

// Whether the record's box, in its own frame, holds the world point.
static bool BoxHolds(const ZBaseGeom* record, const ZVec3& point) {
  // Returns before the size test, which includes the faces and would otherwise let a zero-sized
  // box hold its own centre.
  if (record->m_fRadius <= 0.0f) return false;
  ZVec3 local = point;
  record->WorldToLocalPoint(local);
  return std::fabs(local.x - record->m_vCenter.x) <= record->m_vSize.x &&
         std::fabs(local.y - record->m_vCenter.y) <= record->m_vSize.y &&
         std::fabs(local.z - record->m_vCenter.z) <= record->m_vSize.z;
}

// The innermost rooms at or below `group` that hold the point; true when one was found.
static bool CollectRooms(ZBaseGeom* group, const ZVec3& point, ZROOM** out, int capacity, int& count) {
  bool below = false;
  // The cast requires a group record, which the recursion and FindRoomsAtPoint both check first.
  // Children are searched before the group's own box is tested, so a room reaching outside its
  // parent is still found, and overlapping sibling rooms are both reported.
  for (ZBaseGeom* c = static_cast<ZGROUP*>(group->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (ZGROUP::IsGroupRecord(c) && CollectRooms(c, point, out, capacity, count)) below = true;
  }
  // A room holding the point hides all its ancestors: for a point in a hall inside a house, only
  // the hall is listed. Groups that are not rooms just pass the result up.
  if (below) return true;
  if (!group->IsKindOf(&geomclass::ZROOM) || !BoxHolds(group, point)) return false;
  // A full array drops the room but the result is still true, so an enclosing room is not mistaken
  // for the innermost one.
  if (count < capacity) out[count++] = static_cast<ZROOM*>(group->m_pGeom);
  return true;
}

int ZBoxCollisionWorld::FindRoomsAtPoint(const ZVec3& point, ZROOM** out, int capacity) {
  ZSceneServices* services = FindSceneServices();
  ZGEOM* root = services ? services->GetRootGeom() : nullptr;
  // Without scene services, a root geom or a group at the root there is nothing to search, and the
  // answer is zero rooms.
  if (!root || !ZGROUP::IsGroupRecord(root->GetBaseGeom())) return 0;
  int count = 0;
  CollectRooms(root->GetBaseGeom(), point, out, capacity, count);
  return count;
}

}  // namespace vq
