// ZDecalCutter: cuts the triangles of a surface by a decal's square and builds the decal mesh
// from the pieces. The decal is a square of half side `size` projected along a direction; for
// each surface triangle facing against the direction the square is laid into the triangle's
// plane at the point where the projection line meets it (its frame built from the triangle's
// normal and the up vector, turned by the decal's rotation), the triangle is clipped by the
// square's four edges (Sutherland-Hodgman) and the piece is written as a fan of triangles.
//
// Texture coordinates map the square onto a rectangle of the texture, u along K and v along
// J: corner c0 (-J - K) takes (t1 + 1, t2 + 1), c1 (+J - K) takes (t1 + 1, -t0), c3 (-J + K)
// takes (-t3, t2 + 1) and c2 (+J + K) the rectangle's fourth corner (-t3, -t0). (Giving
// (-t3, t2 + 1) to c2 instead would shear the texture across the square.)
// Every vertex takes its triangle's face normal. At most 32 triangles are made; the cutter
// then stops. All in the space of the surface's geom.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZDecalMeshVertex {
  ZVec3 position;
  float uv[2];
  ZVec3 normal;
};

class ZDecalCutter {
 public:
  static constexpr int kMaxTriangles = 32;
  static constexpr int kMaxVertices = 3 * kMaxTriangles;
  // A triangle faces against the projection when n . d is at most this (unless both faces take
  // decals).
  static constexpr float kFacingLimit = -0.2f;

  // `direction` must be a unit vector; `up` is the world's up in this space; `rotation` in
  // degrees about the projection; `rect` the texture rectangle t0..t3.
  ZDecalCutter(const ZVec3& position, const ZVec3& direction, float size, float rotation, const float rect[4],
               const ZVec3& up, bool bothFaces);

  // Cuts one triangle (corners in order); false once the mesh holds kMaxTriangles, and the
  // caller stops. A triangle that faces along the projection, lies along it or has no area
  // adds nothing.
  bool AddTriangle(const ZVec3& a, const ZVec3& b, const ZVec3& c);
  bool IsFull() const { return m_nTriangles >= kMaxTriangles; }

  int GetTriangleCount() const { return m_nTriangles; }
  int GetVertexCount() const { return m_nVertices; }
  const ZDecalMeshVertex* GetVertices() const { return m_Vertices; }
  // Three vertex indices a triangle.
  const std::uint16_t* GetIndices() const { return m_Indices; }

 private:
  ZVec3 m_vPosition, m_vDirection, m_vUp;
  float m_fSize;
  float m_fCos, m_fSin;  // of rotation + 90 degrees
  float m_Rect[4];
  bool m_bBothFaces;
  int m_nTriangles = 0;
  int m_nVertices = 0;
  ZDecalMeshVertex m_Vertices[kMaxVertices];
  std::uint16_t m_Indices[3 * kMaxTriangles];
};

}  // namespace vq
