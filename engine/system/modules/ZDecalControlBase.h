// What the scene's mark classes (bullet holes, blood) ask of the renderer's decals: project a
// decal onto the surface a segment test hit, fade it, release it, and let the caller edit
// its texture coordinates. Decals are 32-bit handles the renderer hands out (0 = none); the
// scene never looks inside them. The render module hands its decal control out through
// ZRenderModule::GetDecalControl; without one no decal is ever made.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// One projection: the surface hit (geom reference, point and triangle, all in world space),
// the materials, the size and texture offsets of the decal and the two flags handed along.
struct ZDecalProjection {
  std::uint32_t hitGeom = 0;
  ZVec3 point{0.0f, 0.0f, 0.0f};
  ZVec3 corners[3]{};
  std::int32_t classMaterial = -1;  // the marks object's own material, -1 = none
  std::int32_t material = 0;
  float width = 0.0f;
  float height = 0.0f;
  float offsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::uint8_t drawFlag = 0;
  std::uint32_t flag = 0;
};

// A decal's texture coordinates as (u, v) pairs: `projected` as the projection made them,
// `current` what is drawn, which an editor may rewrite.
struct ZDecalGeometry {
  int vertexCount = 0;
  const float* projected = nullptr;
  float* current = nullptr;
};

class ZDecalGeometryEditor {
 public:
  virtual ~ZDecalGeometryEditor() = default;
  virtual void Edit(ZDecalGeometry& geometry) = 0;
};

class ZDecalControlBase {
 public:
  virtual ~ZDecalControlBase() = default;
  // The new decal's handle, or 0 when none could be made (nothing to project onto, no room).
  virtual std::uint32_t ProjectDecal(const ZDecalProjection& projection) = 0;
  // Amount 0 (fully shown) to 1 (gone).
  virtual void SetDecalFade(std::uint32_t decal, float amount) = 0;
  virtual void ReleaseDecal(std::uint32_t decal) = 0;
  // Calls the editor with the decal's texture coordinates; nothing for an unknown handle.
  virtual void EditDecalGeometry(std::uint32_t decal, ZDecalGeometryEditor& editor) = 0;
};

}  // namespace vq
