/*
 * Registers a material class for meshes whose geometry is uploaded once and then drawn unchanged.
 * The registration record carries a factory; the class it makes hands out a sub-class, the
 * sub-class makes render objects, and each render object makes the instances that draw. Vertex
 * data is read and uploaded in the render object's constructor, so Draw has only to replay that
 * geometry through the owner class. The vertex declaration and the stride given to the render
 * object describe the same bytes and must change together.
 */
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassStaticShadowD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

namespace material_static_shadow_d3d {

using d3d9::DeclType;
using d3d9::DeclUsage;

// Position takes bytes 0 to 11 and the colour bytes 12 to 15, which adds up to the 16 of
// kVertexStride. A new element needs a larger stride too, or the vertices would be read out of
// step.
constexpr d3d9::VertexElement kStaticShadowElements[] = {
    {0, 0, DeclType::Float3, d3d9::kDeclMethodDefault, DeclUsage::Position, 0},
    {0, 12, DeclType::Color, d3d9::kDeclMethodDefault, DeclUsage::Color, 0},
    d3d9::kDeclEnd};

ZRenderMaterialClassD3D* CreateStaticShadow(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassStaticShadowD3D(record);
}

// Must stay above the registrar: objects in one source file are initialised in order of
// definition, and the registrar is handed this record.
ZMaterialClassRegistration s_StaticShadowRecord{ZRenderMaterialClassStaticShadowD3D::kRegisteredName,
                                                &CreateStaticShadow};
ZMaterialClassRegistrar s_StaticShadowRegistrar(s_StaticShadowRecord);

}  // namespace material_static_shadow_d3d

using namespace material_static_shadow_d3d;

const ZMaterialClassRegistration& StaticShadowMaterialRegistration() { return s_StaticShadowRecord; }

ZRenderMaterialClassStaticShadowD3D::ZRenderMaterialClassStaticShadowD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassStaticShadowD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassStaticShadowD3D::ZRenderMaterialClassStaticShadowD3D(
    const ZMaterialClassRegistration& registration, ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassMeshD3D(registration, device, shared) {}

ZRenderMaterialSubClassD3D* ZRenderMaterialClassStaticShadowD3D::CreateSubClass(const char* name,
                                                                                std::uint16_t objectType,
                                                                                std::uint16_t subType,
                                                                                std::uint32_t value) {
  // A null result tells the caller that this class has no sub-class for the description.
  if (objectType != ZRenderMaterialRecord::kObjectMesh || subType != 0) return nullptr;
  return new ZRenderMaterialSubClassStaticShadowMeshD3D(name, this, value);
}

ZRenderMaterialSubClassStaticShadowMeshD3D::ZRenderMaterialSubClassStaticShadowMeshD3D(
    const char* name, ZRenderMaterialClassStaticShadowD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, 0, value, kStaticShadowElements) {}

ZRenderObject* ZRenderMaterialSubClassStaticShadowMeshD3D::CreateRenderObject(PrimRef prim,
                                                                             ZRenderMaterialInstance& instance) {
  return new ZRenderObjectStaticMeshD3D(*GetMeshClass(), &instance, prim,
                                        ZRenderMaterialClassStaticShadowD3D::kVertexStride);
}

ZRenderObjectStaticMeshD3D::ZRenderObjectStaticMeshD3D(ZRenderMaterialClassMeshD3D& owner,
                                                       ZRenderMaterialInstance* material, PrimRef prim,
                                                       std::uint32_t stride)
    : ZRenderObjectD3D(material, prim), m_Owner(owner) {
  ZStandardMeshData mesh;
  // If the prim can't be read as a standard mesh of this stride, nothing is uploaded and the
  // geometry keeps its initial state; the object itself still exists.
  if (ReadStandardMesh(prim, stride, mesh)) m_Geometry.Upload(owner, mesh, mesh.verticesPerFrame, stride);
}

ZRenderObjectInstance* ZRenderObjectStaticMeshD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceStaticMeshD3D(*this, owner);
}

void ZRenderObjectInstanceStaticMeshD3D::Draw(ZMaterialDrawContext& context) {
  (void)context;
  // The cast holds because the instance's constructor accepts no other kind of render object.
  auto& object = static_cast<ZRenderObjectStaticMeshD3D&>(*GetObject());
  object.GetGeometry().DrawIndexed(object.GetOwner());
}

}  // namespace vq
