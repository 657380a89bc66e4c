#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZPrimAccessStandardMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

namespace material_standard_d3d {

ZRenderMaterialClassD3D* CreateStandard(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassStandardD3D(record);
}

ZMaterialClassRegistration s_StandardRecord{ZRenderMaterialClassStandardD3D::kRegisteredName, &CreateStandard};
ZMaterialClassRegistrar s_StandardRegistrar(s_StandardRecord);

// Sets the static index buffer as the device's indices and `declaration`.
void BindIndicesAndDeclaration(ZRenderMaterialClassStandardD3D& owner, ZStandardDeclaration declaration) {
  ZDirect3DDevice* device = owner.GetDevice();
  ZD3DSharedResources* shared = owner.GetShared();
  if (!device || !shared || !shared->StaticIndices()) return;
  device->SetIndices(static_cast<d3d9::IndexBuffer*>(shared->StaticIndices()->Unlock()));
  device->SetVertexDeclaration(owner.GetDeclaration(declaration));
}

}  // namespace material_standard_d3d

using namespace material_standard_d3d;

void LinkBuiltInMaterialClasses() {
  // Reading the registrar's record keeps this file, and with it the registration, linked.
  (void)s_StandardRecord.name;
}

ZRenderMaterialClassStandardD3D::ZRenderMaterialClassStandardD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassStandardD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassStandardD3D::ZRenderMaterialClassStandardD3D(const ZMaterialClassRegistration& registration,
                                                                 ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassD3D(registration), m_pDevice(device), m_pShared(shared) {
  m_bHighQualityLighting = shared && shared->m_lShaderQuality > 1;
  if (!device) return;
  for (int i = 0; i < kStandardDeclarationCount; ++i) {
    const d3d9::VertexElement* elements = StandardDeclarationElements(ZStandardDeclaration(i), m_bHighQualityLighting);
    if (device->CreateVertexDeclaration(elements, &m_pDeclarations[i]) != d3d9::kOk) m_pDeclarations[i] = nullptr;
  }
}

ZRenderMaterialClassStandardD3D::~ZRenderMaterialClassStandardD3D() {
  for (d3d9::VertexDeclaration*& declaration : m_pDeclarations) {
    if (declaration) declaration->Release();
    declaration = nullptr;
  }
}

ZRenderMaterialSubClassD3D* ZRenderMaterialClassStandardD3D::CreateSubClass(const char* name, std::uint16_t objectType,
                                                                            std::uint16_t subType,
                                                                            std::uint32_t value) {
  if (objectType != ZRenderMaterialRecord::kObjectMesh) return nullptr;
  switch (subType) {
    case kSubTypeStandard:
    case kSubTypeTweened: return new ZRenderMaterialSubClassStandardMeshD3D(name, this, subType, value);
    case kSubTypeRigid: return new ZRenderMaterialSubClassStandardMeshRigidD3D(name, this, value);
    case kSubTypeWeighted: return new ZRenderMaterialSubClassStandardMeshWeightedD3D(name, this, value);
    default: return nullptr;
  }
}

// --- Rigid and weighted sub-classes

ZRenderMaterialSubClassStandardMeshRigidD3D::ZRenderMaterialSubClassStandardMeshRigidD3D(
    const char* name, ZRenderMaterialClassStandardD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassD3D(name, owner, ZRenderMaterialRecord::kObjectMesh,
                                 ZRenderMaterialClassStandardD3D::kSubTypeRigid, 0, value) {}

ZRenderMaterialClassStandardD3D* ZRenderMaterialSubClassStandardMeshRigidD3D::GetStandardClass() const {
  return static_cast<ZRenderMaterialClassStandardD3D*>(GetClass());
}

int ZRenderMaterialSubClassStandardMeshRigidD3D::BeginLayer(int index, std::uint32_t argument) {
  const int passes = ZRenderMaterialSubClassD3D::BeginLayer(index, argument);
  if (passes) BindIndicesAndDeclaration(*GetStandardClass(), ZStandardDeclaration::Rigid);
  return passes;
}

ZRenderObject* ZRenderMaterialSubClassStandardMeshRigidD3D::CreateRenderObject(PrimRef prim,
                                                                              ZRenderMaterialInstance& instance) {
  return new ZRenderObjectStandardMeshRigidD3D(*GetStandardClass(), &instance, prim);
}

ZPrimAccess* ZRenderMaterialSubClassStandardMeshRigidD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessStandardMeshD3D::Create(prim);
}

ZRenderMaterialSubClassStandardMeshWeightedD3D::ZRenderMaterialSubClassStandardMeshWeightedD3D(
    const char* name, ZRenderMaterialClassStandardD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassD3D(name, owner, ZRenderMaterialRecord::kObjectMesh,
                                 ZRenderMaterialClassStandardD3D::kSubTypeWeighted, 0, value) {}

ZRenderMaterialClassStandardD3D* ZRenderMaterialSubClassStandardMeshWeightedD3D::GetStandardClass() const {
  return static_cast<ZRenderMaterialClassStandardD3D*>(GetClass());
}

int ZRenderMaterialSubClassStandardMeshWeightedD3D::BeginLayer(int index, std::uint32_t argument) {
  const int passes = ZRenderMaterialSubClassD3D::BeginLayer(index, argument);
  if (passes) BindIndicesAndDeclaration(*GetStandardClass(), ZStandardDeclaration::Weighted);
  return passes;
}

ZRenderObject* ZRenderMaterialSubClassStandardMeshWeightedD3D::CreateRenderObject(PrimRef prim,
                                                                                 ZRenderMaterialInstance& instance) {
  return new ZRenderObjectStandardMeshWeightedD3D(*GetStandardClass(), &instance, prim);
}

ZPrimAccess* ZRenderMaterialSubClassStandardMeshWeightedD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessStandardWeightedMeshD3D::Create(prim);
}

}  // namespace vq
