// The "Fur" material: furred skinned meshes (Mesh/Weighted descriptions only). A fur prim's
// first sub-mesh is its base mesh; when the mesh record's byte 80 is non-zero the next
// sub-mesh is its fin mesh, and when byte 72 is non-zero the sub-mesh after that (sub-mesh 1
// without fins) is its shell mesh. All three are meshes of 52-byte weighted vertices prepared
// with the level; the effect's "FurFins" and "FurShells" layers extrude and offset them.
//
// The layer being drawn picks the mesh: "Ambient" (1) the base, "FurFins" (14) the fins,
// "FurShells" (15) the shells; any other layer, or a mesh the prim lacks (or whose ranges could
// not be had, or that its sub-mesh table does not hold), draws nothing. The class makes the
// Standard material's five declarations; its sub-class sets the weighted one per layer and the
// instances set the static indices themselves.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"

namespace vq {

class ZRenderMaterialClassFurD3D final : public ZRenderMaterialClassMeshD3D {
 public:
  static constexpr const char* kRegisteredName = "Fur";
  static constexpr int kLayerAmbient = 1;
  static constexpr int kLayerFurFins = 14;
  static constexpr int kLayerFurShells = 15;
  static constexpr std::uint32_t kHasShells = 72;  // mesh record byte
  static constexpr std::uint32_t kHasFins = 80;    // mesh record byte

  explicit ZRenderMaterialClassFurD3D(const ZMaterialClassRegistration& registration);
  ZRenderMaterialClassFurD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                             ZD3DSharedResources* shared);
  ~ZRenderMaterialClassFurD3D() override;
  // A ZRenderMaterialSubClassFurD3D for mesh (8) / Weighted (3); null otherwise.
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;
  d3d9::VertexDeclaration* GetDeclaration(ZStandardDeclaration which) const { return m_pDeclarations[int(which)]; }

 private:
  d3d9::VertexDeclaration* m_pDeclarations[kStandardDeclarationCount] = {};
};

class ZRenderMaterialSubClassFurD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassFurD3D(const char* name, ZRenderMaterialClassFurD3D* owner, std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
};

class ZRenderObjectFurD3D final : public ZRenderObjectD3D {
 public:
  enum Mesh { kBase, kFins, kShells, kMeshes };

  ZRenderObjectFurD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material, PrimRef prim);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;

  ZRenderMaterialClassMeshD3D& GetOwner() const { return m_Owner; }
  const ZStandardGeometryD3D& GetMesh(Mesh which) const { return m_Meshes[which]; }
  // The mesh layer `layer` draws, or null.
  const ZStandardGeometryD3D* MeshOfLayer(int layer) const;

 private:
  ZRenderMaterialClassMeshD3D& m_Owner;
  ZStandardGeometryD3D m_Meshes[kMeshes];
};

class ZRenderObjectInstanceFurD3D final : public ZRenderObjectInstanceD3D {
 public:
  ZRenderObjectInstanceFurD3D(ZRenderObjectFurD3D& object, std::uint32_t owner)
      : ZRenderObjectInstanceD3D(object, owner) {}
  // The mesh of the sub-class's current layer: the static indices, stream 0 its copy (stride
  // 52), one list draw per index block.
  void Draw(ZMaterialDrawContext& context) override;
};

}  // namespace vq
