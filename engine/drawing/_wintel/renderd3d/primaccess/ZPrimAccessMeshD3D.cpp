/*
 * Reads and edits the vertices and indices of a mesh prim in place, and builds editable copies in
 * memory of their own. ReadMeshView follows the references from record to table to sub mesh to the
 * vertex and index blocks, and fills a view only after checking them. The accessor methods then
 * work through that view, with field offsets and stride taken from the vertex layout. They require
 * a lock, and a writable one for setters, before they touch the data. A copy rebuilds the same
 * chain of blocks under direct references, which its destructor releases.
 */
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

static_assert(std::endian::native == std::endian::little,
              "vertex fields are copied as host floats and words: little-endian hosts only");

namespace prim_access_d3d {

// The index block keeps its index count in 16 bits: 21845 triangles make 65535 indices, the most
// that fits.
constexpr std::uint32_t kMaxCopyTriangles = 0xFFFF / 3;
// A 16-bit index reaches 0 to 65535, hence 65536 vertices.
constexpr std::uint32_t kMaxCopyVertices = 0x10000;

// A reference's block and its size: a direct reference with the size it was given, a handle
// with the size the prim control keeps; nothing without a host for handles.
struct Block {
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
};

Block ResolveBlock(PrimRef ref) {
  Block b;
  // Starts at zero so that the callers' size tests fail if no size is stored; those tests come
  // before any read through the data pointer.
  std::uint32_t size = 0;
  b.data = ResolvePrimBlock(ref, size);
  b.size = size;
  return b;
}

}  // namespace prim_access_d3d

using namespace prim_access_d3d;

// Each block's size is tested before a reference inside it is followed. On failure the function
// returns false with `view` untouched, since the view is written only at the end.
bool ReadMeshView(PrimRef prim, const ZMeshVertexLayout& layout, ZPrimMeshView& view) {
  namespace mesh = primdata::mesh;
  const Block record = ResolveBlock(prim);
  if (record.size < layout.headerSize || LoadLE16(record.data + primdata::kType) != primdata::kTypeMesh) return false;
  const Block table = ResolveBlock(LoadLE32(record.data + mesh::kSubMeshTable));
  if (table.size < 4) return false;
  const Block sub = ResolveBlock(LoadLE32(table.data));
  if (sub.size < mesh::kSubMeshSize) return false;
  const std::uint32_t vertexCount = LoadLE32(sub.data + mesh::kSubVertexCount);
  const Block vertices = ResolveBlock(LoadLE32(sub.data + mesh::kSubVertices));
  const Block indices = ResolveBlock(LoadLE32(sub.data + mesh::kSubIndices));
  // The product is taken in 64 bits, as a large vertex count times the stride could wrap in 32
  // bits and pass the test. An empty vertex block is refused even when the count is zero.
  if (vertices.size < std::uint64_t(vertexCount) * layout.size || vertices.size == 0) return false;
  if (indices.size < kIndexBlockHeader) return false;
  if (LoadLE16(indices.data) != 1) return false;  // accessors read one triangle-list block
  const std::uint32_t indexCount = LoadLE16(indices.data + 2);
  if (indices.size < kIndexBlockHeader + 2ull * indexCount) return false;
  // Every index is checked once here, so a view made by this function starts with no index past
  // its vertices.
  for (std::uint32_t i = 0; i < indexCount; ++i) {
    if (LoadLE16(indices.data + kIndexBlockHeader + 2 * i) >= vertexCount) return false;
  }
  view.record = record.data;
  view.recordSize = layout.headerSize;
  view.vertices = vertices.data;
  view.vertexCount = vertexCount;
  view.indexBlock = indices.data;
  view.indexCount = indexCount;
  return true;
}

// Only an accessor that completed MakeCopyOf owns blocks; one that reads an existing prim frees
// nothing here. The references go first, so none is left naming freed memory.
template <class Base>
ZPrimAccessMeshD3D<Base>::~ZPrimAccessMeshD3D() {
  if (!m_HasCopy) return;
  for (PrimRef ref : m_CopyRefs) ReleaseDirectPrimRef(ref);
  SysFree(m_pCopyVertices);
  SysFree(m_pCopyIndices);
}

// Releases the handles of the whole chain, from the leaves up to the prim itself. Without a host
// it does nothing. The view's pointers must not be used afterwards, as the blocks they point into
// have been given up.
template <class Base>
void ZPrimAccessMeshD3D<Base>::ReleasePrimData() {
  namespace mesh = primdata::mesh;
  IPrimAccessHost* host = GetPrimAccessHost();
  if (!host) return;
  auto release = [host](PrimRef handle) { host->ReleasePrimHandle(handle); };
  const ZPrimMeshView& view = this->View();
  const PrimRef tableRef = LoadLE32(view.record + mesh::kSubMeshTable);
  const PrimRef subRef = LoadLE32(ResolvePrimRef(tableRef));
  const std::uint8_t* sub = ResolvePrimRef(subRef);
  // The order matters: `sub` points into the block of `subRef`, so both handles stored there are
  // read before that block is released.
  release(LoadLE32(sub + mesh::kSubIndices));
  release(LoadLE32(sub + mesh::kSubVertices));
  release(subRef);
  release(tableRef);
  release(this->m_Prim);
}

// Builds a zeroed mesh of the given size for this accessor to own, taking only the header from
// `source`. The size checks come before the first allocation, so a refused size has nothing to
// free.
template <class Base>
void ZPrimAccessMeshD3D<Base>::MakeCopyOf(const ZPrimAccessMeshD3D& source, int triangleCount, int vertexCount) {
  namespace mesh = primdata::mesh;
  VQ_ASSERT_MSG(triangleCount >= 0 && std::uint32_t(triangleCount) <= kMaxCopyTriangles,
                "an editable copy's triangle count does not fit its index block");
  VQ_ASSERT_MSG(vertexCount >= 0 && std::uint32_t(vertexCount) <= kMaxCopyVertices,
                "an editable copy's vertex count is past what 16-bit indices reach");
  const std::size_t vertexBytes = std::size_t(vertexCount) * m_Layout.size;
  // Three 16-bit indices take 6 bytes a triangle, so 2 triangles need 12 bytes after the block
  // header.
  const std::size_t indexBytes = 6 * std::size_t(triangleCount) + kIndexBlockHeader;
  // The whole of both blocks starts zeroed, so a copy that is not filled reads as zeros.
  m_pCopyVertices = static_cast<std::uint8_t*>(DebugNew(std::max<std::size_t>(vertexBytes, 1), __FILE__, __LINE__));
  std::memset(m_pCopyVertices, 0, vertexBytes);
  m_pCopyIndices = static_cast<std::uint8_t*>(DebugNew(indexBytes, __FILE__, __LINE__));
  std::memset(m_pCopyIndices, 0, indexBytes);
  // The header says one triangle list, the only form ReadMeshView accepts, followed by the number
  // of indices rather than of triangles.
  StoreLE16(m_pCopyIndices, 1);
  StoreLE16(m_pCopyIndices + 2, std::uint16_t(3 * triangleCount));

  // References are made from the bottom up, because each block stores the reference of the one
  // below it: vertices and indices, then sub mesh, table and record.
  m_CopyRefs[3] = AddDirectPrimRef(m_pCopyVertices, std::uint32_t(vertexBytes));
  m_CopyRefs[4] = AddDirectPrimRef(m_pCopyIndices, std::uint32_t(indexBytes));
  StoreLE32(m_CopySubMesh.data() + mesh::kSubVertexCount, std::uint32_t(vertexCount));
  StoreLE32(m_CopySubMesh.data() + mesh::kSubVertices, m_CopyRefs[3]);
  StoreLE32(m_CopySubMesh.data() + mesh::kSubValue, 0);
  StoreLE32(m_CopySubMesh.data() + mesh::kSubIndices, m_CopyRefs[4]);
  m_CopyRefs[2] = AddDirectPrimRef(m_CopySubMesh.data(), std::uint32_t(m_CopySubMesh.size()));
  StoreLE32(m_CopyTable.data(), m_CopyRefs[2]);
  m_CopyRefs[1] = AddDirectPrimRef(m_CopyTable.data(), std::uint32_t(m_CopyTable.size()));

  std::memcpy(m_CopyRecord.data(), source.View().record, m_Layout.headerSize);
  // The copied header still names the source's table. Replacing that reference is what separates
  // the copy from the source; otherwise anyone following the record would reach the source's
  // vertices.
  StoreLE32(m_CopyRecord.data() + mesh::kSubMeshTable, m_CopyRefs[1]);
  m_CopyRecord[mesh::kMeshFlags] |= mesh::kEditableBit;
  StampCopy(m_CopyRecord.data());
  m_CopyRefs[0] = AddDirectPrimRef(m_CopyRecord.data(), std::uint32_t(m_CopyRecord.size()));
  // Set only once all five references exist, because the destructor releases all five when it sees
  // this flag.
  m_HasCopy = true;
  this->m_Prim = m_CopyRefs[0];
  // Bound directly: the caller fills the copy, so its indices need not name vertices yet
  // (reading a triangle checks each index it follows).
  ZPrimMeshView view;
  view.record = m_CopyRecord.data();
  view.recordSize = std::uint32_t(m_CopyRecord.size());
  view.vertices = m_pCopyVertices;
  view.vertexCount = std::uint32_t(vertexCount);
  view.indexBlock = m_pCopyIndices;
  view.indexCount = 3 * std::uint32_t(triangleCount);
  this->SetView(view);
}

// The new accessor has this mesh's header but zeroed vertices and indices, and the caller owns it.
// Clone is the variant that fills in the data as well.
template <class Base>
ZPrimAccessMesh* ZPrimAccessMeshD3D<Base>::CreateEditableCopy(int triangleCount, int vertexCount) {
  // Held until it is made: a refused size must not leave the half-made copy behind.
  struct Delete {
    void operator()(ZPrimAccessMeshD3D* accessor) const { ZDelete(accessor); }
  };
  std::unique_ptr<ZPrimAccessMeshD3D, Delete> copy(MakeSibling());
  copy->MakeCopyOf(*this, triangleCount, vertexCount);
  return copy.release();
}

// Makes a copy of the same size and then fills it block by block. This accessor must already be
// locked; the copy is locked only while it is filled, and is returned unlocked and owned by the
// caller.
template <class Base>
ZPrimAccessMesh* ZPrimAccessMeshD3D<Base>::Clone() {
  this->RequireLocked();
  const int triangles = this->GetTriangleCount();
  const int vertices = this->GetVertexCount();
  ZPrimAccessMesh* copy = CreateEditableCopy(triangles, vertices);
  copy->Lock(ZPrimAccess::kLockWrite);
  std::memcpy(copy->GetVertexDataWritable(), this->View().vertices, std::size_t(vertices) * m_Layout.size);
  // The index block is copied together with its header, so the byte count matches the one
  // MakeCopyOf allocated for the same triangle count.
  std::memcpy(copy->GetIndexBlockWritable(), this->View().indexBlock, 6 * std::size_t(triangles) + kIndexBlockHeader);
  copy->Unlock();
  return copy;
}

// The check is needed on each read because SetIndices stores indices without comparing them with
// the vertex count, and a copy's view never went through ReadMeshView.
template <class Base>
const std::uint8_t* ZPrimAccessMeshD3D<Base>::VertexAt(std::uint32_t index) const {
  VQ_ASSERT_MSG(index < this->View().vertexCount, "a triangle names a vertex past the vertex count");
  return this->View().vertices + std::size_t(index) * m_Layout.size;
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::GetPositions(int first, int n, float* xyz) {
  this->RequireLocked();
  this->RequireVertexRange(first, n);
  const std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size;
  // The position is the first 12 bytes of a vertex, three floats, so no field offset is added. The
  // output is tightly packed while the source advances by the full stride.
  for (int i = 0; i < n; ++i, v += m_Layout.size) std::memcpy(xyz + 3 * i, v, 12);
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::SetPositions(int first, int n, const float* xyz) {
  this->RequireWritable();
  this->RequireVertexRange(first, n);
  std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size;
  for (int i = 0; i < n; ++i, v += m_Layout.size) std::memcpy(v, xyz + 3 * i, 12);
}

// Gives three floats a vertex whichever way the layout stores normals: copied directly when they
// are floats, or unpacked from one 32-bit word.
template <class Base>
void ZPrimAccessMeshD3D<Base>::GetNormals(int first, int n, float* xyz) {
  this->RequireLocked();
  this->RequireVertexRange(first, n);
  const std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size + m_Layout.normal;
  if (!m_Layout.packedNormal) {
    for (int i = 0; i < n; ++i, v += m_Layout.size) std::memcpy(xyz + 3 * i, v, 12);
    return;
  }
  // Four vertices a step (a fixed count the compiler turns into vector code), then the rest.
  const std::uint32_t stride = m_Layout.size;
  auto unpack = [&](int i) {
    std::uint32_t packed;
    std::memcpy(&packed, v + std::size_t(i) * stride, 4);
    // The word holds x in bits 16 to 23, y in bits 8 to 15 and z in bits 0 to 7. For 0x00FF8000, x
    // comes from 0xFF, y from 0x80 and z from 0x00.
    xyz[3 * i] = UnpackDirectionByte(packed >> 16);
    xyz[3 * i + 1] = UnpackDirectionByte(packed >> 8);
    xyz[3 * i + 2] = UnpackDirectionByte(packed);
  };
  int i = 0;
  // With n = 10 this loop handles vertices 0 to 7 in two steps, and the next loop handles 8 and 9.
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; ++k) unpack(i + k);
  for (; i < n; ++i) unpack(i);
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::SetNormals(int first, int n, const float* xyz) {
  this->RequireWritable();
  this->RequireVertexRange(first, n);
  std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size + m_Layout.normal;
  if (!m_Layout.packedNormal) {
    for (int i = 0; i < n; ++i, v += m_Layout.size) std::memcpy(v, xyz + 3 * i, 12);
    return;
  }
  // A packed normal keeps far less precision than the three floats given, so GetNormals may return
  // slightly different values.
  for (int i = 0; i < n; ++i, v += m_Layout.size) StoreLE32(v, PackDirection(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::GetColours(int first, int n, std::uint32_t* argb) {
  this->RequireLocked();
  this->RequireVertexRange(first, n);
  const std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size + m_Layout.colour;
  // Colours pass through as whole 32-bit words, with no reordering of channels.
  for (int i = 0; i < n; ++i, v += m_Layout.size) argb[i] = LoadLE32(v);
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::SetColours(int first, int n, const std::uint32_t* argb) {
  this->RequireWritable();
  this->RequireVertexRange(first, n);
  std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size + m_Layout.colour;
  for (int i = 0; i < n; ++i, v += m_Layout.size) StoreLE32(v, argb[i]);
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::GetTexCoords(int first, int n, float* uv) {
  this->RequireLocked();
  this->RequireVertexRange(first, n);
  const std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size + m_Layout.texCoords;
  // A texture coordinate pair is two floats, 8 bytes.
  for (int i = 0; i < n; ++i, v += m_Layout.size) std::memcpy(uv + 2 * i, v, 8);
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::SetTexCoords(int first, int n, const float* uv) {
  this->RequireWritable();
  this->RequireVertexRange(first, n);
  std::uint8_t* v = this->View().vertices + std::size_t(first) * m_Layout.size + m_Layout.texCoords;
  for (int i = 0; i < n; ++i, v += m_Layout.size) std::memcpy(v, uv + 2 * i, 8);
}

// Copies whole vertices in the mesh's own layout, so `bytes` must have room for n times the
// layout's stride.
template <class Base>
void ZPrimAccessMeshD3D<Base>::GetRawVertices(int first, int n, void* bytes) {
  this->RequireLocked();
  this->RequireVertexRange(first, n);
  std::memcpy(bytes, this->View().vertices + std::size_t(first) * m_Layout.size, std::size_t(n) * m_Layout.size);
}

// Nothing is converted, so the bytes must come from a mesh with the same vertex layout.
template <class Base>
void ZPrimAccessMeshD3D<Base>::SetRawVertices(int first, int n, const void* bytes) {
  this->RequireWritable();
  this->RequireVertexRange(first, n);
  std::memcpy(this->View().vertices + std::size_t(first) * m_Layout.size, bytes, std::size_t(n) * m_Layout.size);
}

// `at` counts indices, not triangles, and is not checked here; callers check the triangle range
// first. Corner 1 of triangle 5 is index 16, which lies 32 bytes past the header.
template <class Base>
std::uint16_t ZPrimAccessMeshD3D<Base>::IndexAt(std::uint32_t at) const {
  return LoadLE16(this->View().indexBlock + kIndexBlockHeader + 2 * std::size_t(at));
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::GetTrianglePositions(int firstTriangle, int n, float* corners) {
  this->RequireLocked();
  this->RequireTriangleRange(firstTriangle, n);
  const std::uint32_t first = 3 * std::uint32_t(firstTriangle);
  // Writes nine floats a triangle, looking up each corner through its index, so a vertex shared by
  // several triangles is repeated in the output.
  for (std::uint32_t i = 0; i < 3 * std::uint32_t(n); ++i) std::memcpy(corners + 3 * i, VertexAt(IndexAt(first + i)), 12);
}

template <class Base>
void ZPrimAccessMeshD3D<Base>::GetIndices(int firstTriangle, int n, std::uint16_t* indices) {
  this->RequireLocked();
  this->RequireTriangleRange(firstTriangle, n);
  const std::uint32_t first = 3 * std::uint32_t(firstTriangle);
  for (std::uint32_t i = 0; i < 3 * std::uint32_t(n); ++i) indices[i] = IndexAt(first + i);
}

// The values are stored as given, even if they name no vertex. A bad one is caught later, when
// VertexAt follows it.
template <class Base>
void ZPrimAccessMeshD3D<Base>::SetIndices(int firstTriangle, int n, const std::uint16_t* indices) {
  this->RequireWritable();
  this->RequireTriangleRange(firstTriangle, n);
  std::uint8_t* at = this->View().indexBlock + kIndexBlockHeader + 6 * std::size_t(firstTriangle);
  for (int i = 0; i < 3 * n; ++i) StoreLE16(at + 2 * i, indices[i]);
}

// Tests the triangle's extent against the box one axis at a time, and rejects it only if all three
// corners lie beyond the same side. Touching a side counts as inside. The test can accept a
// triangle that misses the box: for a box from 0 to 1 on each axis, corners (2.5, 0, 0), (0, 2.5,
// 0) and (2.5, 2.5, 0) pass every axis, yet the triangle lies wholly outside. `corners` is written
// even when the result is false.
template <class Base>
bool ZPrimAccessMeshD3D<Base>::TriangleTouchesBox(std::uint32_t triangle, const float boxMin[3], const float boxMax[3],
                                                  float* corners) const {
  for (int c = 0; c < 3; ++c) std::memcpy(corners + 3 * c, VertexAt(IndexAt(3 * triangle + c)), 12);
  for (int axis = 0; axis < 3; ++axis) {
    const float a = corners[axis], b = corners[3 + axis], c = corners[6 + axis];
    if (a < boxMin[axis] && b < boxMin[axis] && c < boxMin[axis]) return false;
    if (a > boxMax[axis] && b > boxMax[axis] && c > boxMax[axis]) return false;
  }
  return true;
}

// Collects the corner positions of triangles in the given range that pass the box test, and
// returns how many were stored. A result equal to `capacity` may mean the search stopped early
// with triangles left untested.
template <class Base>
int ZPrimAccessMeshD3D<Base>::GetTrianglesInBox(int firstTriangle, int n, float* corners, int capacity,
                                                const float boxMin[3], const float boxMax[3]) {
  this->RequireLocked();
  this->RequireTriangleRange(firstTriangle, n);
  int found = 0;
  for (int t = 0; t < n && found < capacity; ++t) {
    // The test writes straight into the next free output slot. A rejected triangle leaves `found`
    // unchanged, so the next candidate overwrites it; the loop's capacity test keeps that slot
    // within the buffer.
    if (TriangleTouchesBox(std::uint32_t(firstTriangle + t), boxMin, boxMax, corners + 9 * found)) ++found;
  }
  return found;
}

// Searches the whole mesh with the same box test, but returns vertex indices instead of positions:
// three for each triangle found, not the triangle's number. `indices` therefore needs room for
// three times `capacity`.
template <class Base>
int ZPrimAccessMeshD3D<Base>::FindTrianglesInBox(std::uint32_t* indices, int capacity, const float boxMin[3],
                                                 const float boxMax[3]) {
  this->RequireLocked();
  int found = 0;
  float corners[9];
  const int count = this->GetTriangleCount();
  for (int t = 0; t < count && found < capacity; ++t) {
    if (!TriangleTouchesBox(std::uint32_t(t), boxMin, boxMax, corners)) continue;
    for (int c = 0; c < 3; ++c) indices[3 * found + c] = IndexAt(3 * std::uint32_t(t) + c);
    ++found;
  }
  return found;
}

// The member bodies are visible only in this source file, so the template must be instantiated
// here for each base in use. Another base class needs its own line, or its users will fail to
// link.
template class ZPrimAccessMeshD3D<ZPrimAccessMesh>;
template class ZPrimAccessMeshD3D<ZPrimAccessMeshWeighted>;

}  // namespace vq
