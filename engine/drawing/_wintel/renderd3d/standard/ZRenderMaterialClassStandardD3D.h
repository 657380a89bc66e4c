// The Standard material: the class that draws the level's meshes, registered as "Standard".
//
// It takes only mesh descriptions ("OTYP" "Mesh") and gives one sub-class per mesh kind:
//   sub type 0 Standard, 1 Tweened  -> ZRenderMaterialSubClassStandardMeshD3D
//   sub type 2 Rigid                -> ZRenderMaterialSubClassStandardMeshRigidD3D
//   sub type 3 Weighted             -> ZRenderMaterialSubClassStandardMeshWeightedD3D
// any other kind gets no sub-class (the framework then tries the next description).
//
// The class decides at construction whether it lights in high quality (the shader quality of
// the shared device resources above 1: three lighting words per vertex instead of one) and
// makes its five vertex declarations on the device in that form (ZStandardVertexD3D.h); they go
// with the class. Without a device the declarations stay null and nothing is drawn.
//
// A sub-class binds its device state (static indices, declaration) once per layer: the mesh
// sub-class keeps a flag for that, set by BindMeshState and cleared by EndLayer and by the
// merged batches, which bind a declaration and indices of their own.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"

namespace vq {

namespace d3d9 {
class VertexDeclaration;
}
class ZDirect3DDevice;
class ZD3DSharedResources;
struct ZMaterialClassRegistration;

class ZRenderMaterialClassStandardD3D final : public ZRenderMaterialClassMeshD3D {
 public:
  static constexpr const char* kRegisteredName = "Standard";
  static constexpr std::uint16_t kSubTypeStandard = 0;
  static constexpr std::uint16_t kSubTypeTweened = 1;
  static constexpr std::uint16_t kSubTypeRigid = 2;
  static constexpr std::uint16_t kSubTypeWeighted = 3;

  // On the renderer's device and shared resources (either may be absent).
  explicit ZRenderMaterialClassStandardD3D(const ZMaterialClassRegistration& registration);
  // On `device` (borrowed, may be null) with `shared` (borrowed, may be null: quality 0, no
  // static buffers).
  ZRenderMaterialClassStandardD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                                  ZD3DSharedResources* shared);
  // The declarations go, then the framework part.
  ~ZRenderMaterialClassStandardD3D() override;

  // Null for an object type other than mesh (8) or a sub type past 3.
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;

  // Sets the shared static index buffer as the device's indices and `declaration`'s
  // declaration; nothing without a device or static buffers.
  void BindStaticIndices(ZStandardDeclaration declaration) const;

  // Null when the device made none.
  d3d9::VertexDeclaration* GetDeclaration(ZStandardDeclaration which) const {
    return m_pDeclarations[int(which)];
  }

 private:
  d3d9::VertexDeclaration* m_pDeclarations[kStandardDeclarationCount] = {};
};

// Sub types Standard (static meshes, small ones merged into world-space batches) and Tweened.
class ZRenderMaterialSubClassStandardMeshD3D final : public ZRenderMaterialSubClassD3D {
 public:
  ZRenderMaterialSubClassStandardMeshD3D(const char* name, ZRenderMaterialClassStandardD3D* owner,
                                         std::uint16_t subType, std::uint32_t value);

  // The framework's pass count; when non-zero the mesh state is bound.
  int BeginLayer(int index, std::uint32_t argument) override;
  // The framework's end, then the declaration flag is cleared.
  void EndLayer() override;
  // Tweened: every instance through the framework. Standard: merged instances in batches of
  // the 32-bit dynamic index buffer, then the shared ones through the framework; instances
  // without a lighting range are skipped. The number of object instances given.
  int DrawObjects(ZRenderMaterialInstance& instance, ZRenderObjectInstance* const* objects, int count,
                  ZMaterialDrawContext& context) override;
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
  ZPrimAccess* CreatePrimAccess(PrimRef prim) override;

  // Nothing while the flag is set; else the static index buffer as indices, the shared-mesh
  // (sub type 0) or tweened-mesh (1) declaration, and the flag set.
  void BindMeshState();
  bool IsDeclarationBound() const { return m_bDeclarationBound; }
  ZRenderMaterialClassStandardD3D* GetStandardClass() const;

 private:
  void DrawMerged(ZRenderMaterialInstance& instance, ZRenderObjectInstance* const* merged, int count,
                  ZMaterialDrawContext& context);

  bool m_bDeclarationBound = false;
};

// The rigid and weighted sub-classes: their static copy, indices and declaration bound per
// layer; the framework draws their instances.
class ZRenderMaterialSubClassStandardMeshSkinD3D : public ZRenderMaterialSubClassD3D {
 public:
  // The framework's pass count; when non-zero the static indices and the sub-class's
  // declaration.
  int BeginLayer(int index, std::uint32_t argument) override;
  ZRenderMaterialClassStandardD3D* GetStandardClass() const;

 protected:
  ZRenderMaterialSubClassStandardMeshSkinD3D(const char* name, ZRenderMaterialClassStandardD3D* owner,
                                             std::uint16_t subType, std::uint32_t value,
                                             ZStandardDeclaration declaration);

 private:
  ZStandardDeclaration m_Declaration;
};

// Sub type Rigid: every vertex bound to one bone, drawn from the static copy.
class ZRenderMaterialSubClassStandardMeshRigidD3D final : public ZRenderMaterialSubClassStandardMeshSkinD3D {
 public:
  ZRenderMaterialSubClassStandardMeshRigidD3D(const char* name, ZRenderMaterialClassStandardD3D* owner,
                                              std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
  ZPrimAccess* CreatePrimAccess(PrimRef prim) override;
};

// Sub type Weighted: skinned meshes of 52-byte vertices.
class ZRenderMaterialSubClassStandardMeshWeightedD3D final : public ZRenderMaterialSubClassStandardMeshSkinD3D {
 public:
  ZRenderMaterialSubClassStandardMeshWeightedD3D(const char* name, ZRenderMaterialClassStandardD3D* owner,
                                                 std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
  ZPrimAccess* CreatePrimAccess(PrimRef prim) override;
};

// Links the built-in material classes' registrations into the program (they register
// themselves during static initialisation; a static library would otherwise leave them out).
void LinkBuiltInMaterialClasses();

}  // namespace vq
