#include "engine/geomsextend/animation/bones/ZBones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

namespace bones {

constexpr int kRecordFloats = 12;
constexpr int kPositionFloat = 9;

ZMat3 RecordMatrix(const float* records, int bone) {
  ZMat3 m;
  std::memcpy(&m, records + kRecordFloats * bone, sizeof m);
  return m;
}

ZVec3 RecordPosition(const float* records, int bone) {
  const float* p = records + kRecordFloats * bone + kPositionFloat;
  return {p[0], p[1], p[2]};
}

void SetRecordMatrix(float* records, int bone, const ZMat3& m) {
  std::memcpy(records + kRecordFloats * bone, &m, sizeof m);
}

// Bone rotation x local vector + bone position.
ZVec3 BonePoint(const float* records, int bone, const ZVec3& local) {
  ZVec3 out;
  ZMat3::RotateVec(out, local, RecordMatrix(records, bone));
  ZVec3::AddTo(out, RecordPosition(records, bone));
  return out;
}

ZVec3 Normalized(ZVec3 v) {
  ZVec3::Normalize(v);
  return v;
}

ZVec3 Cross(const ZVec3& a, const ZVec3& b) {
  ZVec3 out;
  ZVec3::Cross(out, a, b);
  return out;
}

ZVec3 Negated(ZVec3 v) {
  ZVec3::Negate(v);
  return v;
}

}  // namespace bones

using namespace bones;

std::uint8_t ZBones::s_Constructions = 0;

ZBones::ZBones(int boneCount) {
  VQ_ASSERT_MSG(boneCount != 0, "a skeleton of no bones");
  m_nBones = static_cast<std::uint16_t>(boneCount);
  m_Serial = ++s_Constructions;
  for (Attachment& a : m_Attachments) {
    ZMat3::SetIdentity(a.offsetRotation);
    a.offsetPosition = {0.0f, 0.0f, 0.0f};
  }
}

ZBones::~ZBones() { ReleaseRagdoll(); }

void ZBones::SetBoneCountFromPrim(const ZSkeletonPrim& prim) {
  m_nBones = static_cast<std::uint16_t>(prim.BoneCount());
  VQ_ASSERT_MSG(m_nBones != 0, "a skeleton of no bones");
}

bool ZBones::SetBoneHidden(unsigned bone, bool hidden) {
  const std::uint32_t bit = 1u << (bone % 32);
  const std::uint32_t before = m_HiddenBones;
  m_HiddenBones = hidden ? (m_HiddenBones | bit) : (m_HiddenBones & ~bit);
  return m_HiddenBones != before;
}

void ZBones::ComposeBoneTransform(const float* records, const ZMat3* orientations, int bone, ZMat3& matrix,
                                  ZVec3& position) {
  position = RecordPosition(records, bone);
  matrix = RecordMatrix(records, bone);
  if (orientations) ZMat3::RotateRowsByMat3(matrix, orientations[bone]);
}

void ZBones::ComposeDefaultPose(const ZSkeletonPrim& prim, float* records) {
  for (int bone = 0; bone < prim.BoneCount(); ++bone) {
    const ZBonePose& pose = prim.defaultPose[std::size_t(bone)];
    ZMat3 m;
    ZMat3::FromQuat(m, pose.rotation);
    ZVec3 p = pose.position;
    const int parent = prim.parents[std::size_t(bone)];
    if (bone > 0 && parent < bone) {
      const ZMat3 pm = RecordMatrix(records, parent);
      ZMat3::RotateRowsByMat3(m, pm);
      ZMat3::RotateVec(p, p, pm);
      ZVec3::AddTo(p, RecordPosition(records, parent));
    }
    float* r = records + kRecordFloats * bone;
    std::memset(r, 0, sizeof(float) * kRecordFloats);
    SetRecordMatrix(records, bone, m);
    std::memcpy(r + kPositionFloat, &p, sizeof p);
  }
}

bool ZBones::GetBoneTransform(ZMat3& matrix, ZVec3& position, unsigned bone, IBonesObject& object,
                              const float* boneSet) const {
  if (bone >= m_nBones) return false;
  const ZSkeletonPrim* prim = object.GetSkeleton();
  const ZMat3* orientations =
      prim && int(bone) < prim->BoneCount() ? prim->orientations.data() : nullptr;
  const float* set = boneSet ? boneSet : object.GetRenderBoneSet();
  if (set) {
    ComposeBoneTransform(set, orientations, int(bone), matrix, position);
    return true;
  }
  std::vector<float> local(std::size_t(kRecordFloats) * m_nBones, 0.0f);
  if (m_bPassive && object.UnpackPose(local.data(), m_nBones)) {
    ComposeBoneTransform(local.data(), orientations, int(bone), matrix, position);
    return true;
  }
  if (!prim || int(bone) >= prim->BoneCount()) return false;
  local.resize(std::size_t(kRecordFloats) * std::size_t(prim->BoneCount()));
  ComposeDefaultPose(*prim, local.data());
  ComposeBoneTransform(local.data(), orientations, int(bone), matrix, position);
  return true;
}

bool ZBones::GetChannelBoneTransform(ZMat3& matrix, ZVec3& position, int standardId, IBonesObject& object,
                                     const float* boneSet) const {
  const ZSkeletonPrim* prim = object.GetSkeleton();
  const int bone = prim ? prim->ChannelBone(standardId) : -1;
  if (bone >= 0 && GetBoneTransform(matrix, position, unsigned(bone), object, boneSet)) return true;
  ZMat3::SetIdentity(matrix);
  position = {0.0f, 0.0f, 0.0f};
  return false;
}

bool ZBones::AttachGeom(IBonesObject& object, std::uint32_t geom, int bone, const ZMat3* offsetRotation,
                        const ZVec3* offsetPosition) {
  if (m_nAttached >= std::uint32_t(kMaxAttachments)) return false;
  for (std::uint32_t i = 0; i < m_nAttached; ++i)
    if (m_Attachments[i].geom == geom) return false;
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
    if (m_Attachments[i].geom != geom || m_Attachments[i].bone != bone) continue;
    m_Attachments[i] = m_Attachments[--m_nAttached];
    object.OnGeomAttached(geom, false);
    return;
  }
}

int ZBones::GetAttachedGeomBone(std::uint32_t geom) const {
  for (std::uint32_t i = 0; i < m_nAttached; ++i)
    if (m_Attachments[i].geom == geom) return m_Attachments[i].bone;
  return 0;
}

int ZBones::CollectAttachedGeoms(std::uint32_t out[kMaxAttachments], const IBonesObject& object) {
  std::uint32_t i = 0;
  while (i < m_nAttached) {
    if (!object.IsGeomAlive(m_Attachments[i].geom)) {
      m_Attachments[i] = m_Attachments[--m_nAttached];
      continue;
    }
    out[i] = m_Attachments[i].geom;
    ++i;
  }
  return int(m_nAttached);
}

bool ZBones::GetAttachedGeomTransform(ZMat3& matrix, ZVec3& position, std::uint32_t geom,
                                      IBonesObject& object) const {
  for (std::uint32_t i = 0; i < m_nAttached; ++i) {
    const Attachment& a = m_Attachments[i];
    if (a.geom != geom) continue;
    ZMat3 bone;
    ZVec3 at;
    if (!GetChannelBoneTransform(bone, at, a.bone, object)) return false;
    matrix = a.offsetRotation;
    ZMat3::RotateRowsByMat3(matrix, bone);
    ZMat3::RotateVec(position, a.offsetPosition, bone);
    ZVec3::AddTo(position, at);
    return true;
  }
  return false;
}

void ZBones::UpdateBounds(const float* records, const ZSkeletonPrim& prim) {
  const int n = std::min(int(m_nBones), prim.BoneCount());
  if (n == 0) return;
  ZVec3 lo{0.0f, 0.0f, 0.0f}, hi{0.0f, 0.0f, 0.0f};
  for (int bone = 0; bone < n; ++bone) {
    const ZBoneDefinition& d = prim.definitions[std::size_t(bone)];
    const ZVec3 centre = BonePoint(records, bone, d.boxOffset);
    ZVec3 extent;
    ZMat3::RotateExtents(extent, RecordMatrix(records, bone), d.boxSize);
    ZVec3 boxLo, boxHi;
    ZVec3::Sub(boxLo, centre, extent);
    ZVec3::Add(boxHi, centre, extent);
    if (bone == 0) {
      lo = boxLo;
      hi = boxHi;
    } else {
      ZVec3::Min(lo, boxLo);
      ZVec3::Max(hi, boxHi);
    }
  }
  ZVec3::Lerp(m_BoundsCentre, lo, hi, 0.5f);
  ZVec3::Sub(m_BoundsHalf, hi, m_BoundsCentre);
}

bool ZBones::ContainsPoint(const ZVec3& point, const float* records, const ZSkeletonPrim& prim) const {
  ZVec3 rel;
  ZVec3::Sub(rel, point, m_BoundsCentre);
  ZVec3::Abs(rel);
  if (rel.x > m_BoundsHalf.x || rel.y > m_BoundsHalf.y || rel.z > m_BoundsHalf.z) return false;
  const int n = std::min(int(m_nBones), prim.BoneCount());
  for (int bone = 0; bone < n; ++bone) {
    const ZBoneDefinition& d = prim.definitions[std::size_t(bone)];
    if (ZVec3::IsZero(d.boxSize)) continue;
    ZVec3 local;
    ZVec3::Sub(local, point, RecordPosition(records, bone));
    ZMat3::InvRotateVec(local, local, RecordMatrix(records, bone));
    ZVec3::SubFrom(local, d.boxOffset);
    ZVec3::Abs(local);
    if (local.x < d.boxSize.x + kContainMargin && local.y < d.boxSize.y + kContainMargin &&
        local.z < d.boxSize.z + kContainMargin)
      return true;
  }
  return false;
}

bool ZBones::NeedsAnimation() const { return !m_pLinkage && !IsRagdollActive() && !m_bPassive; }

void ZBones::FinishPose(float* records, const ZSkeletonPrim& prim) {
  const int n = std::min(int(m_nBones), prim.BoneCount());
  if (m_fGlobalScale != 1.0f) {
    for (int bone = 1; bone < n; ++bone)
      for (int f = 0; f < 9; ++f) records[kRecordFloats * bone + f] *= m_fGlobalScale;
  }
  if (!NeedsAnimation()) {
    if (IsRagdollActive()) m_pRagdoll->WritePose(records, n);
    else if (m_pLinkage && m_pLinkage->IsEntryActive()) m_pLinkage->UpdateBones(records, n);
  }
  ApplyConstraints(records, prim);
}

void ZBones::ApplyConstraints(float* records, const ZSkeletonPrim& prim) const {
  const int n = std::min(int(m_nBones), prim.BoneCount());
  for (const ZBoneConstraint& c : prim.constraints) {
    bool inside = c.bone < n && c.aimBone < n;
    for (int s = 0; s < c.sourceCount; ++s) inside = inside && c.sources[s] < n;
    if (inside) ApplyConstraint(records, c);
  }
}

ZVec3 ZBones::PerpendicularAxis(const ZVec3& v, const ZVec3& x) {
  ZVec3 reference = v;
  ZVec3 c = Cross(x, reference);
  if (ZVec3::LengthSq(c) < 1.4901161e-8f) {
    // The axis of x's smallest component (by value) cannot lie along x.
    reference = {0.0f, 0.0f, 0.0f};
    if (x.x <= x.y && x.x <= x.z) reference.x = 1.0f;
    else if (x.y <= x.z) reference.y = 1.0f;
    else reference.z = 1.0f;
    c = Cross(x, reference);
  }
  return Normalized(Cross(c, x));
}

void ZBones::ApplyConstraint(float* records, const ZBoneConstraint& k) {
  const ZVec3 r = RecordPosition(records, k.bone);
  ZVec3 p{0.0f, 0.0f, 0.0f};
  float weights = 0.0f;
  for (int s = 0; s < k.sourceCount; ++s) {
    ZVec3::AddScaledTo(p, BonePoint(records, k.sources[s], k.offsets[s]), k.weights[s]);
    weights += k.weights[s];
  }
  if (!(weights > 0.0f)) return;
  ZVec3::Scale(p, 1.0f / weights);
  ZVec3 d;
  ZVec3::Sub(d, p, r);
  if (ZVec3::IsZero(d)) return;  // no direction to turn to
  d = Normalized(d);
  if (k.flipFirst) ZVec3::Negate(d);

  const ZMat3 aim = RecordMatrix(records, k.aimBone);
  ZVec3 reference;
  bool flip;
  if (k.useOffset) {
    ZMat3::RotateVec(reference, k.aimOffset, aim);
    flip = false;
  } else {
    ZVec3 a = BonePoint(records, k.aimBone, k.aimOffset);
    ZVec3::SubFrom(a, r);
    reference = ZVec3::IsZero(a) ? ZVec3{1.0f, 0.0f, 0.0f} : Normalized(a);
    flip = k.flipSecond;
  }
  // For a second row of 0 the flip rule differs: always with the offset, else when the flip
  // byte is clear.
  const bool flipRow0 = k.useOffset || !k.flipSecond;
  auto perpendicular = [&](const ZVec3& x, bool negate) {
    ZVec3 v = PerpendicularAxis(reference, x);
    return negate ? Negated(v) : v;
  };
  ZVec3 r0, r1, r2;
  switch (k.firstRow * 10 + k.secondRow) {
    case 6:  // 0, 6
      r0 = d;
      r2 = perpendicular(r0, flip);
      r0 = Negated(r0);
      r1 = Normalized(Cross(r0, r2));
      break;
    case 3:  // 0, 3
      r0 = d;
      r1 = perpendicular(r0, flip);
      r2 = Negated(Normalized(Cross(r1, r0)));
      r0 = Negated(r0);
      break;
    case 36:
      r1 = d;
      r2 = perpendicular(r1, flip);
      r0 = Normalized(Cross(r2, r1));
      break;
    case 30:
      r1 = d;
      r0 = perpendicular(r1, flipRow0);
      r2 = Normalized(Cross(r1, r0));
      break;
    case 63:
      r2 = d;
      r1 = perpendicular(r2, flip);
      r0 = Normalized(Cross(r2, r1));
      break;
    case 60:
      r2 = d;
      r0 = perpendicular(r2, flipRow0);
      r1 = Normalized(Cross(r0, r2));
      break;
    default:
      VQ_ASSERT_MSG(false, "bone constraint with unknown row selectors");
      return;
  }
  ZMat3 m;
  m.row0 = r1;
  m.row1 = Negated(r0);
  m.row2 = r2;
  SetRecordMatrix(records, k.bone, m);
}

bool ZBones::IsRagdollActive() const { return m_pRagdoll && m_pRagdoll->IsInUse(); }

int ZBones::CountFreeRagdolls(int configuredCount) const {
  IRagdollPool* pool = GetRagdollPool();
  if (!pool) return 0;
  const int slots = std::min({12, configuredCount, pool->SlotCount()});
  int free = 0;
  for (int i = 0; i < slots; ++i) free += pool->IsSlotFree(i) ? 1 : 0;
  return free;
}

bool ZBones::CreateRagdoll(IBonesObject& object, bool dragged) {
  IRagdollPool* pool = GetRagdollPool();
  if (m_pRagdoll || !pool) return false;
  m_pRagdoll = pool->Create(dragged);
  if (!m_pRagdoll) return false;
  m_pRagdoll->Bind(object.GetRenderBoneSet(), m_nBones);
  m_bPassive = false;
  return true;
}

bool ZBones::SetRagdoll(IBonesObject& object, bool on, int mode, bool dragged) {
  if (!on) {
    if (IsRagdollActive() || m_bPassive) {
      object.OnRagdollStopped();
      if (object.GetRenderBoneSet()) object.TakeBonesBack();
    }
    ReleaseRagdoll();
    m_bPassive = false;
    return true;
  }
  if (m_nBones > kMaxPassiveBones) return false;
  const float stiffness = dragged ? 0.15f : 0.01f;
  if (m_pRagdoll) {
    m_pRagdoll->SetMode(mode);
    m_pRagdoll->SetStiffness(stiffness);
    if (!m_pRagdoll->IsInUse()) m_pRagdoll->StartFromBones();
    return true;
  }
  if (!CreateRagdoll(object, dragged)) return false;
  m_pRagdoll->StartFromBones();
  object.OnRagdollStarted();
  m_pRagdoll->SetMode(mode);
  m_bPassive = false;
  m_pRagdoll->SetStiffness(stiffness);
  return true;
}

void ZBones::MakePassive(IBonesObject& object) {
  std::vector<float> local(std::size_t(kRecordFloats) * m_nBones, 0.0f);
  if (const float* set = object.GetRenderBoneSet()) std::memcpy(local.data(), set, local.size() * sizeof(float));
  if (m_pRagdoll) m_pRagdoll->WritePose(local.data(), m_nBones);
  object.PackPose(local.data(), m_nBones);
  ReleaseRagdoll();
  m_bPassive = true;
  object.OnBonesPassive();
}

bool ZBones::UpdateRagdoll(IBonesObject& object, int frame, std::int32_t ticks, ZMat3& rootMatrix,
                           ZVec3& rootPosition) {
  if (frame == m_LastUpdateFrame) return false;
  const float dt = float(ticks - m_LastRagdollTime) / 1024.0f;
  m_LastUpdateFrame = frame;
  m_LastRagdollTime = ticks;
  if (IsRagdollActive() || (m_pLinkage && m_pLinkage->IsEntryActive())) m_bPassive = false;
  if (m_bPassive) return false;
  ZMat3::SetIdentity(rootMatrix);
  rootPosition = {0.0f, 0.0f, 0.0f};
  if (m_pLinkage) {
    if (m_pLinkage->Step(dt)) {
      if (const float* set = object.GetRenderBoneSet()) object.PackPose(set, m_nBones);
      object.OnBonesPassive();
      m_bPassive = true;
    }
    return true;
  }
  if (IsRagdollActive()) {
    if (m_pRagdoll->Step(dt)) {
      MakePassive(object);
      return false;
    }
    return true;
  }
  return false;
}

void ZBones::ReleaseRagdoll() {
  if (!m_pRagdoll) return;
  if (IRagdollPool* pool = GetRagdollPool()) pool->Release(m_pRagdoll);
  m_pRagdoll = nullptr;
}

}  // namespace vq
