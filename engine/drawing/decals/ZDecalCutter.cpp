#include "engine/drawing/decals/ZDecalCutter.h"

#include <cmath>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace decal_cutter {

constexpr int kMaxPoints = 8;  // a triangle cut by four edges has at most seven corners
constexpr float kUpHintLimit = 0.9f;

// Keeps the part of the polygon where dot(p - origin, axis) <= limit; the new point count.
int ClipByEdge(const ZVec3* in, int n, ZVec3* out, const ZVec3& origin, const ZVec3& axis, float limit) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ZVec3& a = in[i];
    const ZVec3& b = in[(i + 1) % n];
    ZVec3 da, db;
    ZVec3::Sub(da, a, origin);
    ZVec3::Sub(db, b, origin);
    const float ea = ZVec3::Dot(da, axis) - limit;
    const float eb = ZVec3::Dot(db, axis) - limit;
    if (ea <= 0.0f) out[m++] = a;
    if ((ea <= 0.0f) != (eb <= 0.0f)) {
      const float t = ea / (ea - eb);
      ZVec3 p;
      ZVec3::Sub(p, b, a);
      ZVec3::Scale(p, t);
      ZVec3::AddTo(p, a);
      out[m++] = p;
    }
  }
  return m;
}

}  // namespace decal_cutter

using namespace decal_cutter;

ZDecalCutter::ZDecalCutter(const ZVec3& position, const ZVec3& direction, float size, float rotation,
                           const float rect[4], const ZVec3& up, bool bothFaces)
    : m_vPosition(position), m_vDirection(direction), m_vUp(up), m_fSize(size), m_bBothFaces(bothFaces) {
  const float radians = (rotation + 90.0f) * 0.017453292f;
  m_fCos = std::cos(radians);
  m_fSin = std::sin(radians);
  for (int i = 0; i < 4; ++i) m_Rect[i] = rect[i];
}

bool ZDecalCutter::AddTriangle(const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  if (IsFull()) return false;
  ZVec3 ca, ba, n;
  ZVec3::Sub(ca, c, a);
  ZVec3::Sub(ba, b, a);
  ZVec3::Cross(n, ca, ba);
  const float length = ZVec3::Length(n);
  if (!(length > 0.0f)) return true;
  ZVec3::Scale(n, 1.0f / length);
  const float facing = ZVec3::Dot(n, m_vDirection);
  if (!m_bBothFaces && facing > kFacingLimit) return true;
  // A projection along the plane meets it nowhere (only reachable with both faces).
  if (std::fabs(facing) < 1e-6f) return true;

  // Where the projection line meets the triangle's plane.
  ZVec3 toA;
  ZVec3::Sub(toA, a, m_vPosition);
  ZVec3 h;
  ZVec3::AddScaled(h, m_vPosition, m_vDirection, ZVec3::Dot(n, toA) / facing);

  // The square's frame: facing out of the surface, rolled by the up vector, then turned.
  ZMat3 frame;
  const ZVec3 inward{-n.x, -n.y, -n.z};
  const bool hint = std::fabs(ZVec3::Dot(n, m_vUp)) <= kUpHintLimit;
  ZMat3::SetFromDirection(frame, &inward, hint ? &m_vUp : nullptr);
  ZVec3 j, k;  // unit right and up of the square
  j.x = frame.row2.x * m_fCos + frame.row1.x * m_fSin;
  j.y = frame.row2.y * m_fCos + frame.row1.y * m_fSin;
  j.z = frame.row2.z * m_fCos + frame.row1.z * m_fSin;
  k.x = frame.row1.x * m_fCos - frame.row2.x * m_fSin;
  k.y = frame.row1.y * m_fCos - frame.row2.y * m_fSin;
  k.z = frame.row1.z * m_fCos - frame.row2.z * m_fSin;

  ZVec3 bufferA[kMaxPoints] = {a, b, c}, bufferB[kMaxPoints];
  const float s = m_fSize;
  const ZVec3 minusJ{-j.x, -j.y, -j.z}, minusK{-k.x, -k.y, -k.z};
  int count = ClipByEdge(bufferA, 3, bufferB, h, j, s);
  count = ClipByEdge(bufferB, count, bufferA, h, minusJ, s);
  count = ClipByEdge(bufferA, count, bufferB, h, k, s);
  count = ClipByEdge(bufferB, count, bufferA, h, minusK, s);
  if (count < 3) return true;

  // The texture map: fractions along c0 -> c1 (v) and c0 -> c3 (u).
  const float u0 = m_Rect[1] + 1.0f, v0 = m_Rect[2] + 1.0f;
  const float du1 = 0.0f, dv1 = -m_Rect[0] - v0;
  const float du2 = -m_Rect[3] - u0, dv2 = 0.0f;
  const float inv = 0.5f / s;
  auto vertex = [&](const ZVec3& p) {
    ZVec3 r;
    ZVec3::Sub(r, p, h);
    const float alpha = (ZVec3::Dot(r, j) + s) * inv;
    const float beta = (ZVec3::Dot(r, k) + s) * inv;
    ZDecalMeshVertex& v = m_Vertices[m_nVertices];
    v.position = p;
    v.uv[0] = u0 + alpha * du1 + beta * du2;
    v.uv[1] = v0 + alpha * dv1 + beta * dv2;
    v.normal = n;
    return std::uint16_t(m_nVertices++);
  };
  const std::uint16_t first = vertex(bufferA[0]);
  for (int i = 1; i + 1 < count && !IsFull(); ++i) {
    const std::uint16_t second = vertex(bufferA[i]);
    const std::uint16_t third = vertex(bufferA[i + 1]);
    std::uint16_t* tri = m_Indices + 3 * m_nTriangles++;
    tri[0] = first;
    tri[1] = second;
    tri[2] = third;
  }
  return !IsFull();
}

}  // namespace vq
