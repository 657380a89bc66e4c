/*
 * Registers the Standard mesh material class and builds what it needs to draw. The class makes one
 * vertex declaration per mesh layout when constructed and releases them when destroyed.
 * CreateSubClass picks a sub-class from the sub type; the rigid and weighted ones remember which
 * declaration is theirs and have the class bind it when a layer begins. The same sub-classes
 * create the matching render objects and prim accesses, so sub type, declaration, render object
 * and access have to agree for a mesh to draw properly.
 */
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessStandardMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZRenderMaterialClassSpritesD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

namespace material_standard_d3d {

ZRenderMaterialClassD3D* CreateStandard(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassStandardD3D(record);
}

// Static objects of one file are initialised in the order they are defined, so the record must
// stay above the registrar that takes it.
ZMaterialClassRegistration s_StandardRecord{ZRenderMaterialClassStandardD3D::kRegisteredName, &CreateStandard};
ZMaterialClassRegistrar s_StandardRegistrar(s_StandardRecord);

}  // namespace material_standard_d3d

using namespace material_standard_d3d;

// The other classes' records, each defined beside its class.
const ZMaterialClassRegistration& OldMaterialRegistration();
const ZMaterialClassRegistration& FurMaterialRegistration();
const ZMaterialClassRegistration& StaticShadowMaterialRegistration();
const ZMaterialClassRegistration& ScatterMaterialRegistration();
const ZMaterialClassRegistration& WaterMaterialRegistration();

// A linker may leave out a library's object file when nothing refers to it, and its static
// registrar would then never run. Each call below is such a reference, so a new built-in class in
// a file of its own needs one here too.
void LinkBuiltInMaterialClasses() {
  // Reading the registrars' records keeps their files, and with them the registrations, linked.
  (void)s_StandardRecord.name;
  for (const ZMaterialClassRegistration* r :
       {&OldMaterialRegistration(), &FurMaterialRegistration(), &StaticShadowMaterialRegistration(),
        &ScatterMaterialRegistration(), &WaterMaterialRegistration()})
    (void)r->name;
  // The Sprites class is kept through its own link function rather than a record.
  LinkSpritesMaterialClass();
}

// Takes the device and shared resources from the global render state, so both must be set up
// before a class is created through the registry.
ZRenderMaterialClassStandardD3D::ZRenderMaterialClassStandardD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassStandardD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassStandardD3D::ZRenderMaterialClassStandardD3D(const ZMaterialClassRegistration& registration,
                                                                 ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassMeshD3D(registration, device, shared) {
  // The loop number is cast straight to ZStandardDeclaration, so its values must run from 0
  // without gaps up to kStandardDeclarationCount. The lighting quality is read while the
  // declarations are made, so the layouts follow the setting at construction.
  for (int i = 0; i < kStandardDeclarationCount; ++i)
    m_pDeclarations[i] = MakeDeclaration(StandardDeclarationElements(ZStandardDeclaration(i), IsHighQualityLighting()));
}

// Gives back the reference held on each declaration. An entry that is null is passed over.
ZRenderMaterialClassStandardD3D::~ZRenderMaterialClassStandardD3D() {
  for (d3d9::VertexDeclaration*& declaration : m_pDeclarations) {
    if (declaration) declaration->Release();
    declaration = nullptr;
  }
}

void ZRenderMaterialClassStandardD3D::BindStaticIndices(ZStandardDeclaration declaration) const {
  BindMeshState(GetDeclaration(declaration));
}

// Standard and tweened meshes share one sub-class type, which receives the sub type to tell them
// apart; rigid and weighted have types that fix their own. Any other sub type, or an object that
// is not a mesh, gives null, so the caller must be ready for it.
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

ZRenderMaterialSubClassStandardMeshSkinD3D::ZRenderMaterialSubClassStandardMeshSkinD3D(
    const char* name, ZRenderMaterialClassStandardD3D* owner, std::uint16_t subType, std::uint32_t value,
    ZStandardDeclaration declaration)
    : ZRenderMaterialSubClassD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, subType, 0, value),
      m_Declaration(declaration) {}

// The cast is unchecked. It holds because the constructor accepts only a Standard class as owner.
ZRenderMaterialClassStandardD3D* ZRenderMaterialSubClassStandardMeshSkinD3D::GetStandardClass() const {
  return static_cast<ZRenderMaterialClassStandardD3D*>(GetClass());
}

// The base runs first and decides the number of passes. At zero there is nothing to draw and the
// device state is left alone; otherwise the declaration is bound after the base's own work, so
// that it is the one in force for the layer.
int ZRenderMaterialSubClassStandardMeshSkinD3D::BeginLayer(int index, std::uint32_t argument) {
  const int passes = ZRenderMaterialSubClassD3D::BeginLayer(index, argument);
  if (passes) GetStandardClass()->BindStaticIndices(m_Declaration);
  return passes;
}

// Sub type and declaration are fixed together here; changing one without the other would bind a
// layout that does not fit the mesh's vertices.
ZRenderMaterialSubClassStandardMeshRigidD3D::ZRenderMaterialSubClassStandardMeshRigidD3D(
    const char* name, ZRenderMaterialClassStandardD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassStandardMeshSkinD3D(name, owner, ZRenderMaterialClassStandardD3D::kSubTypeRigid, value,
                                                 ZStandardDeclaration::Rigid) {}

ZRenderObject* ZRenderMaterialSubClassStandardMeshRigidD3D::CreateRenderObject(PrimRef prim,
                                                                              ZRenderMaterialInstance& instance) {
  return new ZRenderObjectStandardMeshRigidD3D(*GetStandardClass(), &instance, prim);
}

// Rigid meshes use the ordinary standard mesh access, unlike weighted ones, which have an access
// type of their own.
ZPrimAccess* ZRenderMaterialSubClassStandardMeshRigidD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessStandardMeshD3D::Create(prim);
}

ZRenderMaterialSubClassStandardMeshWeightedD3D::ZRenderMaterialSubClassStandardMeshWeightedD3D(
    const char* name, ZRenderMaterialClassStandardD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassStandardMeshSkinD3D(name, owner, ZRenderMaterialClassStandardD3D::kSubTypeWeighted,
                                                 value, ZStandardDeclaration::Weighted) {}

// The instance arrives as a reference and is handed on as a pointer, so the render object never
// receives a null one from here.
ZRenderObject* ZRenderMaterialSubClassStandardMeshWeightedD3D::CreateRenderObject(PrimRef prim,
                                                                                 ZRenderMaterialInstance& instance) {
  return new ZRenderObjectStandardMeshWeightedD3D(*GetStandardClass(), &instance, prim);
}

ZPrimAccess* ZRenderMaterialSubClassStandardMeshWeightedD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessStandardWeightedMeshD3D::Create(prim);
}

}  // namespace vq
