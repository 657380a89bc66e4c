// The camera pass's dynamic character shadows and texture projections: the shadow list is
// gathered, the strongest 16 light and caster pairs chosen, a shadow map rendered for each
// caster in batches of the device's shadow channels, the receivers drawn into the shadow
// buffer, and the buffer composited over the picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/shadows/ZShadowPairs.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/lighting/ZShadowGatherer.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/d3dx9/D3dx9Math.h"

namespace vq {

namespace camerapass {

namespace {

// The part of the segment a→b, as parameters t0..t1 of a + t (b - a), where every one of the
// `count` linear functions, given at a and at b, stays at or above zero; false when none is.
bool ClipSegment(const float* atA, const float* atB, int count, float& t0, float& t1) {
  t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < count; ++i) {
    const float fa = atA[i], fb = atB[i];
    if (fa < 0.0f && fb < 0.0f) return false;
    if (fa < 0.0f) t0 = std::max(t0, fa / (fa - fb));
    else if (fb < 0.0f) t1 = std::min(t1, fa / (fa - fb));
  }
  return t0 <= t1;
}

ZVec3 Lerp(const ZVec3& a, const ZVec3& b, float t) {
  return ZVec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A linear function of world points, f(p) = value + slope . (p - base), for a common base.
struct Linear {
  double value;
  double slope[3];
};

// `f` about `base`, from its value there and a unit step along each axis.
template <class F>
Linear LinearAbout(const ZVec3& base, F&& f) {
  Linear out{};
  out.value = f(base);
  const ZVec3 steps[3] = {{base.x + 1.0f, base.y, base.z}, {base.x, base.y + 1.0f, base.z},
                          {base.x, base.y, base.z + 1.0f}};
  const double deltas[3] = {double(steps[0].x) - base.x, double(steps[1].y) - base.y, double(steps[2].z) - base.z};
  for (int k = 0; k < 3; ++k) out.slope[k] = (double(f(steps[k])) - out.value) / deltas[k];
  return out;
}

// The point `base` + d where three linear functions are all zero; false when their planes do
// not meet in one point.
bool MeetingPoint(const Linear& f, const Linear& g, const Linear& h, const ZVec3& base, ZVec3& out) {
  const double* a = f.slope;
  const double* b = g.slope;
  const double* c = h.slope;
  // Cramer's rule on a d = -value, rows a, b, c.
  const double bxc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
  const double det = a[0] * bxc[0] + a[1] * bxc[1] + a[2] * bxc[2];
  const double scale = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                       std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) *
                       std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (!(std::fabs(det) > 1e-9 * scale)) return false;
  const double cxa[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
  const double axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = -(f.value * bxc[k] + g.value * cxa[k] + h.value * axb[k]) / det;
  out = ZVec3{float(base.x + d[0]), float(base.y + d[1]), float(base.z + d[2])};
  return std::isfinite(out.x + out.y + out.z);
}

// Whether every value and slope is finite.
bool AllFinite(const std::vector<Linear>& faces) {
  for (const Linear& f : faces)
    if (!std::isfinite(f.value + f.slope[0] + f.slope[1] + f.slope[2])) return false;
  return true;
}

// Each point where three of `faces` meet and which lies inside all of them (at or above zero,
// give or take rounding), added to `points`.
void CornersInside(const std::vector<Linear>& faces, const ZVec3& base, std::vector<ZVec3>& points) {
  const std::size_t n = faces.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        ZVec3 p;
        if (!MeetingPoint(faces[i], faces[j], faces[k], base, p)) continue;
        const double d[3] = {double(p.x) - base.x, double(p.y) - base.y, double(p.z) - base.z};
        const double reach = 1.0 + std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
        bool inside = true;
        for (std::size_t m = 0; m < n && inside; ++m) {
          const Linear& f = faces[m];
          const double at = f.value + f.slope[0] * d[0] + f.slope[1] * d[1] + f.slope[2] * d[2];
          const double steep = std::fabs(f.slope[0]) + std::fabs(f.slope[1]) + std::fabs(f.slope[2]);
          inside = at >= -1e-4 * reach * steep;
        }
        if (inside) points.push_back(p);
      }
}

}  // namespace

bool ShadowFootprint(const ZMatPos& shadowView, const float slopes[4], float nearDepth, const ZReceiverBox& box,
                     const d3d9::Matrix& cameraViewProjection, const ZPassViewport& viewport, ZPassViewport& out) {
  if (!std::isfinite(slopes[0] + slopes[1] + slopes[2] + slopes[3] + nearDepth) || !(slopes[1] > slopes[0]) ||
      !(slopes[3] > slopes[2]))
    return false;
  const float nearest = std::max(nearDepth, 0.0f);
  // World points into the map's view and into the box's unit cube.
  const auto toMap = [&](const ZVec3& world) {
    ZVec3 local;
    ZMat3::RotateVec(local, world, shadowView.rot);
    ZVec3::AddTo(local, shadowView.pos);
    return local;
  };
  const auto toBox = [&](const ZVec3& world, float out3[3]) {
    ZVec3 local{world.x - box.position.x, world.y - box.position.y, world.z - box.position.z}, inBox;
    ZMat3::InvRotateVec(inBox, local, box.rotation);
    out3[0] = (inBox.x - box.centre.x) / box.halfSize.x;
    out3[1] = (inBox.y - box.centre.y) / box.halfSize.y;
    out3[2] = (inBox.z - box.centre.z) / box.halfSize.z;
  };
  // The pyramid's sides and its near face, each a function at or above zero inside.
  const auto sides = [&](const ZVec3& m, float f[5]) {
    f[0] = m.x - slopes[0] * m.z, f[1] = slopes[1] * m.z - m.x;
    f[2] = m.y - slopes[2] * m.z, f[3] = slopes[3] * m.z - m.y;
    f[4] = m.z - nearest;
  };
  ZVec3 corners[8], inMap[8];
  float deepest = 0.0f;
  for (int c = 0; c < 8; ++c) {
    const ZVec3 inObject{box.centre.x + ((c & 1) ? box.halfSize.x : -box.halfSize.x),
                         box.centre.y + ((c & 2) ? box.halfSize.y : -box.halfSize.y),
                         box.centre.z + ((c & 4) ? box.halfSize.z : -box.halfSize.z)};
    ZMat3::RotateVec(corners[c], inObject, box.rotation);
    ZVec3::AddTo(corners[c], box.position);
    inMap[c] = toMap(corners[c]);
    deepest = std::max(deepest, inMap[c].z);
  }
  // Where the camera's near plane cuts the box, the meeting is cut there too (nothing nearer
  // is drawn), and also to the sides of the camera's view so that what the near plane leaves
  // maps to the picture's edges: the corners of box, pyramid and view together, each where
  // three of their faces meet inside all the others.
  const auto clipOf = [&](const ZVec3& world) {
    return d3dx9::Vec4Transform(d3dx9::Vec4{world.x, world.y, world.z, 1.0f}, cameraViewProjection);
  };
  bool cut = false;
  for (const ZVec3& corner : corners) cut = cut || !(clipOf(corner).z >= 0.0f);
  std::vector<ZVec3> points;
  if (cut) {
    const ZVec3 base = Lerp(corners[0], corners[7], 0.5f);
    std::vector<Linear> faces;
    for (int i = 0; i < 6; ++i)
      faces.push_back(LinearAbout(base, [&](const ZVec3& p) {
        ZVec3 local{p.x - box.position.x, p.y - box.position.y, p.z - box.position.z}, inBox;
        ZMat3::InvRotateVec(inBox, local, box.rotation);
        const float offset[3] = {inBox.x - box.centre.x, inBox.y - box.centre.y, inBox.z - box.centre.z};
        const float half[3] = {box.halfSize.x, box.halfSize.y, box.halfSize.z};
        return (i & 1) ? half[i >> 1] - offset[i >> 1] : half[i >> 1] + offset[i >> 1];
      }));
    for (int i = 0; i < 5; ++i)
      faces.push_back(LinearAbout(base, [&](const ZVec3& p) {
        float f[5];
        sides(toMap(p), f);
        return f[i];
      }));
    for (int i = 0; i < 5; ++i)
      faces.push_back(LinearAbout(base, [&](const ZVec3& p) {
        const d3dx9::Vec4 c = clipOf(p);
        const float f[5] = {c.z, c.w + c.x, c.w - c.x, c.w + c.y, c.w - c.y};
        return f[i];
      }));
    if (!AllFinite(faces)) return false;
    CornersInside(faces, base, points);
  } else {
    // Where the two meet is bounded by the box's edges clipped to the pyramid and the pyramid's
    // edges clipped to the box (a corner of the meeting lies on an edge of one of them). The
    // pyramid's edges run from its near face past the box's deepest corner.
    for (int c = 0; c < 8; ++c)
      for (int bit = 1; bit < 8; bit <<= 1) {
        if (c & bit) continue;
        float fa[5], fb[5], t0, t1;
        sides(inMap[c], fa);
        sides(inMap[c | bit], fb);
        if (!ClipSegment(fa, fb, 5, t0, t1)) continue;
        points.push_back(Lerp(corners[c], corners[c | bit], t0));
        points.push_back(Lerp(corners[c], corners[c | bit], t1));
      }
    d3d9::Matrix packed, toWorld;
    ZRenderWintelD3D::PackTransform(packed, shadowView.rot, shadowView.pos);
    if (!d3dx9::MatrixInverse(&toWorld, nullptr, packed)) return false;
    const auto mapToWorld = [&](float x, float y, float z) {
      const d3dx9::Vec4 w = d3dx9::Vec4Transform(d3dx9::Vec4{x, y, z, 1.0f}, toWorld);
      return ZVec3{w.x, w.y, w.z};
    };
    const float far = std::max(deepest, nearest) * 1.01f + 1.0f;
    // Corners 0-3 of the near face, 4-7 of the far one.
    ZVec3 rim[8];
    for (int k = 0; k < 4; ++k) {
      rim[k] = mapToWorld(slopes[k & 1] * nearest, slopes[2 + (k >> 1)] * nearest, nearest);
      rim[4 + k] = mapToWorld(slopes[k & 1] * far, slopes[2 + (k >> 1)] * far, far);
    }
    const int kEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 5}, {5, 7}, {7, 6}, {6, 4},
                               {0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (const auto& edge : kEdges) {
      const ZVec3& a = rim[edge[0]];
      const ZVec3& b = rim[edge[1]];
      float ua[3], ub[3], fa[6], fb[6], t0, t1;
      toBox(a, ua);
      toBox(b, ub);
      for (int k = 0; k < 3; ++k) fa[2 * k] = 1.0f + ua[k], fa[2 * k + 1] = 1.0f - ua[k];
      for (int k = 0; k < 3; ++k) fb[2 * k] = 1.0f + ub[k], fb[2 * k + 1] = 1.0f - ub[k];
      if (!ClipSegment(fa, fb, 6, t0, t1)) continue;
      points.push_back(Lerp(a, b, t0));
      points.push_back(Lerp(a, b, t1));
    }
  }
  constexpr float kNearestW = 1e-3f;
  float lo[2] = {HUGE_VALF, HUGE_VALF}, hi[2] = {-HUGE_VALF, -HUGE_VALF};
  for (const ZVec3& p : points) {
    const d3dx9::Vec4 clip = d3dx9::Vec4Transform(d3dx9::Vec4{p.x, p.y, p.z, 1.0f}, cameraViewProjection);
    if (!(clip.w > kNearestW)) return false;
    // Clip space to pixels: x right, y up the screen, rows down.
    const float x = float(viewport.x) + (clip.x / clip.w * 0.5f + 0.5f) * float(viewport.width);
    const float y = float(viewport.y) + (0.5f - clip.y / clip.w * 0.5f) * float(viewport.height);
    lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
    lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
  }
  if (points.empty()) {
    out = ZPassViewport{viewport.x, viewport.y, 0, 0};
    return true;
  }
  if (!std::isfinite(lo[0] + hi[0] + lo[1] + hi[1])) return false;
  const auto clampTo = [](float v, std::uint32_t from, std::uint32_t size) {
    return std::uint32_t(std::clamp(v, float(from), float(from + size)));
  };
  const std::uint32_t left = clampTo(std::floor(lo[0]) - 1.0f, viewport.x, viewport.width);
  const std::uint32_t right = clampTo(std::ceil(hi[0]) + 1.0f, viewport.x, viewport.width);
  const std::uint32_t top = clampTo(std::floor(lo[1]) - 1.0f, viewport.y, viewport.height);
  const std::uint32_t bottom = clampTo(std::ceil(hi[1]) + 1.0f, viewport.y, viewport.height);
  out = ZPassViewport{left, top, right - left, bottom - top};
  return true;
}

}  // namespace camerapass

namespace dynamic_shadows {

namespace pl = primdata::light;

constexpr std::uint32_t kFlagNoGathering = 1u << 27;
constexpr int kMaxDependents = 31;
constexpr int kMaxProjectors = 4;
constexpr std::uint32_t kProjectorAdditive = 1u << 29;
constexpr float kUnboundedDistance = 5000.0f;
constexpr float kMinNear = 5.0f;
constexpr float kViewBack = 25.0f;
constexpr float kShadowMapSize = 512.0f;
constexpr int kLayerShadowMap = 2, kLayerShadowDrop = 3, kLayerShadowAdd = 4, kLayerLighting = 5;
constexpr int kLayerTextureProjection = 12, kLayerShadowSub = 17;
constexpr std::uint8_t kShadowMapViewLayers = 25;
// Prim light flags that hand a light to the per-pixel light pass.
constexpr std::uint32_t kLightPerPixel = 1u << 1;
constexpr std::uint32_t kLightNoDropShadow = 1u << 2;

const std::uint8_t* LightPrim(const ZBaseGeom* light) {
  const std::uint8_t* prim = light && light->m_RenderPrim ? ResolvePrimRef(light->m_RenderPrim) : nullptr;
  return prim && LoadLE16(prim + primdata::kType) == primdata::kTypeLight ? prim : nullptr;
}

bool IsUnbounded(std::uint8_t kind) { return kind == pl::kKindUnbounded || kind == pl::kKindUnboundedRanged; }

// The entries a caster draws with: its own and those of its dependents (at most 31 of them).
int CasterEntries(ZRenderDrawD3D& draw, ZRenderEntry* entry, ZRenderEntry** out) {
  int count = 0;
  out[count++] = entry;
  ZEntryDependents dependents;
  entry->AddDependents(dependents);
  for (int i = 0; i < dependents.m_nCount && count <= kMaxDependents; ++i)
    if (ZRenderEntry* dependent = draw.GetEntryOf(dependents.m_Pairs[i].m_pRecord)) out[count++] = dependent;
  return count;
}

// The world to light-space transform of a rotation and position (rows forward, up, right).
ZMatPos ViewOf(const ZMat3& rotation, const ZVec3& position) {
  ZMatPos view;
  ZMat3::Transpose(view.rot, rotation);
  ZVec3 local;
  ZMat3::InvRotateVec(local, position, rotation);
  view.pos = ZVec3{-local.x, -local.y, -local.z};
  return view;
}

// A rotation whose forward axis is `forward` (unit), up as near the world's up as it can be.
ZMat3 RotationAlong(const ZVec3& forward) {
  ZVec3 up{0.0f, 1.0f, 0.0f};
  if (std::fabs(ZVec3::Dot(up, forward)) > 0.99f) up = ZVec3{0.0f, 0.0f, 1.0f};
  ZMat3 m;
  m.row0 = forward;
  ZVec3::Cross(m.row2, up, forward);
  ZVec3::Normalize(m.row2);
  ZVec3::Cross(m.row1, forward, m.row2);
  return m;
}

// The level-of-detail distance of a caster: its distance from the camera scaled to the
// reference field of view (the pass's scale is 0.01 there).
float LodDistance(const ZBaseGeom& caster, const ZVec3& camera, float lodScale) {
  ZMat3 rotation;
  ZVec3 origin, centre;
  caster.GetWorldTransform(rotation, origin);
  ZMat3::RotateVec(centre, caster.m_vCenter, rotation);
  ZVec3::AddTo(centre, origin);
  return ZVec3::Distance(centre, camera) * lodScale * 100.0f;
}

}  // namespace dynamic_shadows

namespace dynamic_shadows {

// The smallest rectangle holding both; an empty one holds nothing.
camerapass::ZPassViewport Union(const camerapass::ZPassViewport& a, const camerapass::ZPassViewport& b) {
  if (a.width == 0 || a.height == 0) return b;
  if (b.width == 0 || b.height == 0) return a;
  const std::uint32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const std::uint32_t right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return camerapass::ZPassViewport{left, top, right - left, bottom - top};
}

// The union of the pixels the receivers were confined to, or all of them.
struct DarkenedRect {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  bool all = false;
  void Add(const camerapass::ZPassViewport& r) {
    const camerapass::ZPassViewport u = Union(camerapass::ZPassViewport{left, top, right - left, bottom - top}, r);
    left = u.x, top = u.y, right = u.x + u.width, bottom = u.y + u.height;
  }
};

// What one chosen record draws with: the light's and the shadow map's views and projections.
struct ShadowView {
  ZSetLightPayload light{};
  ZSetShadowMatrixPayload shadow{};
  float slopes[4] = {};  // the map's edges, x/z then y/z
  float nearDepth = 0.0f;  // nearer than this no receiver is darkened
};

}  // namespace dynamic_shadows

bool ZRenderEntryCameraD3D::CasterExtent(const ZBaseGeom& caster, const ZMatPos& view, float slopes[4]) {
  constexpr float kUnmeasured = 1e38f;
  slopes[0] = slopes[1] = slopes[2] = slopes[3] = kUnmeasured;
  ZGEOM* geom = caster.GetGeom();
  auto* object = geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom) : nullptr;
  ZVec3 centre, half;
  if (!object || !object->GetBonesBounds(centre, half)) return false;
  // The box is in the object's space: its corners go to the world before the light's view.
  ZMat3 rotation;
  ZVec3 origin;
  caster.GetWorldTransform(rotation, origin);
  float lo[2] = {kUnmeasured, kUnmeasured}, hi[2] = {-kUnmeasured, -kUnmeasured};
  for (int corner = 0; corner < 8; ++corner) {
    const ZVec3 inObject{centre.x + ((corner & 1) ? half.x : -half.x), centre.y + ((corner & 2) ? half.y : -half.y),
                         centre.z + ((corner & 4) ? half.z : -half.z)};
    ZVec3 world, local;
    ZMat3::RotateVec(world, inObject, rotation);
    ZVec3::AddTo(world, origin);
    ZMat3::RotateVec(local, world, view.rot);
    ZVec3::AddTo(local, view.pos);
    // A corner at or behind the light cannot be framed by a projection from it.
    if (!(local.z > 0.0f)) return false;
    const float sx = local.x / local.z, sy = local.y / local.z;
    lo[0] = std::min(lo[0], sx), hi[0] = std::max(hi[0], sx);
    lo[1] = std::min(lo[1], sy), hi[1] = std::max(hi[1], sy);
  }
  if (!std::isfinite(lo[0] + hi[0] + lo[1] + hi[1]) || !(hi[0] > lo[0]) || !(hi[1] > lo[1])) return false;
  slopes[0] = lo[0], slopes[1] = hi[0], slopes[2] = lo[1], slopes[3] = hi[1];
  return true;
}

void ZRenderEntryCameraD3D::RenderDynamicShadows(ZRenderCommandList& list, IView* view, const ZRenderEntryLists& lists,
                                                 int& projectorCount) {
  using namespace dynamic_shadows;
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  auto* camera = geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
  auto* render = view ? dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer()) : nullptr;
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  ZLightListLink* ranges = FindLightListLink();
  const int shadowDetail = g_pSys ? g_pSys->m_iShadowDetail : 2;
  if (!camera || !draw || !shared || !ranges || shared->ShadowMapCount() <= 0 || shadowDetail == 0 ||
      std::strcmp(m_pRecord->GetDisplayName(), "ZWindowsCamera") == 0)
    return;

  // 2. The shadow list: the lights' groups, then the characters' environment groups.
  ZShadowSlot shadowList[shadowlist::kPassSlots];
  ZShadowGatherer gatherer(*draw, shadowDetail);
  gatherer.BeginList(shadowList, shadowlist::kPassSlots);
  if (!(camera->m_lCameraFlags & kFlagNoGathering)) {
    const ZRenderEntryLists::List& lights = lists.GetList(1);
    for (std::uint32_t i = 0; i < lights.m_nCount; ++i) {
      ZBaseGeom* light = lights.m_pEntries[i]->GetBaseGeom();
      ZGEOM* lightGeom = light ? light->GetGeom() : nullptr;
      const std::uint8_t* prim = LightPrim(light);
      if (!lightGeom || lightGeom->IsKindOf<ZENVIRONMENT>()) continue;
      const std::uint32_t flags = prim ? LoadLE16(prim + pl::kLightFlags) : 0u;
      if ((flags & kLightNoDropShadow) || ((flags & kLightPerPixel) && shared->m_lShaderQuality >= 2)) continue;
      gatherer.GatherLightShadows(*ranges, light);
    }
    gatherer.GatherEnvironmentShadows(lists.GetList(0));
  }
  gatherer.EndList();

  ZLodRequest sortData;
  sortData.m_fScale = m_fLodScale;
  sortData.m_vViewPosition = m_Transform.pos;
  const auto drawEntries = [&](ZRenderEntry* const* entries, int count, int layer, std::uint8_t viewLayers) {
    return count > 0 ? draw->WriteEntryDrawList(list, view, entries, count, sortData, layer, viewLayers,
                                                blendmask::kAll)
                     : 0;
  };

  // 3. The shadow meshes that add their shadows now.
  const ZRenderEntryLists::List& meshes = lists.GetList(4);
  ZRenderEntry* chosen[ZRenderEntryLists::kMaxEntries];
  int chosenCount = 0;
  for (std::uint32_t i = 0; i < meshes.m_nCount; ++i)
    if (!(meshes.m_pEntries[i]->GetState() & entrystate::kLatePass)) chosen[chosenCount++] = meshes.m_pEntries[i];
  drawEntries(chosen, chosenCount, kLayerShadowAdd, viewlayer::kMain);

  // 4. The pairs, strongest first.
  const ZRenderEntryLists::List& skinned = lists.GetList(0);
  const auto inSkinned = [&](const ZBaseGeom* record) {
    for (std::uint32_t i = 0; i < skinned.m_nCount; ++i)
      if (skinned.m_pEntries[i]->GetBaseGeom() == record) return true;
    return false;
  };
  ZShadowPairs& pairs = m_ShadowPairs;
  pairs.Clear();
  ZShadowListReader reader(shadowList);
  for (int g = 0, groups = reader.GetGroupCount(); g < groups; ++g) {
    const ZShadowGroup group = reader.ReadGroup();
    for (int s = 0; s < group.subjectCount; ++s) {
      const ZShadowSubject subject = reader.ReadSubject();
      const ZShadowSlot* receivers = reader.ReadReceivers(subject.receiverCount);
      if (!subject.caster || !inSkinned(subject.caster)) continue;
      ZGEOM* casterGeom = subject.caster->GetGeom();
      pairs.Offer(subject.caster, group.source, receivers, subject.receiverCount,
                  LodDistance(*subject.caster, m_Transform.pos, m_fLodScale),
                  casterGeom && casterGeom->IsKindOf<ZPlayer>(), IsDotFadeOn());
    }
  }

  // 5. The shadow buffer starts clear.
  d3d9::Surface* buffer = render->GetPostFilterSurface(true);
  list.ColorFill(buffer, 0);
  // What the receivers can darken is found in the camera's pixels.
  const float fractions[4] = {camera->m_fViewX, camera->m_fViewY, camera->m_fViewW, camera->m_fViewH};
  const camerapass::ZPassViewport viewport = camerapass::CameraViewport(view->GetViewport(), fractions);
  d3d9::Matrix cameraViewProjection;
  {
    const ZMatPos cameraView = camerapass::ViewTransform(m_Transform);
    d3d9::Matrix toView;
    ZRenderWintelD3D::PackTransform(toView, cameraView.rot, cameraView.pos);
    d3dx9::MatrixMultiply(&cameraViewProjection, toView, m_Projection);
  }
  DarkenedRect darkened;
  ZBaseGeom* receiverRecords[ZRenderEntryLists::kMaxEntries];

  // 6-8. Batches from the weakest record up, one shadow channel a record.
  const int batchSize = std::min(4, shared->ShadowMapCount());
  ZRenderEntry* entries[kMaxDependents + 1];
  for (int last = pairs.GetCount() - 1; last >= 0; last -= batchSize) {
    struct Drawn {
      const ZShadowRecord* record;
      ShadowView views;
      ZRenderEntry* entry;
      int channel;
    } drawn[4];
    int drawnCount = 0;
    for (int channel = 0; channel < batchSize && last - channel >= 0; ++channel) {
      const ZShadowRecord& record = pairs.Get(last - channel);
      ZRenderEntry* entry = draw->GetEntryOf(record.caster);
      const std::uint8_t* prim = LightPrim(record.light);
      // A caster whose entry went, or a light without entry or prim, draws no shadow.
      if (!entry || !prim || !draw->GetEntryOf(record.light)) continue;
      ShadowView views;
      if (!BuildShadowView(record, prim, views.light, views.shadow, views.slopes, views.nearDepth)) continue;
      views.shadow.channel = std::uint32_t(channel);
      list.SetLight(views.light, false, this);
      list.SetShadowMatrix(views.shadow, this);
      list.BeginShadowMap(record.light->m_RenderPrim, true, this);
      drawEntries(entries, CasterEntries(*draw, entry, entries), kLayerShadowMap, kShadowMapViewLayers);
      drawn[drawnCount++] = Drawn{&record, views, entry, channel};
    }
    if (drawnCount == 0) continue;
    list.Begin(ZRenderOp::UseShadowMap, this);

    // 7. The casters receive their own shadow.
    if (!g_bNoSelfShadows) {
      for (int i = 0; i < drawnCount; ++i) {
        const ZShadowRecord& record = *drawn[i].record;
        if (record.lodDistance > shadowpairs::kSelfShadowDistance) continue;
        // An object that hangs on another caster is drawn with that caster.
        const ZBaseGeom* owner = record.caster->GetDynamicOwner();
        if (owner && owner != record.caster && pairs.HoldsCaster(owner)) continue;
        const std::uint32_t lightKey = record.light->GetRef(), casterKey = record.caster->GetRef();
        if (draw->HasLightReceiverPair(lightKey, casterKey)) continue;
        draw->AddLightReceiverPair(lightKey, casterKey);
        // A light of no intensity adds nothing where it reaches, shadowed or not: its pass would
        // run every pixel of the caster and change none. (The pair still stands: it keeps the
        // light out of the caster's vertex lighting.)
        if (LoadLEFloat(LightPrim(record.light) + pl::kIntensity) == 0.0f) continue;
        list.SetLight(drawn[i].views.light, false, this);
        list.SetShadowMatrix(drawn[i].views.shadow, this);
        drawEntries(&drawn[i].entry, 1, kLayerLighting, viewlayer::kMain);
      }
    }
    list.Begin(ZRenderOp::EndLight, this);

    // 8. The receivers darken the shadow buffer.
    for (int i = 0; i < drawnCount; ++i) {
      const ZShadowRecord& record = *drawn[i].record;
      const bool far = record.lodDistance > shadowpairs::kBlurDistance;
      if (shared->m_bDropShadowBlur && !g_bNoShadowBlur)
        list.BlurShadowChannel(shared->Textures().shadowMaps[drawn[i].channel], far);
      list.SetLight(drawn[i].views.light, false, this);
      list.SetShadowMatrix(drawn[i].views.shadow, this);
      ZSetShadowColourPayload colour{};
      colour.receiver = drawn[i].views.shadow.view;
      const std::uint32_t rgb = LoadLE32(LightPrim(record.light) + pl::kParameter) & 0x00FFFFFFu;
      const float fade = std::min(record.strength * shadowpairs::kFadeScale, 255.0f);
      colour.colour = rgb | (std::uint32_t(fade > 0.0f ? fade : 0.0f) << 24);
      list.SetShadowColour(colour, this);
      list.Begin(ZRenderOp::BeginShadowReceivers, this);
      int receiverCount = 0;
      for (int r = 0; r < record.receiverCount && receiverCount < ZRenderEntryLists::kMaxEntries; ++r)
        if (ZRenderEntry* receiver = draw->GetEntryOf(record.receivers[r].record)) {
          receiverRecords[receiverCount] = record.receivers[r].record;
          chosen[receiverCount++] = receiver;
        }
      // The receivers darken nothing outside the shadow's pyramid and their own boxes: they
      // draw only there.
      camerapass::ZPassViewport footprint{viewport.x, viewport.y, 0, 0};
      bool confined = receiverCount > 0;
      for (int r = 0; r < receiverCount && confined; ++r) {
        const ZBaseGeom& receiver = *receiverRecords[r];
        camerapass::ZReceiverBox box;
        receiver.GetWorldTransform(box.rotation, box.position);
        box.centre = receiver.m_vCenter;
        box.halfSize = receiver.m_vSize;
        camerapass::ZPassViewport part;
        confined = camerapass::ShadowFootprint(drawn[i].views.shadow.view, drawn[i].views.slopes,
                                               drawn[i].views.nearDepth, box,
                                               cameraViewProjection, viewport, part);
        if (confined) footprint = Union(footprint, part);
      }
      if (confined) {
        list.SetScissor(float(footprint.x), float(footprint.x + footprint.width),
                        float(footprint.y + footprint.height), float(footprint.y), true);
        darkened.Add(footprint);
      } else if (receiverCount > 0) {
        darkened.all = true;
      }
      drawEntries(chosen, receiverCount, kLayerShadowDrop, viewlayer::kMain);
      if (confined) list.SetScissor(0.0f, 0.0f, 0.0f, 0.0f, false);
      list.Begin(ZRenderOp::EndShadowReceivers, this);
    }
  }

  // 9. The shadow meshes that take light away, the projections, and the composite.
  list.Begin(ZRenderOp::BeginShadowReceivers, this);
  chosenCount = 0;
  for (std::uint32_t i = 0; i < meshes.m_nCount; ++i)
    if (meshes.m_pEntries[i]->GetState() & entrystate::kLatePass) chosen[chosenCount++] = meshes.m_pEntries[i];
  int drawnAll = drawEntries(chosen, chosenCount, kLayerShadowSub, viewlayer::kMain);
  int projectors = 0;
  for (std::uint32_t i = 0; i < skinned.m_nCount; ++i)
    projectors = std::max(projectors, std::min(skinned.m_pEntries[i]->GetProjectorCount(), kMaxProjectors));
  projectorCount = projectors;
  drawnAll += RenderTextureProjections(list, projectors, skinned, view, m_Transform.pos, m_fLodScale, false,
                                       kLayerTextureProjection);
  list.Begin(ZRenderOp::EndShadowReceivers, this);
  // The composite leaves the picture as it is where the buffer holds nothing: it covers what
  // the receivers darkened, or the whole view once shadow meshes or projections drew.
  const ZViewRect rect = view->GetViewport();
  if (drawnAll > 0 || darkened.all) {
    list.ApplyShadowBuffer(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
  } else {
    list.ApplyShadowBuffer(darkened.left, darkened.top, darkened.right - darkened.left, darkened.bottom - darkened.top);
  }
}

bool ZRenderEntryCameraD3D::BuildShadowView(const ZShadowRecord& record, const std::uint8_t* prim,
                                            ZSetLightPayload& light, ZSetShadowMatrixPayload& shadow,
                                            float slopes[4], float& nearDepth) {
  using namespace dynamic_shadows;
  const ZBaseGeom& caster = *record.caster;
  // The focus: the pelvis when the skeleton answers, else the middle of the caster's box.
  ZMat3 casterRotation;
  ZVec3 casterOrigin, focus;
  caster.GetWorldTransform(casterRotation, casterOrigin);
  ZGEOM* geom = caster.GetGeom();
  ZMat3 boneRotation;
  ZVec3 bonePosition;
  auto* ik = geom && geom->IsKindOf<ZIKLNKOBJ>() ? static_cast<ZIKLNKOBJ*>(geom) : nullptr;
  const ZVec3& local = ik && ik->GetBoneTransform(ik->GetPelvisBone(), boneRotation, bonePosition)
                           ? bonePosition
                           : caster.m_vCenter;
  ZMat3::RotateVec(focus, local, casterRotation);
  ZVec3::AddTo(focus, casterOrigin);

  ZMat3 lightRotation;
  ZVec3 lightPosition, direction;
  record.light->GetWorldTransform(lightRotation, lightPosition);
  const bool unbounded = IsUnbounded(prim[pl::kKind]);
  if (unbounded) {
    ZVec3::AddScaled(lightPosition, focus, lightRotation.row0, -kUnboundedDistance);
    direction = lightRotation.row0;
  } else {
    ZVec3::Sub(direction, focus, lightPosition);
  }
  const float distance = ZVec3::Distance(focus, lightPosition);
  if (!(ZVec3::Normalize(direction) > 0.0f) || !std::isfinite(distance)) return false;
  const ZMat3 rotation = RotationAlong(direction);
  // The shadow map's view stands 25 units behind the light; its depths are measured from there.
  ZVec3 shadowPosition;
  ZVec3::AddScaled(shadowPosition, lightPosition, direction, -kViewBack);
  const ZMatPos shadowView = ViewOf(rotation, shadowPosition);
  // A caster whose extent cannot be measured would get a degenerate projection: no shadow.
  if (!CasterExtent(caster, shadowView, slopes)) return false;
  const float radius = caster.m_fRadius;
  const float nearDistance = std::max(distance + kViewBack - radius, kMinNear);
  const float farDistance = distance + kViewBack + radius;

  light = ZSetLightPayload{};
  light.enable = 1;
  light.prim = record.light->m_RenderPrim;
  light.first[0] = lightRotation.row0.x, light.first[1] = lightRotation.row0.y, light.first[2] = lightRotation.row0.z;
  light.second[0] = nearDistance, light.second[1] = farDistance, light.second[2] = 0.0f;
  light.light = ViewOf(rotation, lightPosition);
  ZRenderDrawD3D::BuildLightProjection(light.projection, prim, unbounded ? kUnboundedDistance : farDistance);
  shadow = ZSetShadowMatrixPayload{};
  shadow.view = shadowView;
  ZRenderWintelD3D::BuildShiftedProjection(shadow.projection, slopes[0] * nearDistance, slopes[1] * nearDistance,
                                           slopes[2] * nearDistance, slopes[3] * nearDistance, nearDistance,
                                           farDistance, 0.0f, 0.0f, kShadowMapSize, kShadowMapSize);
  // A receiver is darkened where the map's depth (f (z - n) / ((f - n) z)) reaches the caster's
  // less a thousandth; the map holds nothing below 0, so nothing nearer than the depth where it
  // is -1/1000 is darkened. Twice that margin, against rounding.
  nearDepth = nearDistance * farDistance / (farDistance + 0.002f * (farDistance - nearDistance));
  return true;
}

int ZRenderEntryCameraD3D::RenderTextureProjections(ZRenderCommandList& list, int passCount,
                                                     const ZRenderEntryLists::List& entries, IView* view,
                                                     const ZVec3& cameraPosition, float lodScale, bool additive,
                                                     int layer) {
  using namespace dynamic_shadows;
  auto* render = view ? dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer()) : nullptr;
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (!draw) return 0;
  const ZRenderDraw::StaticShadowFinder findShadows = draw->GetStaticShadowFinder();
  ZLodRequest sortData;
  sortData.m_fScale = lodScale;
  sortData.m_vViewPosition = cameraPosition;
  // Projected entries with their dependents past this many are left out of the projection.
  constexpr int kCapacity = ZRenderEntryLists::kMaxEntries * 4;
  ZRenderEntry* projected[kCapacity];
  ZRenderEntry* dependents[kMaxDependents + 1];
  int written = 0;
  for (int k = 0; k < std::min(passCount, kMaxProjectors); ++k) {
    int count = 0;
    for (std::uint32_t i = 0; i < entries.m_nCount; ++i) {
      ZRenderEntry* entry = entries.m_pEntries[i];
      if (std::min(entry->GetProjectorCount(), kMaxProjectors) <= k) continue;
      // The projector's texture word carries its flags.
      ZStaticShadowProjector projector;
      if (!ReadLinkProjector(findShadows(entry->GetBaseGeom()), *entry, k, projector)) continue;
      if (((projector.textureWord & kProjectorAdditive) != 0) != additive) continue;
      const int n = CasterEntries(*draw, entry, dependents);
      for (int j = 0; j < n && count < kCapacity; ++j) projected[count++] = dependents[j];
    }
    list.SetProjectorIndex(std::uint32_t(k));
    // A pass that projects onto no entry has nothing to draw.
    if (count > 0)
      written +=
          draw->WriteEntryDrawList(list, view, projected, count, sortData, layer, viewlayer::kMain, blendmask::kAll);
  }
  return written;
}

}  // namespace vq
