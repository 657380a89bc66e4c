// ZLNKOBJ: the packed pose (4 signed bytes a bone: the parent-relative rotation quaternion x
// 112), the bone queries against the bone boxes, and model and outfit changes, which carry the
// pose to another skeleton bone by standard channel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace linkedbones {

// The first nine floats of a record are the 3x3 rotation and the next three the position, which is
// why kPositionFloat is 9.
constexpr int kFloats = Animation::kBoneRecordFloats;
constexpr int kPositionFloat = 9;

// Copied with memcpy rather than read through a cast pointer, so the float array is never aliased
// as a matrix. The bone index is not range-checked here.
ZMat3 RecordMatrix(const float* records, int bone) {
  ZMat3 m;
  std::memcpy(&m, records + kFloats * bone, sizeof m);
  return m;
}

ZVec3 RecordPosition(const float* records, int bone) {
  ZVec3 p;
  std::memcpy(&p, records + kFloats * bone + kPositionFloat, sizeof p);
  return p;
}

// The whole record is zeroed first, so floats outside the matrix and the position never keep
// values from an earlier pose.
void SetRecord(float* records, int bone, const ZMat3& m, const ZVec3& p) {
  float* r = records + kFloats * bone;
  std::memset(r, 0, sizeof(float) * kFloats);
  std::memcpy(r, &m, sizeof m);
  std::memcpy(r + kPositionFloat, &p, sizeof p);
}

// A rotation and offset carried through the parent's record.
void PlaceBone(float* records, int bone, int parent, ZMat3 m, ZVec3 p) {
  // The parent's record must already be final, so a parent is used only when its index is lower
  // than the bone's. With no such parent the bone's own rotation and offset are stored as they
  // are.
  if (parent >= 0 && parent < bone) {
    const ZMat3 pm = RecordMatrix(records, parent);
    ZMat3::RotateRowsByMat3(m, pm);
    ZMat3::RotateVec(p, p, pm);
    ZVec3::AddTo(p, RecordPosition(records, parent));
  }
  SetRecord(records, bone, m, p);
}

// A component that is not a number packs as 0 (the whole rotation then as the identity).
std::int8_t PackComponent(float v) {
  if (!std::isfinite(v)) return 0;
  // A component of 0.7071 gives 79.2 and packs as 79. A unit quaternion stays within -112..112, so
  // the clamp below matters only for input that is not of unit length.
  const long packed = std::lround(v * ZLNKOBJ::kPackScale);
  return std::int8_t(packed > 127 ? 127 : (packed < -127 ? -127 : packed));
}

ZPrimControlBase* PrimControl() { return g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr; }

// Folds ASCII letters only. The loop stops at the first difference or at a shared terminator, so a
// text shorter than n is not read past its end and counts as no match.
bool BeginsNoCase(const char* text, const char* prefix, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
    if (a == 0) return false;
  }
  return true;
}

}  // namespace linkedbones


// --- Pose packing

void ZLNKOBJ::PackPose(const float* records, const ZBoneDefinition* definitions) {
  // The bone count comes from the array itself, so m_PackedPose must be sized for the skeleton
  // before the call. Bone 0 is not written, because unpacking gives it the identity anyway.
  const int count = int(m_PackedPose.size() / 4);
  for (int bone = 1; bone < count; ++bone) {
    ZMat3 m = linkedbones::RecordMatrix(records, bone);
    const int parent = definitions[bone].parent;
    // Children of bone 0 keep their record rotation unchanged. UnpackPose puts the identity in
    // record 0, so composing with it gives the same rotation back.
    if (parent > 0 && parent < bone) {
      ZMat3 relative;
      const ZMat3 pm = linkedbones::RecordMatrix(records, parent);
      // Takes the parent's rotation out of the bone's; PlaceBone puts it back when the pose is
      // unpacked.
      ZMat3::MulInvRotateVec(relative, m, pm);
      m = relative;
    }
    ZQuat q;
    ZMat3::ToQuat(q, m);
    std::int8_t* out = m_PackedPose.data() + 4 * bone;
    out[0] = linkedbones::PackComponent(q.x);
    out[1] = linkedbones::PackComponent(q.y);
    out[2] = linkedbones::PackComponent(q.z);
    out[3] = linkedbones::PackComponent(q.w);
    // Four zero bytes hold no direction, so the w byte is set to 112, which unpacks to no
    // rotation.
    if (out[0] == 0 && out[1] == 0 && out[2] == 0 && out[3] == 0) out[3] = std::int8_t(kPackScale);
  }
  m_nPackedBones = m_pBones ? std::uint32_t(m_pBones->GetBoneCount()) : std::uint32_t(count);
}

// Fills the records from `first` upwards. When `first` is above 0 the records below it must
// already hold this pose, since later bones are composed with their parents' records.
void ZLNKOBJ::UnpackPose(float* records, int first, const ZSkeletonPrim& skeleton) const {
  const int count = skeleton.BoneCount();
  if (first <= 0) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    linkedbones::SetRecord(records, 0, identity, ZVec3{0.0f, 0.0f, 0.0f});
    first = 1;
  }
  // The smallest of the packed count, the array's capacity and the skeleton's bone count, so a
  // pose packed for fewer bones is never read beyond its end.
  const int packed = std::min(int(std::min<std::size_t>(m_nPackedBones, m_PackedPose.size() / 4)), count);
  for (int bone = first; bone < count; ++bone) {
    const int parent = skeleton.definitions[std::size_t(bone)].parent;
    ZMat3 m;
    ZVec3 p;
    // Packed bones take their rotation from the bytes and their position from the rest transform,
    // since no positions are packed. Bones beyond the packed count take both from the default
    // pose.
    if (bone < packed) {
      const std::int8_t* in = m_PackedPose.data() + 4 * bone;
      ZQuat q{float(in[0]), float(in[1]), float(in[2]), float(in[3])};
      if (in[0] == 0 && in[1] == 0 && in[2] == 0 && in[3] == 0) q = ZQuat{0.0f, 0.0f, 0.0f, 1.0f};
      // Normalizing removes both the scale of 112 and the rounding: bytes 0, 0, 79, 79 become 0,
      // 0, 0.7071, 0.7071.
      ZQuat::Normalize(q);
      ZMat3::FromQuat(m, q);
      p = skeleton.restTransforms[std::size_t(bone)].pos;
    } else {
      const ZBonePose& pose = skeleton.defaultPose[std::size_t(bone)];
      ZMat3::FromQuat(m, pose.rotation);
      p = pose.position;
    }
    linkedbones::PlaceBone(records, bone, parent, m, p);
  }
}

void ZLNKOBJ::PackPose(const float* records, int count) {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  // A record count or packed array that does not fit the current skeleton leaves the stored pose
  // unchanged, without any report to the caller.
  if (!skeleton || count != skeleton->BoneCount() || m_PackedPose.size() != std::size_t(count) * 4) return;
  PackPose(records, skeleton->definitions.data());
}

// On false the records are left as the caller passed them.
bool ZLNKOBJ::UnpackPose(float* records, int count) {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || m_PackedPose.empty() || count != skeleton->BoneCount()) return false;
  UnpackPose(records, 0, *skeleton);
  return true;
}

// --- Bone queries

namespace linkedbones {

// The object's current bone records: the render entry's, else the packed pose, else the
// prim's default pose.
const float* CurrentRecords(ZLNKOBJ& object, const ZSkeletonPrim& skeleton, std::vector<float>& scratch) {
  // The result points either into the render entry or into `scratch`, so the caller must keep
  // `scratch` alive and unchanged while it reads the records.
  if (const float* set = object.GetRenderBoneSet()) return set;
  scratch.assign(std::size_t(skeleton.BoneCount()) * linkedbones::kFloats, 0.0f);
  if (!object.GetPackedPose().empty()) {
    object.UnpackPose(scratch.data(), 0, skeleton);
  } else {
    ZBones::ComposeDefaultPose(skeleton, scratch.data());
  }
  return scratch.data();
}

}  // namespace linkedbones

// `t` goes in as the farthest fraction of `delta` still of interest and comes out as the nearest
// hit. The ray must already be in the space of the bone records, as no object transform is applied
// here. The result is a channel, not a bone index.
int ZLNKOBJ::IntersectRayWithBones(float& t, const ZVec3& start, const ZVec3& delta, const ZVec3& extra) {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || skeleton->BoneCount() <= 1) return 0;
  std::vector<float> scratch;
  const float* records = linkedbones::CurrentRecords(*this, *skeleton, scratch);
  int result = 0;
  for (int bone = 1; bone < skeleton->BoneCount(); ++bone) {
    const ZBoneDefinition& def = skeleton->definitions[std::size_t(bone)];
    // A bone with no box cannot be hit, even when `extra` would have given it a size.
    if (def.boxSize.x == 0.0f && def.boxSize.y == 0.0f && def.boxSize.z == 0.0f) continue;
    const ZMat3 m = linkedbones::RecordMatrix(records, bone);
    // A rotation has rows of length 1, so a zero row marks a record that holds no usable rotation.
    if (m.row2.x == 0.0f && m.row2.y == 0.0f && m.row2.z == 0.0f) continue;
    ZVec3 centre;
    ZMat3::RotateVec(centre, def.boxOffset, m);
    ZVec3::AddTo(centre, linkedbones::RecordPosition(records, bone));
    ZVec3 s;
    // The ray is moved into the bone's frame instead of turning the box, which leaves an
    // axis-aligned test. `delta` is a direction, so it is rotated but not shifted.
    ZVec3::Sub(s, start, centre);
    ZMat3::InvRotateVec(s, s, m);
    ZVec3 d;
    ZMat3::InvRotateVec(d, delta, m);
    ZVec3 hi;
    // boxSize holds half extents: the box runs from -hi to hi around its centre, and `extra`
    // widens it on both sides.
    ZVec3::Add(hi, def.boxSize, extra);
    ZVec3 lo;
    ZVec3::NegateTo(lo, hi);
    float fraction = 0.0f;
    if (IntersectSegmentBox(lo, hi, s, d, &fraction) && fraction < t) {
      t = fraction;
      // A bone without a channel (a face bone) counts as the nearest of its parents that has
      // one: the shot hits the head, it does not pass through.
      int channel = skeleton->ChannelOfBone(bone);
      int up = def.parent;
      // The step limit ends the climb even if the parent links form a loop.
      for (int steps = 0; channel < 0 && up >= 0 && steps < skeleton->BoneCount(); ++steps) {
        channel = skeleton->ChannelOfBone(up);
        up = skeleton->definitions[std::size_t(up)].parent;
      }
      // With no channel anywhere up the chain the result is 0, the same as for a miss; a lowered
      // `t` is then the sign that something was hit.
      result = std::max(0, channel);
    }
  }
  return result;
}

// Returns the lowest hitZone among the overlapping bones, not a bone index or a distance: overlaps
// in zones 7 and 3 give 3. The box comes in world space and is taken into the object's space
// first.
int ZLNKOBJ::FindClosestBone(const ZMat3& rotation, const ZVec3& position, const ZVec3& half) {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton) return 0;
  ZMat3 r = rotation;
  ZVec3 p = position;
  m_pBaseGeom->TransformToLocal(r, p);
  std::vector<float> scratch;
  const float* records = linkedbones::CurrentRecords(*this, *skeleton, scratch);
  int best = 1000;
  for (int bone = 1; bone < skeleton->BoneCount(); ++bone) {
    const ZBoneDefinition& def = skeleton->definitions[std::size_t(bone)];
    if (OrientedBoxesOverlap(r, p, half, linkedbones::RecordMatrix(records, bone), linkedbones::RecordPosition(records, bone), def.boxSize))
      best = std::min(best, int(def.hitZone));
  }
  // 1000 is the starting value and means that nothing overlapped, which is reported as 0.
  return best == 1000 ? 0 : best;
}

// A point inside a bone's box has distance 0; otherwise the distance to the box centre counts, not
// the one to its surface. `point` must be in the space of the records.
int ZLNKOBJ::FindBoneAtPoint(const ZVec3& point) {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || skeleton->BoneCount() <= 1) return 0;
  std::vector<float> scratch;
  const float* records = linkedbones::CurrentRecords(*this, *skeleton, scratch);
  int best = 0;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int bone = 1; bone < skeleton->BoneCount(); ++bone) {
    const ZBoneDefinition& def = skeleton->definitions[std::size_t(bone)];
    const ZMat3 m = linkedbones::RecordMatrix(records, bone);
    ZVec3 local;
    ZVec3::Sub(local, point, linkedbones::RecordPosition(records, bone));
    ZMat3::InvRotateVec(local, local, m);
    // boxOffset is given in the bone's own frame, so it is subtracted after the rotation is
    // undone.
    ZVec3::SubFrom(local, def.boxOffset);
    const bool inside = std::fabs(local.x) < def.boxSize.x && std::fabs(local.y) < def.boxSize.y &&
                        std::fabs(local.z) < def.boxSize.z;
    float distance = 0.0f;
    if (!inside) {
      ZVec3 centre;
      ZMat3::RotateVec(centre, def.boxOffset, m);
      ZVec3::AddTo(centre, linkedbones::RecordPosition(records, bone));
      distance = ZVec3::Distance(point, centre);
    }
    // Equal distances go to the later bone. A point inside the boxes of bones 4 and 9 therefore
    // gives 9.
    if (distance <= bestDistance) {
      best = bone;
      bestDistance = distance;
    }
  }
  return best;
}

// Matches the whole name without regard to case. The search starts at bone 1, so 0 can only mean
// that nothing was found.
int ZLNKOBJ::FindBoneByName(const char* name) const {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || !name) return 0;
  // The length includes the terminator. For "Head" n is 5: four letters are compared and
  // boneName[4] must be 0, so "Head1" does not match. The size test comes first and keeps that
  // index inside the name array.
  const std::size_t n = std::strlen(name) + 1;
  for (int bone = 1; bone < skeleton->BoneCount(); ++bone) {
    const char* boneName = skeleton->definitions[std::size_t(bone)].name;
    if (n <= sizeof(ZBoneDefinition::name) && linkedbones::BeginsNoCase(boneName, name, n - 1) && boneName[n - 1] == 0)
      return bone;
  }
  return 0;
}

// The pointer leads into the skeleton's own definitions, so it must not be kept past a model
// change.
const char* ZLNKOBJ::GetBoneName(int bone) const {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || bone < 0 || bone >= skeleton->BoneCount()) return nullptr;
  return skeleton->definitions[std::size_t(bone)].name;
}

int ZLNKOBJ::GetChannelBone(int channel) const {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  return skeleton ? skeleton->BoneOfChannel(channel) : -1;
}

// The product of three half extents, an eighth of the box's volume: half sizes 1, 2 and 3 give 6,
// while the box measures 48. Use it to compare bones with each other.
float ZLNKOBJ::GetBoneVolume(int bone) const {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || bone < 0 || bone >= skeleton->BoneCount()) return 0.0f;
  const ZVec3& s = skeleton->definitions[std::size_t(bone)].boxSize;
  return s.x * s.y * s.z;
}

// Without a bone object this returns false and leaves both outputs untouched.
bool ZLNKOBJ::GetChannelBoneTransform(int channel, ZMat3& rotation, ZVec3& position) {
  if (!m_pBones) return false;
  return m_pBones->GetChannelBoneTransform(rotation, position, channel, *this);
}

bool ZLNKOBJ::AttachGeomToBone(ZGEOMREF geom, int bone, const ZVec3* offsetPosition, const ZMat3* offsetRotation) {
  return m_pBones && m_pBones->AttachGeom(*this, geom, bone, offsetRotation, offsetPosition);
}

void ZLNKOBJ::DetachGeomFromBone(ZGEOMREF geom, int bone) {
  if (m_pBones) m_pBones->DetachGeom(*this, geom, bone);
}

bool ZLNKOBJ::GetAttachedGeomTransform(std::uint32_t geom, ZMat3& matrix, ZVec3& position) {
  return m_pBones && m_pBones->GetAttachedGeomTransform(matrix, position, geom, *this);
}

// --- Model and outfit changes

void ZLNKOBJ::RemapBonesToPrim(std::uint32_t prim) {
  ZPrimControlBase* prims = linkedbones::PrimControl();
  const ZSkeletonPrim* next = prims && prim ? prims->GetBonePrim(prim) : nullptr;
  // Read before the render prim is switched further down, while GetSkeleton still gives the old
  // skeleton.
  const ZSkeletonPrim* previous = GetSkeleton();
  if (!next || next->BoneCount() < 1) return;
  // Brings the packed bytes up to the pose now being rendered, so that the new skeleton inherits
  // this one rather than an older one. It has to happen before the render entry is destroyed.
  if (m_pRenderEntry && previous && m_PackedPose.size() == std::size_t(previous->BoneCount()) * 4)
    PackPose(m_pRenderEntry->GetBoneRecords(), previous->definitions.data());
  const std::vector<std::int8_t> oldPose = std::move(m_PackedPose);
  std::array<std::uint8_t, ZSkeletonPrim::kStandardIds> oldChannels{};
  // 255 stands for a channel without a bone, so with no previous skeleton nothing is carried over.
  oldChannels.fill(255);
  if (previous) oldChannels = previous->channelTable;

  // The render entry's workspace is sized for the old skeleton.
  DestroyRenderEntry();
  if (m_pBones) {
    m_pBones->SetBoneCountFromPrim(*next);
  } else {
    m_pBones = std::make_unique<ZBones>(next->BoneCount());
  }
  const int count = next->BoneCount();
  // Sized before PackPose, which takes its bone count from this array.
  m_PackedPose.assign(std::size_t(count) * 4, 0);
  std::vector<float> records(std::size_t(count) * Animation::kBoneRecordFloats, 0.0f);
  ZBones::ComposeDefaultPose(*next, records.data());
  // The default pose goes in first; bones that find no partner in the old skeleton keep it.
  PackPose(records.data(), next->definitions.data());
  for (int bone = 1; bone < count; ++bone) {
    const std::uint8_t channel = next->definitions[std::size_t(bone)].channel;
    if (channel >= ZSkeletonPrim::kStandardIds) continue;
    const std::uint8_t old = oldChannels[channel];
    // Skips channels the old skeleton lacks, the root, and bones beyond the old pose's bytes.
    if (old == 255 || old == 0 || std::size_t(old) * 4 + 4 > oldPose.size()) continue;
    // If channel 5 was old bone 12 and is new bone 9, bytes 48 to 51 go to bytes 36 to 39. Only
    // the parent-relative rotation moves across, so bone lengths stay those of the new skeleton.
    std::memcpy(m_PackedPose.data() + 4 * bone, oldPose.data() + 4 * old, 4);
  }
  // The new render entry is made last, when the prim, the bone count and the packed pose all
  // belong to the same skeleton.
  m_pBaseGeom->SetRenderPrim(prim);
  m_pController->m_bSetUp = false;
  CreateRenderEntry();
}

void ZLNKOBJ::ChangeModel(ZGEOM* geom) {
  if (geom) RemapBonesToPrim(geom->GetBaseGeom()->m_RenderPrim);
}

// False means that `outfit` is null or not a group. A group without a matching child still gives
// true and changes nothing.
bool ZLNKOBJ::ChangeOutfit(ZGEOM* outfit) {
  if (!outfit || !outfit->IsKindOf<ZGROUP>()) return false;
  const ZGROUP* group = static_cast<const ZGROUP*>(outfit);
  for (ZBaseGeom* child = group->GetFirstChild(); child; child = child->GetNextSibling()) {
    // The first child whose name begins with these six letters, in either case, supplies the prim;
    // later matches are ignored.
    if (linkedbones::BeginsNoCase(child->GetDisplayName(), "ground", 6)) {
      RemapBonesToPrim(child->m_RenderPrim);
      break;
    }
  }
  return true;
}

}  // namespace vq
