#include "engine/system/modules/ZPrimControlBase.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"

namespace vq {

namespace prim_control_base {

// A chain longer than this is taken as a loop in the prim data and ends the walk.
constexpr int kMaxChain = 1 << 16;

// Normal of triangle (a, b, c): normalised((c - a) x (b - a)); false for a degenerate one.
bool TriangleNormal(const ZVec3& a, const ZVec3& b, const ZVec3& c, ZVec3& n) {
  ZVec3 ca, ba;
  ZVec3::Sub(ca, c, a);
  ZVec3::Sub(ba, b, a);
  ZVec3::Cross(n, ca, ba);
  const float length = ZVec3::Length(n);
  if (!(length > 0.0f)) return false;
  ZVec3::Scale(n, 1.0f / length);
  return true;
}

// Calls `test` (normal, signed distance of the centre, true for a plane) for every plane of a plane set and every
// triangle of a skinned prim's triangle sub-prims along the chain; false as soon as one
// test fails.
template <typename Test>
bool WalkChain(ZPrimControlBase& prims, std::uint32_t first, const ZVec3& centre, Test test) {
  std::uint32_t prim = first;
  for (int steps = 0; prim != 0 && steps < kMaxChain; ++steps) {
    ZPrimHeaderView h;
    if (!prims.DescribePrim(prim, h)) break;
    if (h.type == kPrimTypePlanes || h.type == kPrimTypePlanesAlt) {
      for (int i = 0; i < h.planeCount; ++i) {
        const float* p = h.planes + 4 * i;
        const ZVec3 n{p[0], p[1], p[2]};
        if (!test(n, ZVec3::Dot(n, centre) + p[3], true)) return false;
      }
    } else if (h.type == kPrimTypeSkinned) {
      for (int s = 0; s < h.subPrimCount; ++s) {
        ZPrimHeaderView sub;
        if (!prims.DescribePrim(h.subPrims[s], sub) || sub.type != kPrimTypeTriangles) continue;
        std::unique_ptr<ZPrimTriangleAccess> mesh = prims.CreatePrimAccess(h.subPrims[s]);
        if (!mesh) continue;
        const int count = mesh->GetTriangleCount();
        ZVec3 corners[3 * ZPrimTriangleAccess::kBatch];
        for (int at = 0; at < count; at += ZPrimTriangleAccess::kBatch) {
          const int got = mesh->GetTriangles(at, std::min(ZPrimTriangleAccess::kBatch, count - at), corners);
          for (int t = 0; t < got; ++t) {
            const ZVec3& a = corners[3 * t];
            ZVec3 n;
            if (!TriangleNormal(a, corners[3 * t + 1], corners[3 * t + 2], n)) continue;
            ZVec3 rel;
            ZVec3::Sub(rel, centre, a);
            if (!test(n, ZVec3::Dot(n, rel), false)) return false;
          }
        }
      }
    }
    prim = h.next;
  }
  return true;
}

}  // namespace prim_control_base

using namespace prim_control_base;

const ZSkeletonPrim* ZPrimControlBase::GetBonePrim(std::uint32_t prim) {
  ZPrimHeaderView h;
  if (!DescribePrim(prim, h) || h.type != kPrimTypeSkinned || !(h.flags & kPrimFlagHasBones)) return nullptr;
  // Bone data that cannot be read comes from a damaged scene: the prim has none.
  return ResolveBoneData(prim);
}

bool ZPrimControlBase::HasBoneSubPrim(std::uint32_t prim, int bone) {
  ZPrimHeaderView h;
  if (prim == 0 || !DescribePrim(prim, h) || h.type != kPrimTypeSkinned) return false;
  for (int s = 0; s < h.subPrimCount; ++s) {
    ZPrimHeaderView sub;
    if (DescribePrim(h.subPrims[s], sub) && sub.boneIndex == bone) return true;
  }
  return false;
}

int ZPrimControlBase::GetMaxSubPrimBone(std::uint32_t prim) {
  ZPrimHeaderView h;
  if (prim == 0 || !DescribePrim(prim, h) || h.type != kPrimTypeSkinned) return 0;
  int best = 0;
  for (int s = 0; s < h.subPrimCount; ++s) {
    ZPrimHeaderView sub;
    if (DescribePrim(h.subPrims[s], sub)) best = std::max(best, int(sub.boneIndex));
  }
  return best;
}

bool ZPrimControlBase::IsSphereInside(std::uint32_t first, const ZVec3& centre, float radius) {
  // A plane set holds the sphere when it lies wholly behind every plane; a triangle only
  // refuses a centre more than the radius in front of it.
  return WalkChain(*this, first, centre,
                   [&](const ZVec3&, float s, bool plane) { return plane ? !(s > -radius) : !(s > radius); });
}

bool ZPrimControlBase::IsBoxInside(std::uint32_t first, const ZMat3& rotation, const ZVec3& centre,
                                   const ZVec3& half) {
  const float r = std::min(half.x, std::min(half.y, half.z));
  return WalkChain(*this, first, centre, [&](const ZVec3& n, float s, bool) {
    ZVec3 local;
    ZMat3::InvRotateVec(local, n, rotation);
    const float R = std::fabs(local.x) * half.x + std::fabs(local.y) * half.y + std::fabs(local.z) * half.z;
    return !(s > r || R < s);
  });
}

bool ZPrimControlBase::RayTestTransformed(std::uint32_t prim, const ZVec3& start, const ZVec3& delta, ZVec3& hit,
                                          ZVec3& normal, const ZMatPos& frame) {
  if (!RayTest(prim, start, delta, hit, normal)) return false;
  ZVec3::RotateByMat3(hit, frame.rot);
  ZVec3::AddTo(hit, frame.pos);
  // A normal turns with the frame; its signs carry which side was hit.
  ZVec3::RotateByMat3(normal, frame.rot);
  return true;
}

float ZPrimControlBase::GetLightStrength(std::uint32_t prim, float distance) {
  ZPrimHeaderView h;
  const bool known = DescribePrim(prim, h);
  VQ_ASSERT_MSG(known && h.type == kPrimTypeLight, "light strength asked of a prim that is no light");
  float value;
  if (h.lightKind <= 2)
    value = h.strength * std::clamp((h.reachStart - distance) * h.reachFactor, 0.0f, 1.0f);
  else if (h.lightKind <= 4)
    value = h.strength;
  else
    value = distance;
  return value * float(int(h.colour[0]) + int(h.colour[1]) + int(h.colour[2]));
}

}  // namespace vq
