// Plane sets, item tests and the portal tests of the walk.
#include "engine/drawing/visibility/ZViewPlanes.h"

#include <xmmintrin.h>

#include <cmath>

namespace vq {

int PackPlaneSets(ZPlaneSet4* out, const ZPlane* planes, int count) {
  const int sets = (count + 3) / 4;
  for (int s = 0; s < sets; ++s) {
    ZPlaneSet4& set = out[s];
    for (int lane = 0; lane < 4; ++lane) {
      const int i = s * 4 + lane;
      const bool used = i < count;
      set.x[lane] = used ? planes[i].normal.x : 0.0f;
      set.y[lane] = used ? planes[i].normal.y : 0.0f;
      set.z[lane] = used ? planes[i].normal.z : 0.0f;
      set.d[lane] = used ? planes[i].d : 0.0f;
    }
  }
  return sets;
}

void PackFrustumSet(ZPlaneSet4& out, const ZPortalFrustum& frustum, const ZVec3& eye) {
  for (int lane = 0; lane < 4; ++lane) {
    const ZVec3& n = frustum.normals[lane];
    out.x[lane] = n.x;
    out.y[lane] = n.y;
    out.z[lane] = n.z;
    out.d[lane] = -ZVec3::Dot(n, eye);
  }
}

namespace {

// The item broadcast into lanes: the sphere first; the box's axes only once the sphere has
// passed every clip set, since most items are rejected by their spheres.
struct SphereLanes {
  __m128 cx, cy, cz, r;
};
struct BoxLanes {
  __m128 xx, xy, xz, yx, yy, yz, zx, zy, zz;  // the axes scaled by the half extents
};

inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

inline SphereLanes BroadcastSphere(const ZVisibleItem& item) {
  return {_mm_set1_ps(item.m_vCenter.x), _mm_set1_ps(item.m_vCenter.y), _mm_set1_ps(item.m_vCenter.z),
          _mm_set1_ps(item.m_fRadius)};
}

inline BoxLanes BroadcastBox(const ZVisibleItem& item) {
  const ZMat3& m = item.m_mRotation;
  const ZVec3& e = item.m_vHalf;
  // Local x, y and z are the rows right, up and forward.
  return {_mm_set1_ps(m.row2.x * e.x), _mm_set1_ps(m.row2.y * e.x), _mm_set1_ps(m.row2.z * e.x),
          _mm_set1_ps(m.row1.x * e.y), _mm_set1_ps(m.row1.y * e.y), _mm_set1_ps(m.row1.z * e.y),
          _mm_set1_ps(m.row0.x * e.z), _mm_set1_ps(m.row0.y * e.z), _mm_set1_ps(m.row0.z * e.z)};
}

inline __m128 Distance(const SphereLanes& l, const ZPlaneSet4& s, __m128& nx, __m128& ny, __m128& nz) {
  nx = _mm_load_ps(s.x);
  ny = _mm_load_ps(s.y);
  nz = _mm_load_ps(s.z);
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, l.cx), _mm_mul_ps(ny, l.cy)),
                    _mm_add_ps(_mm_mul_ps(nz, l.cz), _mm_load_ps(s.d)));
}

// True when the sphere passes every lane of the set.
inline bool SpherePasses(const SphereLanes& l, const ZPlaneSet4& s) {
  __m128 nx, ny, nz;
  const __m128 dist = Distance(l, s, nx, ny, nz);
  return _mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(l.r, dist), _mm_setzero_ps())) == 0;
}

// True when the oriented box passes every lane of the set.
inline bool BoxPasses(const SphereLanes& l, const BoxLanes& b, const ZPlaneSet4& s) {
  __m128 nx, ny, nz;
  const __m128 dist = Distance(l, s, nx, ny, nz);
  const __m128 px = Abs(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, b.xx), _mm_mul_ps(ny, b.xy)), _mm_mul_ps(nz, b.xz)));
  const __m128 py = Abs(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, b.yx), _mm_mul_ps(ny, b.yy)), _mm_mul_ps(nz, b.yz)));
  const __m128 pz = Abs(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, b.zx), _mm_mul_ps(ny, b.zy)), _mm_mul_ps(nz, b.zz)));
  const __m128 reach = _mm_add_ps(_mm_add_ps(px, py), pz);
  return _mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(reach, dist), _mm_setzero_ps())) == 0;
}

inline bool ItemVisible(const ZVisibleItem& item, const ZPlaneSet4* clipSets, int clipSetCount,
                        const ZPlaneSet4* frustumSets, int frustumSetCount) {
  const SphereLanes l = BroadcastSphere(item);
  for (int s = 0; s < clipSetCount; ++s) {
    if (!SpherePasses(l, clipSets[s])) return false;
  }
  const BoxLanes b = BroadcastBox(item);
  for (int s = 0; s < clipSetCount; ++s) {
    if (!BoxPasses(l, b, clipSets[s])) return false;
  }
  if (frustumSetCount == 0) return true;
  for (int s = 0; s < frustumSetCount; ++s) {
    if (SpherePasses(l, frustumSets[s]) && BoxPasses(l, b, frustumSets[s])) return true;
  }
  return false;
}

// A plane set held in registers across a run of items.
struct SetLanes {
  __m128 x, y, z, d;
};

inline SetLanes LoadSet(const ZPlaneSet4& s) {
  return {_mm_load_ps(s.x), _mm_load_ps(s.y), _mm_load_ps(s.z), _mm_load_ps(s.d)};
}

// r - (n · c + d) per lane, the same operations in the same order as Distance and
// SpherePasses, so the answer is the same bit for bit.
inline __m128 SphereMargin(const SphereLanes& l, const SetLanes& s) {
  const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.x, l.cx), _mm_mul_ps(s.y, l.cy)),
                                 _mm_add_ps(_mm_mul_ps(s.z, l.cz), s.d));
  return _mm_sub_ps(l.r, dist);
}

// Items against `kSets` clip sets and no frustum: the sets stay in registers, and the sphere
// tests of all sets are taken together with one branch (most items fall to their spheres, and
// one well-predicted branch costs less than one per set).
template <int kSets>
int CullWithClipSets(const ZVisibleItem* items, int count, const ZPlaneSet4* clipSets, const ZVisibleItem** out,
                     int capacity, bool& full) {
  SetLanes sets[kSets];
  for (int s = 0; s < kSets; ++s) sets[s] = LoadSet(clipSets[s]);
  const __m128 zero = _mm_setzero_ps();
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const ZVisibleItem& item = items[i];
    const SphereLanes l = BroadcastSphere(item);
    __m128 rejected = _mm_cmplt_ps(SphereMargin(l, sets[0]), zero);
    for (int s = 1; s < kSets; ++s) rejected = _mm_or_ps(rejected, _mm_cmplt_ps(SphereMargin(l, sets[s]), zero));
    if (_mm_movemask_ps(rejected) != 0) continue;
    const BoxLanes b = BroadcastBox(item);
    bool visible = true;
    for (int s = 0; s < kSets && visible; ++s) visible = BoxPasses(l, b, clipSets[s]);
    if (!visible) continue;
    if (written == capacity) {
      full = true;
      return written;
    }
    out[written++] = &item;
  }
  return written;
}

}  // namespace

bool TestItemVisible(const ZVisibleItem& item, const ZPlaneSet4* clipSets, int clipSetCount,
                     const ZPlaneSet4* frustumSets, int frustumSetCount) {
  return ItemVisible(item, clipSets, clipSetCount, frustumSets, frustumSetCount);
}

int CullItems(const ZVisibleItem* items, int count, const ZPlaneSet4* clipSets, int clipSetCount,
              const ZPlaneSet4* frustumSets, int frustumSetCount, const ZVisibleItem** out, int capacity,
              bool& full) {
  // A camera's planes make one or two sets; a portal's frustums take the general path.
  if (frustumSetCount == 0 && clipSetCount == 1) return CullWithClipSets<1>(items, count, clipSets, out, capacity, full);
  if (frustumSetCount == 0 && clipSetCount == 2) return CullWithClipSets<2>(items, count, clipSets, out, capacity, full);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    if (!ItemVisible(items[i], clipSets, clipSetCount, frustumSets, frustumSetCount)) continue;
    if (written == capacity) {
      full = true;
      return written;
    }
    out[written++] = &items[i];
  }
  return written;
}

bool PortalVisible(const ZMat3& rotation, const ZVec3& position, const ZVec3 corners[4], const ZVec3& eye,
                   const ZPlane* eyePlanes, int planeCount, ZVec3 eyeCorners[4]) {
  ZVec3 e1, e2, local, n;
  ZVec3::Sub(e1, corners[1], corners[0]);
  ZVec3::Sub(e2, corners[2], corners[0]);
  ZVec3::Cross(local, e1, e2);
  ZMat3::RotateVec(n, local, rotation);
  for (int k = 0; k < 4; ++k) {
    ZMat3::RotateVec(eyeCorners[k], corners[k], rotation);
    ZVec3::AddTo(eyeCorners[k], position);
    ZVec3::SubFrom(eyeCorners[k], eye);
  }
  if (!(-ZVec3::Dot(n, eyeCorners[0]) > 0.0f)) return false;
  for (int p = 0; p < planeCount; ++p) {
    const ZPlane& plane = eyePlanes[p];
    int outside = 0;
    for (int k = 0; k < 4; ++k) outside += ZVec3::Dot(plane.normal, eyeCorners[k]) + plane.d >= 0.0f ? 1 : 0;
    if (outside == 4) return false;
  }
  return true;
}

static ZVec3 EdgeNormal(const ZVec3& a, const ZVec3& b) {
  ZVec3 n;
  ZVec3::Cross(n, a, b);
  ZVec3::Normalize(n);
  return n;
}

void MakePortalFrustum(const ZVec3 corners[4], ZPortalFrustum& out) {
  for (int i = 0; i < 4; ++i) out.normals[i] = EdgeNormal(corners[i], corners[(i + 1) & 3]);
  out.next = nullptr;
}

bool ClipPortalFrustum(const ZPortalFrustum& frustum, const ZVec3 corners[4], ZPortalFrustum& out) {
  std::uint32_t outside[4] = {0, 0, 0, 0};  // per corner, bit k: outside plane k
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) {
      if (ZVec3::Dot(corners[i], frustum.normals[k]) > 0.0f) outside[i] |= 1u << k;
    }
  }
  if (outside[0] & outside[1] & outside[2] & outside[3]) return false;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t both = outside[i] & outside[(i + 1) & 3];
    if (both) {
      int k = 3;
      while (!(both & (1u << k))) --k;
      out.normals[i] = frustum.normals[k];
    } else {
      out.normals[i] = EdgeNormal(corners[i], corners[(i + 1) & 3]);
    }
  }
  out.next = nullptr;
  return true;
}

}  // namespace vq
