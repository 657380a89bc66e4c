// ZRenderMaterialClassMeshD3D: the base of the material classes that draw mesh prims from the
// shared static buffers (Standard, Old, Fur, StaticShadow, ScatterMaterial, WaterSurface). It
// keeps the device and the shared resources the class was made on (either may be absent: then
// no declaration is made and nothing is drawn) and whether the class lights in high quality
// (the shader quality of the shared resources above 1 when the class was made).
//
// ZRenderMaterialSubClassMeshD3D: a sub-class with one vertex declaration, its own (made from
// an element list at construction, released by the destructor) or borrowed from its class.
// When a layer reports passes, BeginLayer sets the shared static index buffer (unless the
// instances set indices themselves) and then the declaration.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

namespace d3d9 {
class VertexDeclaration;
}
class ZDirect3DDevice;
class ZD3DSharedResources;
class ZRenderParamBlock;
class ZStaticBufferRange;

class ZRenderMaterialClassMeshD3D : public ZRenderMaterialClassD3D {
 public:
  // On `device` and `shared` (borrowed, either may be null).
  ZRenderMaterialClassMeshD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                              ZD3DSharedResources* shared);

  // A declaration of `elements` (ending with d3d9::kDeclEnd) on the device, owned by the
  // caller; null without a device or when the device refuses it.
  d3d9::VertexDeclaration* MakeDeclaration(const d3d9::VertexElement* elements) const;
  // The shared static index buffer as the device's indices (when `indices`), then
  // `declaration`; nothing without a device or static buffers.
  void BindMeshState(d3d9::VertexDeclaration* declaration, bool indices = true) const;
  // Reserves `count` vertices of `stride` bytes in the shared static vertex buffer (no
  // alignment) and copies the first `size` bytes of `vertices` there; false (the range empty)
  // when there is no room or no static buffer.
  bool UploadStaticVertices(ZStaticBufferRange& range, std::uint32_t count, std::uint32_t stride,
                            const std::uint8_t* vertices, std::size_t size) const;
  // One index range of `indices` (16-bit, little-endian) in the shared static index buffer;
  // false (the block empty) when there is no room, no index or no static buffer.
  bool UploadStaticIndices(ZRenderParamBlock& block, const std::vector<std::uint16_t>& indices) const;

  ZDirect3DDevice* GetDevice() const { return m_pDevice; }
  ZD3DSharedResources* GetShared() const { return m_pShared; }
  bool IsHighQualityLighting() const { return m_bHighQualityLighting; }

 private:
  ZDirect3DDevice* m_pDevice;
  ZD3DSharedResources* m_pShared;
  bool m_bHighQualityLighting;
};

class ZRenderMaterialSubClassMeshD3D : public ZRenderMaterialSubClassD3D {
 public:
  // With a declaration of its own made from `elements`.
  ZRenderMaterialSubClassMeshD3D(const char* name, ZRenderMaterialClassMeshD3D* owner, std::uint16_t objectType,
                                 std::uint16_t subType, std::uint32_t value, const d3d9::VertexElement* elements);
  // With `declaration` borrowed from the class; `bindIndices` false leaves the indices to
  // the instances.
  ZRenderMaterialSubClassMeshD3D(const char* name, ZRenderMaterialClassMeshD3D* owner, std::uint16_t objectType,
                                 std::uint16_t subType, std::uint32_t value, d3d9::VertexDeclaration* declaration,
                                 bool bindIndices);
  ~ZRenderMaterialSubClassMeshD3D() override;

  // The framework's pass count; when non-zero the mesh state is bound.
  int BeginLayer(int index, std::uint32_t argument) override;

  ZRenderMaterialClassMeshD3D* GetMeshClass() const;
  d3d9::VertexDeclaration* GetDeclaration() const { return m_pDeclaration; }

 private:
  d3d9::VertexDeclaration* m_pDeclaration = nullptr;
  bool m_bOwnsDeclaration;
  bool m_bBindIndices;
};

}  // namespace vq
