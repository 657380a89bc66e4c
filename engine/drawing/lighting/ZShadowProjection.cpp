// Plane masks, frustum volumes, box clipping and the warped shadow-projection fit.
#include "engine/drawing/lighting/ZShadowProjection.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/drawing/lighting/ZLightRecord.h"

namespace vq {

namespace shadow_projection {

// Faces of a box by corner index (bit 0 x, bit 1 y, bit 2 depth), each a loop of four corners.
constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 0, 2, 6}, {5, 4, 6, 7}, {4, 5, 1, 0}, {5, 7, 3, 1}, {6, 2, 3, 7}};
// Points closer than this (squared) to a listed point are the same point.
constexpr float kSamePointSq = 0.1f * 0.1f;
// A clipped face has at most its four corners plus one vertex per plane.
constexpr int kMaxFaceVertices = 4 + kShadowMaxPlanes;
// The smallest sine of the angle between view and light direction the warp is computed for.
constexpr float kMinSinGamma = 0.0001f;

float Side(const ZPlane& p, const ZVec3& v) { return ZVec3::Dot(p.normal, v) + p.d; }

ZVec3 Transform(const ZMat4& m, const ZVec3& p) {
  ZVec4 out;
  ZMat4::TransformVec4(out, m, ZVec4{p.x, p.y, p.z, 1.0f});
  if (out.w != 0.0f && out.w != 1.0f) return ZVec3{out.x / out.w, out.y / out.w, out.z / out.w};
  return ZVec3{out.x, out.y, out.z};
}

ZVec3 Column(const ZMat4& m, int c) { return ZVec3{m.m[c], m.m[4 + c], m.m[8 + c]}; }

ZMat4 Identity() {
  ZMat4 m = {};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

void AddPoint(ZVec3* list, int& n, const ZVec3& p) {
  if (n >= kShadowMaxPoints) return;
  for (int i = 0; i < n; ++i) {
    ZVec3 d;
    ZVec3::Sub(d, list[i], p);
    if (ZVec3::LengthSq(d) < kSamePointSq) return;
  }
  list[n++] = p;
}

// The part of the polygon behind the plane (Sutherland-Hodgman); the new count.
int ClipPolygon(const ZVec3* in, int n, const ZPlane& plane, ZVec3* out) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ZVec3& a = in[i];
    const ZVec3& b = in[(i + 1) % n];
    const float da = Side(plane, a), db = Side(plane, b);
    if (da <= 0.0f) out[m++] = a;
    if ((da > 0.0f) != (db > 0.0f)) {
      const float t = std::clamp(da / (da - db), 0.0f, 1.0f);
      ZVec3 p;
      ZVec3::Sub(p, b, a);
      ZVec3::AddScaled(p, a, p, t);
      out[m++] = p;
    }
  }
  return m;
}

// A matrix with the given rows (x, y, z of the first three; last row (0, 0, 0, 1)) and
// translation.
ZMat4 FromRows(const ZVec3& x, const ZVec3& y, const ZVec3& z, const ZVec3& t) {
  ZMat4 m = Identity();
  const ZVec3* rows[3] = {&x, &y, &z};
  const float tr[3] = {t.x, t.y, t.z};
  for (int r = 0; r < 3; ++r) {
    m.m[4 * r] = rows[r]->x, m.m[4 * r + 1] = rows[r]->y, m.m[4 * r + 2] = rows[r]->z, m.m[4 * r + 3] = tr[r];
  }
  return m;
}

}  // namespace shadow_projection

std::uint32_t PlaneSideMask(const ZPlane* planes, const ZVec3& point, int count) {
  VQ_ASSERT(count >= 0 && count <= kShadowMaxPlanes);
  std::uint32_t mask = 0;
  for (int i = 0; i < count; ++i)
    if (shadow_projection::Side(planes[i], point) > 0.0f) mask |= 1u << i;
  return mask;
}

void TransformPointsBounds(const ZMat4& matrix, const ZVec3* points, int count, ZVec3& min, ZVec3& max,
                           ZVec3* out) {
  VQ_ASSERT(count > 0);
  for (int i = 0; i < count; ++i) {
    const ZVec3 p = shadow_projection::Transform(matrix, points[i]);
    if (out) out[i] = p;
    if (i == 0) {
      min = max = p;
      continue;
    }
    min = ZVec3{std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = ZVec3{std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
}

void BuildFrustumVolume(ZPlane planes[6], const ZMat4& projection, const ZMat4& view, const ZMat4& cornerMatrix,
                        ZVec3 corners[8]) {
  static constexpr float kClipPlanes[6][4] = {{0, 0, -1, 0},  {0, 0, 1, -1}, {-1, 0, 0, -1},
                                              {1, 0, 0, -1},  {0, -1, 0, -1}, {0, 1, 0, -1}};
  ZMat4 m;
  ZMat4::Mul(m, projection, view);
  for (int k = 0; k < 6; ++k) {
    float a[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = 0.0f;
      for (int i = 0; i < 4; ++i) a[j] += kClipPlanes[k][i] * m.m[4 * i + j];
    }
    const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float s = len > 0.0f ? 1.0f / len : 1.0f;
    planes[k] = ZPlane{{a[0] * s, a[1] * s, a[2] * s}, a[3] * s};
  }
  ZMat4 inverse;
  ZMat4::Inverse(inverse, projection);
  for (int i = 0; i < 8; ++i) {
    const ZVec3 clip{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f};
    corners[i] = shadow_projection::Transform(cornerMatrix, shadow_projection::Transform(inverse, clip));
  }
}

int ClipBoxToPlanes(ZVec3* list, const ZVec3 corners[8], const ZPlane* planes, int count, int existing) {
  using namespace shadow_projection;
  VQ_ASSERT(count >= 0 && count <= kShadowMaxPlanes);
  std::uint32_t masks[8];
  std::uint32_t common = ~0u;
  for (int i = 0; i < 8; ++i) {
    masks[i] = PlaneSideMask(planes, corners[i], count);
    common &= masks[i];
  }
  if (common != 0) return existing;
  int n = existing;
  for (int i = 0; i < 8; ++i)
    if (masks[i] == 0) AddPoint(list, n, corners[i]);
  for (const auto& face : kFaces) {
    const std::uint32_t a = masks[face[0]], b = masks[face[1]], c = masks[face[2]], d = masks[face[3]];
    if ((a | b | c | d) == 0 || (a & b & c & d) != 0) continue;
    ZVec3 poly[2][kMaxFaceVertices];
    int m = 4;
    for (int k = 0; k < 4; ++k) poly[0][k] = corners[face[k]];
    int cur = 0;
    for (int p = 0; p < count && m > 0; ++p) {
      if (((a | b | c | d) & (1u << p)) == 0) continue;  // no corner in front: nothing to cut
      m = ClipPolygon(poly[cur], m, planes[p], poly[1 - cur]);
      cur = 1 - cur;
    }
    for (int k = 0; k < m; ++k) AddPoint(list, n, poly[cur][k]);
  }
  return n;
}

void BuildBoxVolume(const ZVec3& lo, const ZVec3& hi, ZPlane planes[6], ZVec3 corners[8]) {
  planes[0] = {{-1, 0, 0}, lo.x};
  planes[1] = {{1, 0, 0}, -hi.x};
  planes[2] = {{0, -1, 0}, lo.y};
  planes[3] = {{0, 1, 0}, -hi.y};
  planes[4] = {{0, 0, -1}, lo.z};
  planes[5] = {{0, 0, 1}, -hi.z};
  for (int i = 0; i < 8; ++i)
    corners[i] = ZVec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

int IntersectVolumes(ZVec3* points, const ZPlane planes[3][6], const ZVec3 corners[3][8]) {
  int n = 0;
  for (int v = 0; v < 3; ++v) {
    ZPlane others[12];
    std::copy(planes[(v + 1) % 3], planes[(v + 1) % 3] + 6, others);
    std::copy(planes[(v + 2) % 3], planes[(v + 2) % 3] + 6, others + 6);
    n = ClipBoxToPlanes(points, corners[v], others, 12, n);
  }
  return n;
}

void FitShadowProjection(ZShadowFit& out, const ZShadowFitInput& in) {
  using namespace shadow_projection;
  ZMat4::Mul(out.matrix, in.lightProjection, in.lightView);
  out.depthScale = 1.0f;
  out.depthBias = 0.0f;
  out.bodyPoints = 0;
  const bool fitted = in.lightType == kLightSpot || in.lightType == kLightRectProjector ||
                      in.lightType == kLightHemisphere || in.lightType == kLightDirectional;
  if (!fitted) return;

  // The camera's projection limited to the shadow range: depth 0 at near, 1 at far.
  const float range = in.farDistance - in.nearDistance;
  if (!(range > 0.0f) || !(in.nearDistance > 0.0f)) return;
  ZMat4 cameraProjection = in.cameraProjection;
  cameraProjection.m[8] = cameraProjection.m[9] = 0.0f;
  cameraProjection.m[10] = in.farDistance / range;
  cameraProjection.m[11] = -in.farDistance * in.nearDistance / range;

  // The body: what the camera sees, inside the scene bounds, that the light reaches.
  ZMat4 cameraToWorld, lightToWorld;
  ZMat4::Inverse(cameraToWorld, in.cameraView);
  ZMat4::Inverse(lightToWorld, in.lightView);
  ZPlane planes[3][6];
  ZVec3 corners[3][8];
  BuildFrustumVolume(planes[0], cameraProjection, in.cameraView, cameraToWorld, corners[0]);
  BuildFrustumVolume(planes[1], in.lightProjection, in.lightView, lightToWorld, corners[1]);
  BuildBoxVolume(in.sceneMin, in.sceneMax, planes[2], corners[2]);
  ZVec3 body[kShadowMaxPoints];
  const int n = IntersectVolumes(body, planes, corners);
  if (n == 0) return;

  // The space the warp works in, where the light's rays are parallel to its z axis: the world
  // for hemisphere and directional lights; for spot lights and projectors, whose rays leave one
  // point, the light's clip space after the divide (its own projection turns the rays parallel),
  // so that a caster and the shadow it throws onto what lies behind it share a texel.
  const bool fromPoint = in.lightType == kLightSpot || in.lightType == kLightRectProjector;
  const ZMat4 toSpace = fromPoint ? out.matrix : Identity();
  ZVec3 points[kShadowMaxPoints];
  for (int i = 0; i < n; ++i) points[i] = Transform(toSpace, body[i]);
  ZVec3 eye = Column(cameraToWorld, 3);
  ZVec3 view = Column(cameraToWorld, 2), light = Column(lightToWorld, 2);
  ZVec3::Normalize(view);
  float nearest = in.nearDistance;
  bool canWarp = true;
  if (fromPoint) {
    // The camera in the light's clip space: its eye and view direction carried over, and its
    // near distance measured there. An eye behind the light has no place in that space; the
    // map is then fitted without the warp.
    ZVec4 eyeClip;
    ZMat4::TransformVec4(eyeClip, toSpace, ZVec4{eye.x, eye.y, eye.z, 1.0f});
    ZVec3 ahead;
    ZVec3::AddScaled(ahead, eye, view, in.nearDistance);
    ZVec4 aheadClip;
    ZMat4::TransformVec4(aheadClip, toSpace, ZVec4{ahead.x, ahead.y, ahead.z, 1.0f});
    canWarp = eyeClip.w > 1e-6f && aheadClip.w > 1e-6f;
    if (canWarp) {
      const ZVec3 e{eyeClip.x / eyeClip.w, eyeClip.y / eyeClip.w, eyeClip.z / eyeClip.w};
      const ZVec3 a{aheadClip.x / aheadClip.w, aheadClip.y / aheadClip.w, aheadClip.z / aheadClip.w};
      ZVec3::Sub(view, a, e);
      nearest = ZVec3::Normalize(view);
      eye = e;
      canWarp = nearest > 0.0f && std::isfinite(nearest);
    }
    light = ZVec3{0.0f, 0.0f, 1.0f};
  }
  ZVec3::Normalize(light);

  // The warp's frame: z along the light, y the view direction projected across the light (the
  // warp axis), x completing the frame.
  const float cosGamma = ZVec3::Dot(view, light);
  const float sinGamma = std::max(std::sqrt(std::max(1.0f - cosGamma * cosGamma, 0.0f)), kMinSinGamma);
  ZVec3 warpAxis;
  ZVec3::AddScaled(warpAxis, view, light, -cosGamma);
  if (ZVec3::Normalize(warpAxis) < 1e-6f) {
    ZMat3 frame;
    ZMat3::SetFromDirection(frame, &light, nullptr);
    warpAxis = frame.row1;
  }
  ZVec3 across;
  ZVec3::Cross(across, warpAxis, light);
  ZVec3::Normalize(across);
  const ZMat4 rotation = FromRows(across, warpAxis, light, ZVec3{0, 0, 0});
  ZVec3 lo, hi;
  TransformPointsBounds(rotation, points, n, lo, hi, nullptr);

  // The projection centre n in front of the body's near side along the warp axis.
  float zNear = 1e30f;
  for (int i = 0; i < n; ++i) {
    ZVec3 d;
    ZVec3::Sub(d, points[i], eye);
    zNear = std::min(zNear, ZVec3::Dot(d, view));
  }
  zNear = std::max(zNear, nearest);
  const float depth = hi.y - lo.y;
  const float centre = (zNear + std::sqrt(zNear * (zNear + depth * sinGamma))) / sinGamma;
  // Frame coordinates: x centred on the body, y from S = centre at the body's near side, z
  // (depth along the light) from 0 at the body's near side.
  const ZMat4 toFrame = FromRows(across, warpAxis, light, ZVec3{-(lo.x + hi.x) * 0.5f, centre - lo.y, -lo.z});

  // The warp along y: w = y, y from S (near) .. Y (far) to -1 .. 1 after the divide.
  const float S = centre, Y = centre + depth;
  ZMat4 warp = Identity();
  if (canWarp && Y - S > 0.0f && std::isfinite(S)) {
    warp.m[5] = (Y + S) / (Y - S);
    warp.m[7] = -2.0f * S * Y / (Y - S);
    warp.m[13] = 1.0f;
    warp.m[15] = 0.0f;
  }
  ZMat4 inFrame, warped;
  ZMat4::Mul(inFrame, warp, toFrame);
  TransformPointsBounds(inFrame, points, n, lo, hi, nullptr);
  ZMat4::Mul(warped, inFrame, toSpace);

  // The fit after the divide: x and y extents to -1..1 (an offset after the divide is the
  // offset times w before it), depth scaled so that the body's far side is 1.
  const float sx = hi.x > lo.x ? 2.0f / (hi.x - lo.x) : 1.0f;
  const float sy = hi.y > lo.y ? 2.0f / (hi.y - lo.y) : 1.0f;
  const float sz = hi.z > 0.0f ? 1.0f / hi.z : 1.0f;
  const float mx = (lo.x + hi.x) * 0.5f, my = (lo.y + hi.y) * 0.5f;
  for (int c = 0; c < 4; ++c) {
    const float w = warped.m[12 + c];
    out.matrix.m[c] = sx * (warped.m[c] - mx * w);
    out.matrix.m[4 + c] = sy * (warped.m[4 + c] - my * w);
    out.matrix.m[8 + c] = sz * warped.m[8 + c];
    out.matrix.m[12 + c] = w;
  }
  const float r = std::max(lo.z * sz, 0.0f);
  if (1.0f - r > 1e-6f) {
    out.depthScale = 1.0f / (1.0f - r);
    out.depthBias = -r / (1.0f - r);
  } else {
    out.depthScale = 1.0f;
    out.depthBias = -r;
  }
  out.bodyPoints = n;
}

}  // namespace vq
