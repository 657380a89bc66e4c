// IRenderObjectMaterials: what the draw object asks of the level's materials when it makes a
// render object for a prim: the material of a material id, and the material id a sprite prim
// draws with (worked out from the prim's sprite fields). Installed by the render module while
// its material data is loaded; without it no render object is made.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderMaterialInstance;

class IRenderObjectMaterials {
 public:
  virtual ~IRenderObjectMaterials() = default;
  // Null when the id names no material.
  virtual ZRenderMaterialInstance* GetMaterial(std::uint16_t materialId) = 0;
  // The material id of the sprite prim whose record starts at `prim`; 0 for none.
  virtual std::uint16_t FindSpriteMaterial(const std::uint8_t* prim) = 0;
};

}  // namespace vq
