/*
 * Registers a material class that draws a weighted mesh as up to three geometries: a base, fins
 * and shells. The class builds a table of vertex declarations, from which its sub-class borrows
 * one, so the class must outlive its sub-classes' drawing. A render object reads and uploads its
 * geometries once, when it is constructed. Drawing then only selects: the same object instance is
 * drawn in several layers, and the sub-class's current layer picks the geometry.
 */
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassFurD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

namespace material_fur_d3d {

ZRenderMaterialClassD3D* CreateFur(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassFurD3D(record);
}

// Must stay above the registrar, which is given this record: objects in one source file are
// initialised in the order they are defined.
ZMaterialClassRegistration s_FurRecord{ZRenderMaterialClassFurD3D::kRegisteredName, &CreateFur};
ZMaterialClassRegistrar s_FurRegistrar(s_FurRecord);

constexpr std::uint16_t kSubTypeWeighted = 3;

}  // namespace material_fur_d3d

using namespace material_fur_d3d;

const ZMaterialClassRegistration& FurMaterialRegistration() { return s_FurRecord; }

// Takes the device and shared resources as they are at this moment; replacing them later does not
// reach a class already made.
ZRenderMaterialClassFurD3D::ZRenderMaterialClassFurD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassFurD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassFurD3D::ZRenderMaterialClassFurD3D(const ZMaterialClassRegistration& registration,
                                                       ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassMeshD3D(registration, device, shared) {
  // The slot number is the ZStandardDeclaration value, which is how GetDeclaration finds an entry.
  // The base constructor has already run, so the lighting quality is known here. A slot stays null
  // when no declaration could be made.
  for (int i = 0; i < kStandardDeclarationCount; ++i)
    m_pDeclarations[i] = MakeDeclaration(StandardDeclarationElements(ZStandardDeclaration(i), IsHighQualityLighting()));
}

ZRenderMaterialClassFurD3D::~ZRenderMaterialClassFurD3D() {
  for (d3d9::VertexDeclaration* declaration : m_pDeclarations)
    if (declaration) declaration->Release();
}

ZRenderMaterialSubClassD3D* ZRenderMaterialClassFurD3D::CreateSubClass(const char* name, std::uint16_t objectType,
                                                                       std::uint16_t subType, std::uint32_t value) {
  // Null tells the caller that this class does not handle the combination; only meshes of sub type
  // 3 are accepted.
  if (objectType != ZRenderMaterialRecord::kObjectMesh || subType != kSubTypeWeighted) return nullptr;
  return new ZRenderMaterialSubClassFurD3D(name, this, value);
}

// The false leaves index binding to the geometry's own draw, so BeginLayer sets just the
// declaration borrowed from the class's table.
ZRenderMaterialSubClassFurD3D::ZRenderMaterialSubClassFurD3D(const char* name, ZRenderMaterialClassFurD3D* owner,
                                                             std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, kSubTypeWeighted, value,
                                     owner->GetDeclaration(ZStandardDeclaration::Weighted), false) {}

ZRenderObject* ZRenderMaterialSubClassFurD3D::CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) {
  return new ZRenderObjectFurD3D(*GetMeshClass(), &instance, prim);
}

// Keeps a reference to the owner for use at draw time, so the owner must outlive the object. If
// the prim cannot be resolved, the three geometries simply stay empty.
ZRenderObjectFurD3D::ZRenderObjectFurD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material,
                                         PrimRef prim)
    : ZRenderObjectD3D(material, prim), m_Owner(owner) {
  using standard_vertex::kWeightedStride;
  std::uint32_t size = 0;
  const std::uint8_t* record = ResolvePrimBlock(prim, size);
  if (!record) return;
  // A record too short to carry the two flag bytes has neither fins nor shells.
  const bool fins = size > ZRenderMaterialClassFurD3D::kHasFins && record[ZRenderMaterialClassFurD3D::kHasFins];
  const bool shells = size > ZRenderMaterialClassFurD3D::kHasShells && record[ZRenderMaterialClassFurD3D::kHasShells];
  // Sub-meshes are stored without gaps, so the shells' number depends on the fins: base 0, fins 1,
  // shells 2 when there are fins, but base 0, shells 1 when there are none. The numbers of absent
  // meshes are never read, because present is tested first.
  const std::uint32_t subMesh[kMeshes] = {0, 1, fins ? 2u : 1u};
  const bool present[kMeshes] = {true, fins, shells};
  for (int m = 0; m < kMeshes; ++m) {
    ZStandardMeshData mesh;
    // A sub-mesh the table does not hold leaves that mesh empty.
    if (present[m] && ReadStandardMesh(prim, kWeightedStride, mesh, subMesh[m]))
      m_Meshes[m].Upload(owner, mesh, mesh.verticesPerFrame, kWeightedStride);
  }
}

ZRenderObjectInstance* ZRenderObjectFurD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceFurD3D(*this, owner);
}

// A layer that has no geometry of its own gets null, which makes Draw skip the object in that
// layer.
const ZStandardGeometryD3D* ZRenderObjectFurD3D::MeshOfLayer(int layer) const {
  switch (layer) {
    case ZRenderMaterialClassFurD3D::kLayerAmbient: return &m_Meshes[kBase];
    case ZRenderMaterialClassFurD3D::kLayerFurFins: return &m_Meshes[kFins];
    case ZRenderMaterialClassFurD3D::kLayerFurShells: return &m_Meshes[kShells];
    default: return nullptr;
  }
}

void ZRenderObjectInstanceFurD3D::Draw(ZMaterialDrawContext& context) {
  (void)context;
  auto& object = static_cast<ZRenderObjectFurD3D&>(*GetObject());
  // The layer is read from the sub-class on every draw rather than stored, since one instance
  // serves all three fur layers in turn. An object without a material has no current layer and
  // draws nothing.
  const ZRenderMaterialSubClass* sub = object.GetMaterial() ? object.GetMaterial()->GetSubClass() : nullptr;
  if (!sub) return;
  const ZStandardGeometryD3D* mesh = object.MeshOfLayer(sub->GetCurrentLayer());
  if (mesh) mesh->DrawIndexed(object.GetOwner());
}

}  // namespace vq
