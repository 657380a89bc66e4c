// ZDecalControlD3D: the render module's answer to the scene's mark classes (bullet holes,
// scorch marks): a projection onto the surface a segment test hit becomes a decal of the draw
// object's decal controller, named to the scene by a handle (slot + 1 in the low byte, the
// slot's generation above it; 0 is none), so a handle of a decal that went never reaches
// another one.
//
// The decal lies at the hit point, projected against the hit triangle's face; its template
// mesh is the marks object's material (a mesh prim), its half side half the mark's larger
// extent, its texture rectangle the mark's offsets. Decals keep their projected texture
// coordinates so that an editor can rewrite the drawn ones from them.
#pragma once

#include <cstdint>

#include "engine/system/modules/ZDecalControlBase.h"

namespace vq {

class ZDecalMarkController;

class ZDecalControlD3D final : public ZDecalControlBase {
 public:
  std::uint32_t ProjectDecal(const ZDecalProjection& projection) override;
  void SetDecalFade(std::uint32_t decal, float amount) override;
  void ReleaseDecal(std::uint32_t decal) override;
  void EditDecalGeometry(std::uint32_t decal, ZDecalGeometryEditor& editor) override;

 private:
  // The controller of the process's Direct3D draw object; null before the shared resources.
  static ZDecalMarkController* Controller();
  void* Resolve(std::uint32_t handle) const;

  std::uint32_t m_Generations[128] = {};
};

}  // namespace vq
