// The "Old" material: the older mesh prims (36-byte vertices {position, normal, colour ARGB,
// u, v}; weighted ones 52 bytes {position, 3 blend weights, 4 bone bytes, normal, colour,
// u, v}) drawn with effect layers.
//
//   sub type 0 plain, 1 tweened -> ZRenderMaterialSubClassOldMeshD3D
//   sub type 2 rigid            -> ZRenderMaterialSubClassOldMeshRigidD3D
//   sub type 3 weighted         -> ZRenderMaterialSubClassOldMeshWeightedD3D
// any other kind, or an object type other than mesh, gets no sub-class.
//
// Plain and tweened render objects copy every frame's vertices into the static vertex buffer
// as 32 bytes {position, normal, u, v} (the colour dropped); their instances own a colour
// stream (one ARGB word per vertex of every frame) that UpdateColours fills on the CPU: the
// vertex colours halved, or, for a mesh lit on the CPU (record flag bit 7), the lighting of
// the halved colours. A tweened instance draws the key frame the entry's animation position
// falls in with the next one (the shader blends them by vTweenFactor). Rigid (36 bytes as
// stored) and weighted (52) meshes draw their stored colours.
//
// DrawQuadList draws quads of four vertices each through the shared 16-bit dynamic index
// buffer; the sprite materials draw their batches with it.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"

namespace vq {

class ZD3DDynamicBuffer;

namespace old_vertex {
constexpr std::uint32_t kSourceStride = 36;  // plain, tweened and rigid meshes in the prim data
constexpr std::uint32_t kSourceColour = 24;
constexpr std::uint32_t kSourceTexCoord = 28;
constexpr std::uint32_t kConvertedStride = 32;  // {position, normal, u, v}
constexpr std::uint32_t kWeightedStride = 52;
constexpr std::uint32_t kColourStride = 4;
}  // namespace old_vertex

class ZRenderMaterialClassOldD3D final : public ZRenderMaterialClassMeshD3D {
 public:
  static constexpr const char* kRegisteredName = "Old";
  static constexpr std::uint16_t kSubTypePlain = 0;
  static constexpr std::uint16_t kSubTypeTweened = 1;
  static constexpr std::uint16_t kSubTypeRigid = 2;
  static constexpr std::uint16_t kSubTypeWeighted = 3;

  explicit ZRenderMaterialClassOldD3D(const ZMaterialClassRegistration& registration);
  ZRenderMaterialClassOldD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                             ZD3DSharedResources* shared);
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;
  // The elements of the declaration of sub type 0..3.
  static const d3d9::VertexElement* DeclarationElements(std::uint16_t subType);
};

// Sub types plain and tweened.
class ZRenderMaterialSubClassOldMeshD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassOldMeshD3D(const char* name, ZRenderMaterialClassOldD3D* owner, std::uint16_t subType,
                                    std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
  ZPrimAccess* CreatePrimAccess(PrimRef prim) override;
};

class ZRenderMaterialSubClassOldMeshRigidD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassOldMeshRigidD3D(const char* name, ZRenderMaterialClassOldD3D* owner, std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
  ZPrimAccess* CreatePrimAccess(PrimRef prim) override;
};

class ZRenderMaterialSubClassOldMeshWeightedD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassOldMeshWeightedD3D(const char* name, ZRenderMaterialClassOldD3D* owner,
                                            std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
};

// A legacy mesh of any sub type: its static copy (32-byte converted vertices of every frame,
// 36-byte rigid or 52-byte weighted vertices) and its index blocks.
class ZRenderObjectOldMeshD3D final : public ZRenderObjectD3D {
 public:
  ZRenderObjectOldMeshD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material, PrimRef prim,
                          std::uint16_t subType);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;

  ZRenderMaterialClassMeshD3D& GetOwner() const { return m_Owner; }
  std::uint16_t GetSubType() const { return m_nSubType; }
  bool IsReadable() const { return m_bReadable; }
  const ZStandardMeshData& GetMesh() const { return m_Mesh; }
  const ZStandardGeometryD3D& GetGeometry() const { return m_Geometry; }

 private:
  ZRenderMaterialClassMeshD3D& m_Owner;
  std::uint16_t m_nSubType;
  ZStandardMeshData m_Mesh;
  bool m_bReadable = false;
  ZStandardGeometryD3D m_Geometry;
};

class ZRenderObjectInstanceOldMeshD3D final : public ZRenderObjectInstanceD3D {
 public:
  // A plain or tweened instance reserves its colour stream.
  ZRenderObjectInstanceOldMeshD3D(ZRenderObjectOldMeshD3D& object, std::uint32_t owner);
  ~ZRenderObjectInstanceOldMeshD3D() override;

  // Plain: the static copy and the colours as streams 0 and 1; tweened: key frame k's as 0 and
  // 1, frame k2's as 2 and 3 (ZRenderObjectInstanceStandardMeshD3D::KeyFrames); rigid and
  // weighted: the static copy alone; then one list (weighted: strip) draw per index block.
  void Draw(ZMaterialDrawContext& context) override;
  // Plain and tweened: the colour stream of every frame from `lights` (`count` ZLightRecords)
  // for a lit mesh, else the halved vertex colours. Returns false.
  bool UpdateColours(const void* lights, int count) override;

  ZRenderObjectOldMeshD3D& GetOldObject() const;
  const ZStaticBufferRange& GetColours() const { return m_Colours; }

 private:
  ZStaticBufferRange m_Colours;
};

// Draws `quads` quads of four vertices each (vertices 4q .. 4q + 3 make the triangles
// (0, 1, 3) and (1, 2, 3)) from the vertex streams set, through 16-bit indices taken from
// `indices`; nothing for 0 quads, more than 16,384 (past 16-bit indices) or when the buffer
// has no room.
void DrawQuadList(ZDirect3DDevice& device, ZD3DDynamicBuffer& indices, std::uint32_t quads);

}  // namespace vq
