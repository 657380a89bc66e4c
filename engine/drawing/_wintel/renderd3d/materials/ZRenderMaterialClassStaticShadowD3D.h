// The "StaticShadow" material: shadow meshes made with the level, whose 16-byte vertices
// carry only a position (3 x f32) and a colour (ARGB), drawn by the material's effect layers
// straight from their static copy; no work per frame. Only Mesh/Standard descriptions get a
// sub-class. A render object whose ranges could not be had draws nothing.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"

namespace vq {

class ZRenderMaterialClassStaticShadowD3D final : public ZRenderMaterialClassMeshD3D {
 public:
  static constexpr const char* kRegisteredName = "StaticShadow";
  static constexpr std::uint32_t kVertexStride = 16;

  explicit ZRenderMaterialClassStaticShadowD3D(const ZMaterialClassRegistration& registration);
  ZRenderMaterialClassStaticShadowD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                                      ZD3DSharedResources* shared);
  // A ZRenderMaterialSubClassStaticShadowMeshD3D for mesh (8) / Standard (0); null otherwise.
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;
};

class ZRenderMaterialSubClassStaticShadowMeshD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassStaticShadowMeshD3D(const char* name, ZRenderMaterialClassStaticShadowD3D* owner,
                                             std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
};

// A render object that uploads a mesh's first sub-mesh (vertices as stored, index blocks) and
// whose instances draw it from stream 0 with one list draw per index block. The static shadow
// material's objects are these with 16-byte vertices.
class ZRenderObjectStaticMeshD3D final : public ZRenderObjectD3D {
 public:
  ZRenderObjectStaticMeshD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material, PrimRef prim,
                             std::uint32_t stride);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
  ZRenderMaterialClassMeshD3D& GetOwner() const { return m_Owner; }
  const ZStandardGeometryD3D& GetGeometry() const { return m_Geometry; }

 private:
  ZRenderMaterialClassMeshD3D& m_Owner;
  ZStandardGeometryD3D m_Geometry;
};

class ZRenderObjectInstanceStaticMeshD3D final : public ZRenderObjectInstanceD3D {
 public:
  ZRenderObjectInstanceStaticMeshD3D(ZRenderObjectStaticMeshD3D& object, std::uint32_t owner)
      : ZRenderObjectInstanceD3D(object, owner) {}
  // The static indices, stream 0 the object's copy, one list draw per block; nothing when the
  // object holds no vertices or no indices.
  void Draw(ZMaterialDrawContext& context) override;
};

}  // namespace vq
