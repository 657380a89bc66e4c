// ZPrimAccess: reads and edits the geometry of one mesh prim without knowing how its material
// stores the vertices. An accessor is made for a mesh by the mesh's material (CreatePrimAccess
// of the renderer), locked, asked for positions, normals, colours, texture coordinates, raw
// vertices, indices and triangles, unlocked and released.
//
// Mesh layout below a mesh prim record (type 8), little-endian, offsets inside each block:
//   record   @13 u8 flags (bit 3: an editable private copy), @14 u8 pass mask, @15 u8 variant,
//            @18 u16 material id, @40 PrimRef of the sub-mesh table, @56 and @60 u32 values
//   table    u32 PrimRefs of sub-mesh records; only the first is used
//   sub-mesh @0 u32 vertex count, @4 PrimRef vertex data, @8 u32 (0 in copies), @12 PrimRef
//            index block
//   vertices vertex count vertices of the material's layout
//   indices  u16 block count (1 for accessors), u16 index count, that many u16 indices:
//            triangle i uses indices 3i, 3i + 1, 3i + 2
//
// The accessor binds to a mesh once (its view below) after the maker has checked every size,
// count and index of the mesh against its blocks; the operations then work on that view.
// Writing is allowed only on editable private copies (record byte 13 bit 3); the lock is a
// usage flag, not a thread lock. Range, lock and editability faults are programming errors
// (assertions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

// A mesh's blocks as an accessor reads them: pointers into the prim data (or into a private
// copy) that stay valid while the mesh does.
struct ZPrimMeshView {
  std::uint8_t* record = nullptr;
  std::uint32_t recordSize = 0;
  std::uint8_t* vertices = nullptr;
  std::uint32_t vertexCount = 0;  // vertices of the first (or only) frame
  std::uint8_t* indexBlock = nullptr;
  std::uint32_t indexCount = 0;  // indices of the one block
};

// Offsets and bits of the mesh record that every accessor reads.
constexpr std::uint32_t kMeshRecordFlags = 13;
constexpr std::uint32_t kMeshRecordPassMask = 14;
constexpr std::uint32_t kMeshRecordVariant = 15;
constexpr std::uint32_t kMeshRecordMaterialId = 18;
constexpr std::uint32_t kMeshRecordSubMeshTable = 40;
constexpr std::uint32_t kMeshRecordValueA = 56;
constexpr std::uint32_t kMeshRecordValueB = 60;
constexpr std::uint8_t kMeshFlagEditable = 0x08;
constexpr std::uint32_t kSubMeshRecordSize = 16;
constexpr std::uint32_t kIndexBlockHeader = 4;

// What the accessors ask of the prim control that owns the installed prim data: the size of a
// handle's block (0 for a dead handle), so that a mesh is read only inside its blocks, and the
// release of a handle (ReleasePrimData). The prim control installs itself while it lives.
class IPrimAccessHost {
 public:
  virtual ~IPrimAccessHost() = default;
  virtual std::uint32_t PrimBlockSize(std::uint32_t handle) const = 0;
  virtual void ReleasePrimHandle(std::uint32_t handle) = 0;
};
// Borrowed; null: no prim data (handles resolve to nothing an accessor reads).
void SetPrimAccessHost(IPrimAccessHost* host);
IPrimAccessHost* GetPrimAccessHost();

class ZPrimAccess {
 public:
  enum : std::uint32_t { kFlagLocked = 1, kFlagNotOwned = 2 };
  enum : int { kLockRead = 1, kLockWrite = 2 };

  explicit ZPrimAccess(std::uint32_t prim) : m_Prim(prim) {}
  ZPrimAccess(const ZPrimAccess&) = delete;
  ZPrimAccess& operator=(const ZPrimAccess&) = delete;

  // Deletes the accessor (made with ZNEW) unless it is marked as not owned by its user.
  virtual void Release();
  // Must not be locked; returns 1. The mode is not kept: writing depends on the mesh being an
  // editable copy, not on the mode.
  virtual int Lock(int mode);
  virtual void Unlock();
  // Gives the mesh's handles back to the prim control (used when prim data is compacted).
  virtual void ReleasePrimData() {}
  virtual ~ZPrimAccess() = default;

  std::uint32_t GetPrim() const { return m_Prim; }
  bool IsLocked() const { return (m_Flags & kFlagLocked) != 0; }
  void SetNotOwned(bool notOwned) { m_Flags = notOwned ? (m_Flags | kFlagNotOwned) : (m_Flags & ~kFlagNotOwned); }

 protected:
  std::uint32_t m_Prim;  // PrimRef: a handle, or a direct reference to a private copy
  std::uint32_t m_Flags = 0;
};

// The mesh interface. `first` is the first vertex (or triangle) and `n` the count; every
// ranged operation requires first + n within the vertex (or triangle) count, and the get and
// set operations require the lock; set operations require an editable copy.
class ZPrimAccessMesh : public ZPrimAccess {
 public:
  // A new accessor of the same class on a private editable copy of this mesh, with room for
  // that many triangles and vertices (at most 21845 triangles, 65536 vertices).
  virtual ZPrimAccessMesh* CreateEditableCopy(int triangleCount, int vertexCount) = 0;
  // On a locked accessor: an editable copy with every vertex and the whole index block copied.
  virtual ZPrimAccessMesh* Clone() = 0;
  // Bit 3 of byte 13 of the mesh record.
  virtual bool IsEditable() const;
  virtual void GetPositions(int first, int n, float* xyz) = 0;
  virtual void SetPositions(int first, int n, const float* xyz) = 0;
  virtual void GetNormals(int first, int n, float* xyz) = 0;
  virtual void SetNormals(int first, int n, const float* xyz) = 0;
  virtual void GetColours(int first, int n, std::uint32_t* argb) = 0;
  virtual void SetColours(int first, int n, const std::uint32_t* argb) = 0;
  virtual void GetTexCoords(int first, int n, float* uv) = 0;
  virtual void SetTexCoords(int first, int n, const float* uv) = 0;
  virtual void GetRawVertices(int first, int n, void* bytes) = 0;
  virtual void SetRawVertices(int first, int n, const void* bytes) = 0;
  // Nine floats per triangle: the positions of its three corners.
  virtual void GetTrianglePositions(int firstTriangle, int n, float* corners) = 0;
  // Three indices per triangle.
  virtual void GetIndices(int firstTriangle, int n, std::uint16_t* indices) = 0;
  virtual void SetIndices(int firstTriangle, int n, const std::uint16_t* indices) = 0;
  // The corners (nine floats each) of the range's triangles that touch the box, in index
  // order, at most `capacity`; returns how many. A triangle misses the box when on one axis
  // all three corners lie below the minimum or all three above the maximum.
  virtual int GetTrianglesInBox(int firstTriangle, int n, float* corners, int capacity, const float boxMin[3],
                                const float boxMax[3]) = 0;
  // As GetTrianglesInBox over the whole mesh, writing the three vertex indices of each hit.
  virtual int FindTrianglesInBox(std::uint32_t* indices, int capacity, const float boxMin[3],
                                 const float boxMax[3]) = 0;

  int GetTriangleCount() const { return int(m_View.indexCount / 3); }
  int GetVertexCount() const { return int(m_View.vertexCount); }
  const std::uint8_t* GetVertexData() const;
  std::uint8_t* GetVertexDataWritable();
  const std::uint8_t* GetIndexBlock() const;
  std::uint8_t* GetIndexBlockWritable();
  // On an unlocked editable copy: store byte 15, byte 14, or the u32 values at 56 and 60 of
  // the mesh record.
  void SetVariant(std::uint8_t variant);
  void SetLevelMask(std::uint8_t mask);
  void SetMeshValues(std::uint32_t a, std::uint32_t b);

 protected:
  explicit ZPrimAccessMesh(std::uint32_t prim) : ZPrimAccess(prim) {}
  void SetView(const ZPrimMeshView& view) { m_View = view; }
  const ZPrimMeshView& View() const { return m_View; }
  void RequireLocked() const;
  void RequireWritable() const;
  void RequireVertexRange(int first, int n) const;
  void RequireTriangleRange(int first, int n) const;

 private:
  void StoreRecordBytes(std::uint32_t offset, const void* bytes, std::size_t size);

  ZPrimMeshView m_View;
};

class ZPrimAccessMeshWeighted : public ZPrimAccessMesh {
 public:
  // Copies one whole vertex of `source` (below its vertex count) over vertex `destination`
  // (below this mesh's count); this accessor must be locked and editable.
  virtual void CopyVertexFrom(int destination, ZPrimAccessMeshWeighted& source, int sourceVertex) = 0;

 protected:
  explicit ZPrimAccessMeshWeighted(std::uint32_t prim) : ZPrimAccessMesh(prim) {}
};

}  // namespace vq
