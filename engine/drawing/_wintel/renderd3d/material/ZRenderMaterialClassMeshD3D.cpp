/*
 * Reserves room for mesh data in static buffers shared by the material classes, fills it, and sets
 * the device state that meshes are drawn with. Uploads go through an allocator first and then
 * write at the place it gave, so a range or block must be filled before anything draws from it.
 * The uploads lock a buffer and leave it locked; for indices, BindMeshState unlocks it when it
 * hands the buffer to the device. The sub-class reaches that binding through BeginLayer, using a
 * declaration it either made or borrowed.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"

namespace vq {

// The quality test runs once, here, after checking shared for null. A shader quality of 2 gives
// true and 1 gives false; a later change to the quality does not alter the flag, so declarations
// chosen by it stay consistent with each other.
ZRenderMaterialClassMeshD3D::ZRenderMaterialClassMeshD3D(const ZMaterialClassRegistration& registration,
                                                         ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassD3D(registration),
      m_pDevice(device),
      m_pShared(shared),
      m_bHighQualityLighting(shared && shared->m_lShaderQuality > 1) {}

d3d9::VertexDeclaration* ZRenderMaterialClassMeshD3D::MakeDeclaration(const d3d9::VertexElement* elements) const {
  d3d9::VertexDeclaration* declaration = nullptr;
  if (!m_pDevice || m_pDevice->CreateVertexDeclaration(elements, &declaration) != d3d9::kOk) return nullptr;
  return declaration;
}

void ZRenderMaterialClassMeshD3D::BindMeshState(d3d9::VertexDeclaration* declaration, bool indices) const {
  if (!m_pDevice || !m_pShared || !m_pShared->StaticIndices()) return;
  // Unlock returns the buffer object that SetIndices needs, which is why it is called at bind
  // time. With indices false the buffer is neither unlocked nor set here.
  if (indices) m_pDevice->SetIndices(static_cast<d3d9::IndexBuffer*>(m_pShared->StaticIndices()->Unlock()));
  m_pDevice->SetVertexDeclaration(declaration);
}

bool ZRenderMaterialClassMeshD3D::UploadStaticVertices(ZStaticBufferRange& range, std::uint32_t count,
                                                       std::uint32_t stride, const std::uint8_t* vertices,
                                                       std::size_t size) const {
  if (!m_pShared || !m_pShared->StaticVertexAllocator() || count == 0) return false;
  if (!range.Alloc(count, stride, *m_pShared->StaticVertexAllocator(), 0)) return false;
  std::uint8_t* base = m_pShared->StaticVertices() ? m_pShared->StaticVertices()->Lock() : nullptr;
  // GetStart is a byte offset. The copy is limited to the reserved bytes: 4 vertices of 32 bytes
  // take at most 128 bytes of a 200-byte source, while a 100-byte source leaves the last 28
  // reserved bytes unwritten.
  if (base && size) std::memcpy(base + range.GetStart(), vertices, std::min<std::size_t>(size, std::size_t(count) * stride));
  return true;
}

bool ZRenderMaterialClassMeshD3D::UploadStaticIndices(ZRenderParamBlock& block,
                                                      const std::vector<std::uint16_t>& indices) const {
  if (!m_pShared || !m_pShared->StaticIndexAllocator() || indices.empty()) return false;
  if (!block.AllocSingle(*m_pShared->StaticIndexAllocator(), std::uint32_t(indices.size()), 0)) return false;
  std::uint8_t* out = m_pShared->StaticIndices() ? m_pShared->StaticIndices()->Lock() : nullptr;
  if (!out) return true;
  // The block's offset counts indices, as the draw calls expect, so it is doubled to reach the
  // byte position: offset 300 starts at byte 600.
  out += 2 * std::size_t(block.GetBlock(0).offset);
  for (std::uint16_t index : indices) StoreLE16(out, index), out += 2;
  return true;
}

// The owner must not be null, since it makes the declaration. The declaration itself may come back
// null; the destructor checks for that before releasing.
ZRenderMaterialSubClassMeshD3D::ZRenderMaterialSubClassMeshD3D(const char* name, ZRenderMaterialClassMeshD3D* owner,
                                                               std::uint16_t objectType, std::uint16_t subType,
                                                               std::uint32_t value,
                                                               const d3d9::VertexElement* elements)
    : ZRenderMaterialSubClassD3D(name, owner, objectType, subType, 0, value),
      m_pDeclaration(owner->MakeDeclaration(elements)),
      m_bOwnsDeclaration(true),
      m_bBindIndices(true) {}

// The declaration is not released here, so its owner must keep it alive for as long as layers of
// this sub-class are begun.
ZRenderMaterialSubClassMeshD3D::ZRenderMaterialSubClassMeshD3D(const char* name, ZRenderMaterialClassMeshD3D* owner,
                                                               std::uint16_t objectType, std::uint16_t subType,
                                                               std::uint32_t value,
                                                               d3d9::VertexDeclaration* declaration, bool bindIndices)
    : ZRenderMaterialSubClassD3D(name, owner, objectType, subType, 0, value),
      m_pDeclaration(declaration),
      m_bOwnsDeclaration(false),
      m_bBindIndices(bindIndices) {}

ZRenderMaterialSubClassMeshD3D::~ZRenderMaterialSubClassMeshD3D() {
  if (m_bOwnsDeclaration && m_pDeclaration) m_pDeclaration->Release();
}

ZRenderMaterialClassMeshD3D* ZRenderMaterialSubClassMeshD3D::GetMeshClass() const {
  return static_cast<ZRenderMaterialClassMeshD3D*>(GetClass());
}

// The base class decides the pass count first. With 0 passes nothing will be drawn, so the device
// state is left as it was.
int ZRenderMaterialSubClassMeshD3D::BeginLayer(int index, std::uint32_t argument) {
  const int passes = ZRenderMaterialSubClassD3D::BeginLayer(index, argument);
  if (passes) GetMeshClass()->BindMeshState(m_pDeclaration, m_bBindIndices);
  return passes;
}

}  // namespace vq
