/*
 * Turns mesh records of the primitive data into checked descriptions, copies their vertices and
 * indices into the shared static buffers and draws from there. An object's constructor reads the
 * record first and uploads only if that succeeded; small static meshes upload nothing, because
 * their instances write world-space vertices of their own. Dynamic meshes can have their vertices
 * copied again later into the same range. The rigid and weighted objects share one base and differ
 * in vertex stride and instance type. Missing buffers or failed reads leave the geometry empty,
 * and the draw calls then return without drawing.
 */
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

namespace standard_object_d3d {

namespace mesh = primdata::mesh;

// A view into the primitive data, not a copy. Resolve sets the size to 0 whenever there is no
// data, so a size check alone also covers the null pointer.
struct Block {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

Block Resolve(PrimRef ref) {
  Block b;
  b.data = ResolvePrimBlock(ref, b.size);
  if (!b.data) b.size = 0;
  return b;
}

}  // namespace standard_object_d3d

using namespace standard_object_d3d;

// Works on a local description and moves it to `out` only at the end, so a failed read leaves
// `out` untouched. The record and vertex pointers still point into the primitive data, which must
// outlive the description; the indices are copied.
bool ReadStandardMesh(PrimRef prim, std::uint32_t stride, ZStandardMeshData& out, std::uint32_t subMesh) {
  const Block record = Resolve(prim);
  // The size is tested first, so the type field is read only from a record large enough to hold
  // it.
  if (record.size < mesh::kRecordSize || LoadLE16(record.data + primdata::kType) != primdata::kTypeMesh) return false;
  ZStandardMeshData m;
  m.record = record.data;
  m.meshClass = record.data[mesh::kClass];
  m.meshFlags = record.data[mesh::kMeshFlags];
  m.flags = LoadLE32(record.data + mesh::kFlags);
  m.frames = LoadLE32(record.data + mesh::kAnimCount);
  // A mesh without animation counts as one frame. The vertex total and the last-frame calculation
  // in KeyFrames rely on at least 1.
  if (m.frames == 0) m.frames = 1;
  m.firstFrame = LoadLE16(record.data + mesh::kAnim1);
  m.frameStep = LoadLE16(record.data + mesh::kAnim2);
  const Block table = Resolve(LoadLE32(record.data + mesh::kSubMeshTable));
  // The table holds 4-byte references: 12 bytes make 3 entries, so sub-meshes 0 to 2 pass and 3
  // fails.
  if (table.size / 4 <= subMesh) return false;
  const Block sub = Resolve(LoadLE32(table.data + 4 * std::size_t(subMesh)));
  if (sub.size < mesh::kSubMeshSize) return false;
  m.verticesPerFrame = LoadLE32(sub.data + mesh::kSubVertexCount);
  m.subValue = LoadLE32(sub.data + mesh::kSubValue);
  if (m.verticesPerFrame == 0) return false;
  const Block vertices = Resolve(LoadLE32(sub.data + mesh::kSubVertices));
  const std::uint64_t vertexCount = std::uint64_t(m.frames) * m.verticesPerFrame;
  // The product is taken in 64 bits, and the byte size must also fit in 32. At a stride of 52 the
  // limit is 82595524 vertices. The division comes first, so the multiplication after it cannot
  // overflow.
  if (vertexCount > 0xFFFFFFFFull / stride || vertices.size < vertexCount * stride) return false;
  m.vertices = vertices.data;
  // The index blocks: u16 block count, then per block a u16 count and that many indices.
  const Block indices = Resolve(LoadLE32(sub.data + mesh::kSubIndices));
  if (indices.size < 2) return false;
  // From here on positions count 16-bit words; an odd last byte is ignored.
  const std::uint32_t words = indices.size / 2;
  const std::uint32_t blocks = LoadLE16(indices.data);
  if (blocks == 0) return false;
  std::uint32_t at = 1;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    if (at >= words) return false;
    const std::uint32_t n = LoadLE16(indices.data + 2 * at);
    // `at` is below `words` here, so the subtraction cannot wrap. With 8 words and the count at
    // word 1, at most 6 indices can follow.
    if (n > words - at - 1) return false;
    // Each index must lie within one frame. Later steps add a frame offset or a base vertex
    // without checking again, so an index let through here would reach another mesh's vertices.
    for (std::uint32_t i = 0; i < n; ++i)
      if (LoadLE16(indices.data + 2 * (at + 1 + i)) >= m.verticesPerFrame) return false;
    m.indexTotal += n;
    at += 1 + n;
  }
  // `at` is now the number of words the blocks really use, so trailing data is dropped. The counts
  // stay in the copy, since Upload and the merged batches walk it block by block.
  m.indexLayout.resize(at);
  for (std::uint32_t i = 0; i < at; ++i) m.indexLayout[i] = LoadLE16(indices.data + 2 * i);
  out = std::move(m);
  return true;
}

// --- Geometry in the static buffers

void ZStandardGeometryD3D::Upload(const ZRenderMaterialClassMeshD3D& owner, const ZStandardMeshData& mesh,
                                  std::uint32_t vertexCount, std::uint32_t stride, const std::uint8_t* vertices,
                                  std::uint32_t value) {
  // `vertexCount` may be less than the mesh holds, as for the skinned meshes, and a non-null
  // `vertices` replaces the mesh's own data as the source.
  ZD3DSharedResources* shared = owner.GetShared();
  if (!shared || !shared->StaticVertexAllocator() || !shared->StaticIndexAllocator()) return;
  if (m_Vertices.Alloc(vertexCount, stride, *shared->StaticVertexAllocator(), 0)) {
    std::uint8_t* base = shared->StaticVertices() ? shared->StaticVertices()->Lock() : nullptr;
    if (base)
      std::memcpy(base + m_Vertices.GetStart(), vertices ? vertices : mesh.vertices, std::size_t(vertexCount) * stride);
  }
  // The allocator is given the whole layout, counts included, and yields one range per index
  // block.
  if (m_Indices.Alloc(mesh.indexLayout.data(), mesh.indexLayout.size(), *shared->StaticIndexAllocator(), value)) {
    std::uint8_t* base = shared->StaticIndices() ? shared->StaticIndices()->Lock() : nullptr;
    // Starts past the block count and always stands on a block's own count; its indices begin one
    // word later. For blocks of 3 and 6 indices it goes 1, 5, 12.
    std::uint32_t at = 1;
    for (std::uint32_t b = 0; b < m_Indices.GetBlockCount(); ++b) {
      const ZRenderParamBlock::Block& block = m_Indices.GetBlock(b);
      VQ_ASSERT_MSG(block.size == mesh.indexLayout[at], "an index range disagrees with its block");
      // Block offsets count indices, hence the factor 2 for bytes. Only the indices are copied,
      // not the count words.
      if (base) std::memcpy(base + 2 * std::size_t(block.offset), &mesh.indexLayout[at + 1], 2 * std::size_t(block.size));
      at += 1 + block.size;
    }
  }
}

// Copies as many bytes as were allocated, not as many as the mesh has, so a range holding one
// frame is not overrun. An empty range, as a merged object has, is left alone; WriteMerged reads
// the mesh's vertices directly.
void ZStandardGeometryD3D::RefreshVertices(const ZRenderMaterialClassMeshD3D& owner, const ZStandardMeshData& mesh) {
  ZD3DSharedResources* shared = owner.GetShared();
  if (m_Vertices.IsEmpty() || !shared || !shared->StaticVertices()) return;
  std::uint8_t* base = shared->StaticVertices()->Lock();
  if (base)
    std::memcpy(base + m_Vertices.GetStart(), mesh.vertices, std::size_t(m_Vertices.GetCount()) * m_Vertices.GetStride());
}

// Binds only stream 0. Indices and declaration must already be on the device, and `byteOffset`
// moves the start of the stream within the range.
void ZStandardGeometryD3D::Draw(const ZRenderMaterialClassMeshD3D& owner, std::uint32_t byteOffset) const {
  ZDirect3DDevice* device = owner.GetDevice();
  ZD3DSharedResources* shared = owner.GetShared();
  if (!CanDraw() || !device || !shared || !shared->StaticVertices()) return;
  device->SetStreamSource(0, static_cast<d3d9::VertexBuffer*>(shared->StaticVertices()->Unlock()),
                          m_Vertices.GetStart() + byteOffset, m_Vertices.GetStride());
  DrawIndexBlocksAsLists(*device, m_Indices, m_Vertices.GetCount());
}

// Binds the static indices itself, so it does not depend on what the previous draw left there. The
// declaration still has to come from the layer's start.
void ZStandardGeometryD3D::DrawIndexed(const ZRenderMaterialClassMeshD3D& owner) const {
  ZDirect3DDevice* device = owner.GetDevice();
  ZD3DSharedResources* shared = owner.GetShared();
  if (!CanDraw() || !device || !shared || !shared->StaticIndices()) return;
  device->SetIndices(static_cast<d3d9::IndexBuffer*>(shared->StaticIndices()->Unlock()));
  Draw(owner, 0);
}

// --- Static and tweened meshes

ZRenderObjectStandardMeshD3D::ZRenderObjectStandardMeshD3D(ZRenderMaterialClassStandardD3D& owner,
                                                           ZRenderMaterialInstance* material, PrimRef prim,
                                                           std::uint16_t subType)
    : ZRenderObjectD3D(material, prim), m_Owner(owner) {
  // An unreadable mesh still yields an object, but one without geometry, and its instances
  // allocate no lighting.
  m_bReadable = ReadStandardMesh(prim, standard_vertex::kMeshStride, m_Mesh);
  if (!m_bReadable) return;
  const std::uint32_t n = m_Mesh.VertexCount();
  // Only small meshes of sub type Standard without mesh flags merge. Every instance then writes
  // its own copy of the vertices, which pays only while they are few. Tweened meshes need two
  // frames at once, which the merged vertex does not carry.
  m_bMerged = n <= kMaxMergedVertices && subType == ZRenderMaterialClassStandardD3D::kSubTypeStandard &&
              m_Mesh.meshFlags == 0;
  if (!m_bMerged) m_Geometry.Upload(owner, m_Mesh, n, standard_vertex::kMeshStride);
}

ZRenderObjectInstance* ZRenderObjectStandardMeshD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceStandardMeshD3D(*this, owner);
}

// Called by the instances while they write their lighting, before the mesh is drawn.
void ZRenderObjectStandardMeshD3D::RefreshVertices() {
  if (m_bReadable && m_Mesh.IsDynamic()) m_Geometry.RefreshVertices(m_Owner, m_Mesh);
}

// --- Rigid and weighted meshes

ZRenderObjectStandardMeshSkinD3D::ZRenderObjectStandardMeshSkinD3D(ZRenderMaterialClassStandardD3D& owner,
                                                                   ZRenderMaterialInstance* material, PrimRef prim,
                                                                   std::uint32_t stride)
    : ZRenderObjectD3D(material, prim), m_Owner(owner), m_lStride(stride) {
  // The read still requires the data of all frames to be present, although only one is uploaded.
  m_bReadable = ReadStandardMesh(prim, stride, m_Mesh);
  // Only the first sub-mesh's first frame: these meshes carry no vertex animation.
  if (m_bReadable) m_Geometry.Upload(owner, m_Mesh, m_Mesh.verticesPerFrame, stride);
}

void ZRenderObjectStandardMeshSkinD3D::RefreshVertices() {
  if (m_bReadable && m_Mesh.IsDynamic()) m_Geometry.RefreshVertices(m_Owner, m_Mesh);
}

ZRenderObjectStandardMeshRigidD3D::ZRenderObjectStandardMeshRigidD3D(ZRenderMaterialClassStandardD3D& owner,
                                                                     ZRenderMaterialInstance* material, PrimRef prim)
    : ZRenderObjectStandardMeshSkinD3D(owner, material, prim, standard_vertex::kMeshStride) {}

ZRenderObjectInstance* ZRenderObjectStandardMeshRigidD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceStandardMeshRigidD3D(*this, owner);
}

ZRenderObjectStandardMeshWeightedD3D::ZRenderObjectStandardMeshWeightedD3D(ZRenderMaterialClassStandardD3D& owner,
                                                                           ZRenderMaterialInstance* material,
                                                                           PrimRef prim)
    : ZRenderObjectStandardMeshSkinD3D(owner, material, prim, standard_vertex::kWeightedStride) {}

ZRenderObjectInstance* ZRenderObjectStandardMeshWeightedD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceStandardMeshWeightedD3D(*this, owner);
}

ZRenderObjectInstanceStandardMeshRigidD3D::ZRenderObjectInstanceStandardMeshRigidD3D(
    ZRenderObjectStandardMeshRigidD3D& object, std::uint32_t owner)
    : ZRenderObjectInstanceStandardMeshSkinD3D(object, owner) {}

ZRenderObjectInstanceStandardMeshWeightedD3D::ZRenderObjectInstanceStandardMeshWeightedD3D(
    ZRenderObjectStandardMeshWeightedD3D& object, std::uint32_t owner)
    : ZRenderObjectInstanceStandardMeshSkinD3D(object, owner) {}

void ZRenderObjectInstanceStandardMeshSkinD3D::Draw(ZMaterialDrawContext& context) {
  (void)context;
  // The cast holds because only the rigid and weighted instances derive from this one here, and
  // their constructors take objects built on this base.
  auto& object = static_cast<ZRenderObjectStandardMeshSkinD3D&>(*GetObject());
  // No lighting stream is bound: these meshes draw from their single vertex stream.
  object.GetGeometry().DrawIndexed(object.GetOwner());
}

}  // namespace vq
