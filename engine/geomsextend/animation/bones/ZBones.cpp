/*
 * Turns 12-float bone records into bone transforms, boxes, a screen rectangle and a point-in-body
 * test, and keeps the table of geoms that ride on bones. The records come from the object passed
 * in: its render bone set first, with other poses standing in when there is none. Box queries
 * carry a bone's prim box from bone space to object space and on to world space; the bounds stay
 * in object space. UpdateBounds stores the overall box that ContainsPoint tests first, so it must
 * have run on the same pose before. The attachment table is packed from index 0 and is reordered
 * by removals, so an index into it does not last.
 */
#include "engine/geomsextend/animation/bones/ZBones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

using namespace bone_records;

namespace bones_queries {

// A box (centre, half size) in the space of `rotation` and `position` taken into the parent
// space: its centre moved, its extent the absolute row sums.
void TransformBox(ZVec3& centre, ZVec3& half, const ZMat3& rotation, const ZVec3& position) {
  ZMat3::RotateVec(centre, centre, rotation);
  ZVec3::AddTo(centre, position);
  ZVec3 extent;
  // The result is the axis-aligned box around the turned box, so it can only keep or gain room:
  // half size (1, 2, 3) after a quarter turn about y becomes (3, 2, 1), while a turn of 45 degrees
  // gives a looser fit.
  ZMat3::RotateExtents(extent, rotation, half);
  half = extent;
}

// Grows the running min/max box by the box (centre, half).
void GrowBox(ZVec3& lo, ZVec3& hi, bool& any, const ZVec3& centre, const ZVec3& half) {
  ZVec3 boxLo, boxHi;
  ZVec3::Sub(boxLo, centre, half);
  ZVec3::Add(boxHi, centre, half);
  // The first box replaces lo and hi instead of being merged, because their starting zeros would
  // pull the origin into the result: a lone box from 5 to 7 would come out as 0 to 7.
  if (!any) {
    lo = boxLo;
    hi = boxHi;
    any = true;
    return;
  }
  ZVec3::Min(lo, boxLo);
  ZVec3::Max(hi, boxHi);
}

// Widens `rect` (min x, max x, min y, max y) by the projections of the 8 corners of a box
// (local centre and half size under rotation and position, in world space) into the view.
void ProjectBoxCorners(float rect[4], const ZVec3& centre, const ZVec3& half, const ZMat3& rotation,
                       const ZVec3& position, const ZMat3& viewRotation, const ZVec3& viewPosition) {
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the corner number pick the sign on x, y and z, so corner 5 (binary 101)
    // is +x, -y, +z.
    ZVec3 p{centre.x + ((corner & 1) ? half.x : -half.x), centre.y + ((corner & 2) ? half.y : -half.y),
            centre.z + ((corner & 4) ? half.z : -half.z)};
    ZMat3::RotateVec(p, p, rotation);
    ZVec3::AddTo(p, position);
    ZVec3::SubFrom(p, viewPosition);
    ZMat3::InvRotateVec(p, p, viewRotation);
    // Corners at or behind the viewer are dropped, as dividing by their depth would fail or mirror
    // them. Written as a negated test, it drops a NaN depth too. A box that straddles the view
    // plane widens the rectangle by its front corners alone.
    if (!(p.z > 0.0f)) continue;
    // A corner at (2, 1, 4) in view space lands on (0.5, 0.25).
    const float x = p.x / p.z, y = p.y / p.z;
    rect[0] = std::min(rect[0], x);
    rect[1] = std::max(rect[1], x);
    rect[2] = std::min(rect[2], y);
    rect[3] = std::max(rect[3], y);
  }
}

// Whether a record is drawn as far as its flags say: neither it nor its parent group hidden.
bool IsRecordShown(const ZBaseGeom* record) {
  // Looks one level up only. AppendDrawn covers deeper trees by asking again at each level it
  // descends.
  if (record->m_Flags & kGeomHidden) return false;
  const ZGROUP* parent = record->GetParentGroup();
  return !parent || !(parent->m_pBaseGeom->m_Flags & kGeomHidden);
}

// Appends the drawn geoms a geom stands for (itself, or a group's drawn members down its tree).
void AppendDrawn(ZGEOM* geom, std::uint32_t* out, int& count, int room) {
  // A hidden group ends its whole branch here, and a full output array ends the walk before
  // anything is written past `room`.
  if (count >= room || !IsRecordShown(geom->m_pBaseGeom)) return;
  if (!geom->IsKindOf(&geomclass::ZGROUP)) {
    out[count++] = GetRefFromGeom(geom);
    return;
  }
  const auto* group = static_cast<const ZGROUP*>(geom);
  for (ZBaseGeom* child = group->GetFirstChild(); child && count < room; child = child->GetNextSibling())
    if (child->m_pGeom) AppendDrawn(child->m_pGeom, out, count, room);
}

}  // namespace bones_queries

using namespace bones_queries;

bool IBonesObject::GetGeomBox(std::uint32_t geom, ZVec3& centre, ZVec3& halfSize) const {
  const ZGEOM* g = GetGeomFromRef(geom);
  if (!g) return false;
  centre = g->m_pBaseGeom->GetCenter();
  halfSize = g->m_pBaseGeom->GetSize();
  return true;
}

// Eight bits wide and incremented before use: the first skeleton gets serial 1, and after 255 the
// count wraps to 0. Serials therefore repeat after 256 constructions.
std::uint8_t ZBones::s_Constructions = 0;

ZBones::ZBones(int boneCount) {
  VQ_ASSERT_MSG(boneCount != 0, "a skeleton of no bones");
  m_nBones = static_cast<std::uint16_t>(boneCount);
  m_Serial = ++s_Constructions;
  // Attachment gives its offsets no initial values of its own, so the unused slots are set to a
  // neutral offset here.
  for (Attachment& a : m_Attachments) {
    ZMat3::SetIdentity(a.offsetRotation);
    a.offsetPosition = {0.0f, 0.0f, 0.0f};
  }
}

ZBones::~ZBones() { ReleaseRagdoll(); }

void ZBones::SetBoneCountFromPrim(const ZSkeletonPrim& prim) {
  VQ_ASSERT_MSG(prim.BoneCount() != 0, "a skeleton of no bones");
  m_nBones = static_cast<std::uint16_t>(prim.BoneCount());
  // The ragdoll keeps a bone count of its own, which has to follow the prim's.
  if (m_pRagdoll) m_pRagdoll->SetBoneCount(m_nBones);
}

// Changes the count for this skeleton alone; unlike SetBoneCountFromPrim it does not pass the
// count to a ragdoll. The upper limit is what the 16-bit field can hold.
void ZBones::SetActiveBoneCount(int count) {
  VQ_ASSERT_MSG(count >= 1 && count <= 0xFFFF, "an active bone count out of range");
  m_nBones = static_cast<std::uint16_t>(count);
}

bool ZBones::SetBoneHidden(unsigned bone, bool hidden) {
  // Must come before the shift: shifting a 32-bit value by 32 or more is undefined.
  if (bone >= kHideableBones) return false;
  const std::uint32_t bit = 1u << bone;
  const std::uint32_t before = m_HiddenBones;
  m_HiddenBones = hidden ? (m_HiddenBones | bit) : (m_HiddenBones & ~bit);
  // With mask 4, hiding bone 0 gives 5 and returns true; hiding bone 2 leaves 4 and returns false.
  return m_HiddenBones != before;
}

// --- transforms --------------------------------------------------------------------------

void ZBones::ComposeBoneTransform(const float* records, const ZMat3* orientations, int bone, ZMat3& matrix,
                                  ZVec3& position) {
  position = RecordPosition(records, bone);
  matrix = RecordMatrix(records, bone);
  // Only the rows are turned by the orientation; the position is the record's as it stands.
  // Without orientations the matrix is the record's own.
  if (orientations) ZMat3::RotateRowsByMat3(matrix, orientations[bone]);
}

void ZBones::ComposeDefaultPose(const ZSkeletonPrim& prim, float* records) { prim.ComposeDefaultPose(records); }

const float* ZBones::GetBoneMatrices(const ZBones* bones, IBonesObject& object) {
  (void)bones;
  if (const float* set = object.GetRenderBoneSet()) {
    VQ_ASSERT_MSG(object.IsControllerSetUp(), "bone matrices of an object whose controller is not set up");
    return set;
  }
  const ZSkeletonPrim* prim = object.GetSkeleton();
  return prim ? prim->DefaultRecords() : nullptr;
}

bool ZBones::GetBoneTransform(ZMat3& matrix, ZVec3& position, unsigned bone, IBonesObject& object,
                              const float* boneSet) const {
  if (bone >= m_nBones) return false;
  const ZSkeletonPrim* prim = object.GetSkeleton();
  // The active count and the prim's count are separate limits. A bone past the prim's can still be
  // read from a bone set or held pose, but without an orientation, since the array has no entry
  // for it.
  const bool inPrim = prim && int(bone) < prim->BoneCount();
  const ZMat3* orientations = inPrim ? prim->orientations.data() : nullptr;
  const float* set = boneSet ? boneSet : object.GetRenderBoneSet();
  if (set) {
    ComposeBoneTransform(set, orientations, int(bone), matrix, position);
    return true;
  }
  if (m_bPassive) {
    // A fixed stack buffer for 256 bones. The count is capped to match, so unpacking cannot
    // overrun it, and a bone from 256 on falls through to the default pose.
    float held[kRecordFloats * kMaxPassiveBones];
    const int count = std::min(int(m_nBones), kMaxPassiveBones);
    if (int(bone) < count && object.UnpackPose(held, count)) {
      ComposeBoneTransform(held, orientations, int(bone), matrix, position);
      return true;
    }
  }
  if (!inPrim) return false;
  if (const float* pose = prim->DefaultRecords()) {
    ComposeBoneTransform(pose, orientations, int(bone), matrix, position);
    return true;
  }
  // The default poses are relative to the parent bone, so one bone's place needs the whole prim
  // composed. The buffer is sized by the prim's count, not by the active count, which may be
  // smaller.
  std::vector<float> local(std::size_t(kRecordFloats) * std::size_t(prim->BoneCount()));
  prim->ComposeDefaultPose(local.data());
  ComposeBoneTransform(local.data(), orientations, int(bone), matrix, position);
  return true;
}

bool ZBones::GetChannelBoneTransform(ZMat3& matrix, ZVec3& position, int channel, IBonesObject& object,
                                     const float* boneSet) const {
  const ZSkeletonPrim* prim = object.GetSkeleton();
  const int bone = prim ? prim->BoneOfChannel(channel) : -1;
  // The sign is tested before the cast, since -1 as unsigned would be a huge bone number.
  // GetBoneTransform may fail without writing its outputs, hence the identity and zero set below.
  if (bone >= 0 && GetBoneTransform(matrix, position, unsigned(bone), object, boneSet)) return true;
  ZMat3::SetIdentity(matrix);
  position = {0.0f, 0.0f, 0.0f};
  return false;
}

// --- boxes -------------------------------------------------------------------------------

bool ZBones::GetBoneBox(ZVec3& centre, ZVec3& halfSize, IBonesObject& object, unsigned bone) const {
  const ZSkeletonPrim* prim = object.GetSkeleton();
  const float* records = GetBoneMatrices(this, object);
  // The bone must be below both counts: the active one, and the prim's, which bounds the
  // definitions array.
  if (!prim || !records || bone >= m_nBones || int(bone) >= prim->BoneCount()) return false;
  const ZBoneDefinition& d = prim->definitions[bone];
  centre = d.boxOffset;
  halfSize = d.boxSize;
  TransformBox(centre, halfSize, RecordMatrix(records, int(bone)), RecordPosition(records, int(bone)));
  ZMat3 world;
  ZVec3 at;
  object.GetWorldTransform(world, at);
  // This second pass boxes a box that is already aligned to the object's axes, so the world box of
  // a turned object can be larger than a direct fit of the bone's box.
  TransformBox(centre, halfSize, world, at);
  return true;
}

bool ZBones::GetBonesBox(ZVec3& centre, ZVec3& halfSize, IBonesObject& object) const {
  const ZSkeletonPrim* prim = object.GetSkeleton();
  const int n = prim ? std::min(int(m_nBones), prim->BoneCount()) : 0;
  ZVec3 lo{}, hi{};
  bool any = false;
  for (int bone = 1; bone < n; ++bone) {
    ZVec3 c, h;
    if (GetBoneBox(c, h, object, unsigned(bone))) GrowBox(lo, hi, any, c, h);
  }
  // The outputs are left untouched when no bone gave a box.
  if (!any) return false;
  // The centre is the midpoint and the half size the distance from there to the top: 2 to 10 gives
  // centre 6 and half size 4.
  ZVec3::Lerp(centre, lo, hi, 0.5f);
  ZVec3::Sub(halfSize, hi, centre);
  return true;
}

bool ZBones::GetScreenExtent(IBonesObject& object, float rect[4], const ZMat3& viewRotation,
                             const ZVec3& viewPosition) {
  const ZSkeletonPrim* prim = object.GetSkeleton();
  const float* records = GetBoneMatrices(this, object);
  if (!prim || !records) return false;
  // The limits start inverted, so that the first projected corner replaces all four.
  rect[0] = 1e38f;
  rect[1] = -1e38f;
  rect[2] = 1e38f;
  rect[3] = -1e38f;
  ZMat3 world;
  ZVec3 at;
  object.GetWorldTransform(world, at);
  const int n = std::min(int(m_nBones), prim->BoneCount());
  for (int id : kScreenExtentIds) {
    // A skeleton from a package may lack a listed bone: the body is boxed without it.
    const int bone = prim->BoneOfChannel(id);
    if (bone < 0 || bone >= n) continue;
    const ZBoneDefinition& d = prim->definitions[std::size_t(bone)];
    ZMat3 rotation = RecordMatrix(records, bone);
    ZVec3 position = RecordPosition(records, bone);
    // Takes the record from object space to world space: its rows are turned by the object's
    // rotation, then its position is turned and moved by the object's position.
    ZMat3::RotateRowsByMat3(rotation, world);
    ZMat3::RotateVec(position, position, world);
    ZVec3::AddTo(position, at);
    ProjectBoxCorners(rect, d.boxOffset, d.boxSize, rotation, position, viewRotation, viewPosition);
  }
  std::uint32_t geoms[kMaxAttachments];
  const int live = CollectAttachedGeoms(geoms, object);
  for (int i = 0; i < live; ++i) {
    ZMat3 rotation;
    ZVec3 position, centre, half;
    if (!object.GetAttachedGeomTransform(geoms[i], rotation, position) || !object.GetGeomBox(geoms[i], centre, half))
      continue;
    // The object gives this transform in world space already, so it is not combined with `world`
    // as the bones are.
    ProjectBoxCorners(rect, centre, half, rotation, position, viewRotation, viewPosition);
  }
  // Besides taking in 0, this clears the inverted start values: if no corner lay in front, the
  // rectangle becomes all zeros. A rectangle {0.2, 0.5, -0.3, 0.1} becomes {0, 0.5, -0.3, 0.1}.
  rect[0] = std::min(rect[0], 0.0f);
  rect[1] = std::max(rect[1], 0.0f);
  rect[2] = std::min(rect[2], 0.0f);
  rect[3] = std::max(rect[3], 0.0f);
  return true;
}

// --- attachments -------------------------------------------------------------------------

bool ZBones::AttachGeom(IBonesObject& object, std::uint32_t geom, int bone, const ZMat3* offsetRotation,
                        const ZVec3* offsetPosition) {
  if (m_nAttached >= std::uint32_t(kMaxAttachments)) return false;
  for (std::uint32_t i = 0; i < m_nAttached; ++i)
    if (m_Attachments[i].geom == geom) return false;
  // The slot may still hold the offset of an entry removed earlier, so both parts of the offset
  // are written even when the caller gives none.
  Attachment& a = m_Attachments[m_nAttached++];
  a.geom = geom;
  a.bone = bone;
  if (offsetRotation) a.offsetRotation = *offsetRotation;
  else ZMat3::SetIdentity(a.offsetRotation);
  a.offsetPosition = offsetPosition ? *offsetPosition : ZVec3{0.0f, 0.0f, 0.0f};
  object.OnGeomAttached(geom, true);
  return true;
}

void ZBones::DetachGeom(IBonesObject& object, std::uint32_t geom, int bone) {
  for (std::uint32_t i = 0; i < m_nAttached; ++i) {
    // Both the geom and the bone must match; naming a geom with another bone than its own detaches
    // nothing.
    if (m_Attachments[i].geom != geom || m_Attachments[i].bone != bone) continue;
    // The last entry fills the hole, which keeps the table packed but changes its order. The
    // object is told only after the entry is gone.
    m_Attachments[i] = m_Attachments[--m_nAttached];
    object.OnGeomAttached(geom, false);
    return;
  }
}

int ZBones::GetAttachedGeomBone(std::uint32_t geom) const {
  for (std::uint32_t i = 0; i < m_nAttached; ++i)
    if (m_Attachments[i].geom == geom) return m_Attachments[i].bone;
  // An entry on bone 0 gives the same answer, so 0 alone does not tell that the geom is
  // unattached.
  return 0;
}

int ZBones::CollectAttachedGeoms(std::uint32_t out[kMaxAttachments], const IBonesObject& object) {
  std::uint32_t i = 0;
  while (i < m_nAttached) {
    if (!object.IsGeomAlive(m_Attachments[i].geom)) {
      // `i` stays put because the entry moved into the hole has not been tested yet. With A dead
      // in A, B, C, C moves to slot 0, is tested there, and the output is C, B. OnGeomAttached is
      // not called for dropped entries.
      m_Attachments[i] = m_Attachments[--m_nAttached];
      continue;
    }
    out[i] = m_Attachments[i].geom;
    ++i;
  }
  return int(m_nAttached);
}

int ZBones::CollectDrawnAttachments(std::uint32_t out[kMaxAttachments], IBonesObject& object) {
  std::uint32_t live[kMaxAttachments];
  // Dead entries are dropped from the table first. One attached group can then fill several places
  // of the output, or none if it is hidden.
  const int n = CollectAttachedGeoms(live, object);
  int count = 0;
  for (int i = 0; i < n && count < kMaxAttachments; ++i)
    if (ZGEOM* geom = GetGeomFromRef(live[i])) AppendDrawn(geom, out, count, kMaxAttachments);
  return count;
}

bool ZBones::GetAttachedGeomTransform(ZMat3& matrix, ZVec3& position, std::uint32_t geom, IBonesObject& object) {
  for (std::uint32_t i = 0; i < m_nAttached; ++i) {
    const Attachment& a = m_Attachments[i];
    if (a.geom != geom) continue;
    if (m_bIsPlayer) {
      // Does nothing unless this frame's pass straightened the spine (first-person camera).
      float* records = object.GetRenderBoneSet();
      const ZSkeletonPrim* prim = object.GetSkeleton();
      if (records && prim) SetFirstPersonSpine(1, records, *prim);
    }
    ZMat3 bone;
    ZVec3 at;
    if (m_fAimWeight != 0.0f && !object.GetRenderBoneSet() && a.bone == 25) {
      // No pose to hold the item with: aim it from chest height at the aim point.
      const ZVec3 eye{0.0f, 160.0f, 0.0f};
      const ZVec3 up{0.0f, -1.0f, 0.0f};
      ZVec3 look;
      ZVec3::Sub(look, m_AimPoint, eye);
      ZMat3::SetFromDirection(bone, &look, &up);
      // The item sits 20 units out from the eye point along the look: an aim point straight ahead
      // at (0, 160, 100) puts it at (0, 160, 20).
      ZVec3::AddScaled(at, eye, bone.row0, 20.0f);
    } else if (!GetChannelBoneTransform(bone, at, a.bone, object)) {
      return false;
    }
    // The offset is given in the bone's space: its rows are turned by the bone, and its position
    // is turned by the bone and then added to the bone's. Both outputs are first written here, so
    // a failed lookup above leaves them alone.
    matrix = a.offsetRotation;
    ZMat3::RotateRowsByMat3(matrix, bone);
    ZMat3::RotateVec(position, a.offsetPosition, bone);
    ZVec3::AddTo(position, at);
    return true;
  }
  return false;
}

// --- bounds ------------------------------------------------------------------------------

void ZBones::UpdateBounds(const float* records, const ZSkeletonPrim& prim) {
  const int n = std::min(int(m_nBones), prim.BoneCount());
  // With no bones the earlier bounds stay in place.
  if (n <= 0) return;
  const ZBoneDefinition* definitions = prim.definitions.data();
  ZVec3 lo{}, hi{};
#if defined(__SSE2__)
  // TransformBox and GrowBox over every bone, the three axes side by side: the same sums in
  // the same order in each lane (a fourth lane rides along unused).
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 lo4 = _mm_setzero_ps(), hi4 = _mm_setzero_ps();
  // Starts at bone 0, unlike GetBonesBox, which leaves that bone out.
  for (int bone = 0; bone < n; ++bone) {
    const float* r = records + kRecordFloats * bone;
    const ZVec3& c = definitions[bone].boxOffset;
    const ZVec3& h = definitions[bone].boxSize;
    const __m128 row0 = _mm_loadu_ps(r);      // r0 r1 r2 (r3)
    const __m128 row1 = _mm_loadu_ps(r + 3);  // r3 r4 r5 (r6)
    const __m128 row2 = _mm_loadu_ps(r + 6);  // r6 r7 r8 (r9)
    // Loaded from float 8 so that the read ends on the record's last float; a load from float 9
    // would run one float past the last bone's record. The shuffle then moves floats 9 to 11 into
    // the x, y and z lanes.
    const __m128 tail = _mm_loadu_ps(r + 8);  // r8 r9 r10 r11
    const __m128 pos = _mm_shuffle_ps(tail, tail, _MM_SHUFFLE(3, 3, 2, 1));
    // The box's x runs along row 2, its y along row 1 and its z along row 0, since the rows are
    // stored forward, up, right.
    const __m128 centre = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(c.x), row2), _mm_mul_ps(_mm_set1_ps(c.y), row1)),
                   _mm_mul_ps(_mm_set1_ps(c.z), row0)),
        pos);
    // Clearing the sign bit makes each product positive, so the sums give the reach of the turned
    // box along each axis.
    const __m128 half =
        _mm_add_ps(_mm_add_ps(_mm_and_ps(_mm_mul_ps(_mm_set1_ps(h.x), row2), absMask),
                              _mm_and_ps(_mm_mul_ps(_mm_set1_ps(h.y), row1), absMask)),
                   _mm_and_ps(_mm_mul_ps(_mm_set1_ps(h.z), row0), absMask));
    const __m128 boxLo = _mm_sub_ps(centre, half);
    const __m128 boxHi = _mm_add_ps(centre, half);
    if (bone == 0) {
      lo4 = boxLo;
      hi4 = boxHi;
      continue;
    }
    // ZVec3::Min and Max: the new value only where it is smaller (larger).
    lo4 = _mm_min_ps(boxLo, lo4);
    // The running bound is the second operand, which these instructions return when either operand
    // is NaN, so a NaN box from a later bone leaves the bound as it was.
    hi4 = _mm_max_ps(boxHi, hi4);
  }
  float l[4], u[4];
  _mm_storeu_ps(l, lo4);
  _mm_storeu_ps(u, hi4);
  lo = {l[0], l[1], l[2]};
  hi = {u[0], u[1], u[2]};
#else
  // TransformBox and GrowBox over every bone, written out so that the bone's rows stay in
  // registers: the same sums in the same order.
  for (int bone = 0; bone < n; ++bone) {
    const float* r = records + kRecordFloats * bone;
    const ZVec3& c = definitions[bone].boxOffset;
    const ZVec3& h = definitions[bone].boxSize;
    // With row 0 (0, 0, 1), row 1 (0, 1, 0), row 2 (1, 0, 0) and position (10, 0, 0), a box offset
    // of (1, 2, 3) gives the centre (11, 2, 3).
    const ZVec3 centre{c.x * r[6] + c.y * r[3] + c.z * r[0] + r[9],
                       c.x * r[7] + c.y * r[4] + c.z * r[1] + r[10],
                       c.x * r[8] + c.y * r[5] + c.z * r[2] + r[11]};
    const ZVec3 half{std::fabs(h.x * r[6]) + std::fabs(h.y * r[3]) + std::fabs(h.z * r[0]),
                     std::fabs(h.x * r[7]) + std::fabs(h.y * r[4]) + std::fabs(h.z * r[1]),
                     std::fabs(h.x * r[8]) + std::fabs(h.y * r[5]) + std::fabs(h.z * r[2])};
    const ZVec3 boxLo{centre.x - half.x, centre.y - half.y, centre.z - half.z};
    const ZVec3 boxHi{centre.x + half.x, centre.y + half.y, centre.z + half.z};
    // The first bone sets the bounds outright, so the zeros in lo and hi never count as a point of
    // the body.
    if (bone == 0) {
      lo = boxLo;
      hi = boxHi;
      continue;
    }
    ZVec3::Min(lo, boxLo);
    ZVec3::Max(hi, boxHi);
  }
#endif
  ZVec3::Lerp(m_BoundsCentre, lo, hi, 0.5f);
  ZVec3::Sub(m_BoundsHalf, hi, m_BoundsCentre);
}

bool ZBones::ContainsPoint(const ZVec3& point, const float* records, const ZSkeletonPrim& prim) const {
  ZVec3 rel;
  ZVec3::Sub(rel, point, m_BoundsCentre);
  ZVec3::Abs(rel);
  // A cheap rejection against the stored bounds, without a margin: the 5 units below help only
  // points that lie within the overall box.
  if (rel.x > m_BoundsHalf.x || rel.y > m_BoundsHalf.y || rel.z > m_BoundsHalf.z) return false;
  const int n = std::min(int(m_nBones), prim.BoneCount());
  for (int bone = 0; bone < n; ++bone) {
    const ZBoneDefinition& d = prim.definitions[std::size_t(bone)];
    // A bone without a box is skipped, or the margin alone would make it a cube reaching 5 units
    // around its offset.
    if (ZVec3::IsZero(d.boxSize)) continue;
    ZVec3 local;
    ZVec3::Sub(local, point, RecordPosition(records, bone));
    // Brings the point into the bone's space, where the box is aligned to the axes and a
    // comparison per axis is enough.
    ZMat3::InvRotateVec(local, local, RecordMatrix(records, bone));
    ZVec3::SubFrom(local, d.boxOffset);
    ZVec3::Abs(local);
    // With a half size of 10, a point 14.9 from the box's centre on that axis passes and one at 15
    // does not.
    if (local.x < d.boxSize.x + kContainMargin && local.y < d.boxSize.y + kContainMargin &&
        local.z < d.boxSize.z + kContainMargin)
      return true;
  }
  return false;
}

}  // namespace vq
