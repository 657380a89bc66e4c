// The mesh accessors of the Direct3D module's two mesh materials share everything but the
// vertex layout: ZPrimAccessMeshD3D<Base> implements the mesh interface for one layout (vertex
// size, where the normal, colour and texture coordinates sit, whether the normal is packed)
// and the editable private copy every accessor can make.
//
// An accessor on a mesh of the prim data reads the mesh's blocks in place. An editable copy
// owns its record (64 bytes, whatever the layout's header size, so the values at 56 and 60 of
// SetMeshValues always lie inside it), a one-entry sub-mesh table, one sub-mesh record, and
// the vertex data and index block; each is reached through a direct prim reference that the
// copy gives back when it is destroyed.
//
// Packed directions (PackDirection, UnpackDirection) are those of ZStandardVertexD3D.h.
#pragma once

#include <array>
#include <cstdint>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

struct ZMeshVertexLayout {
  std::uint32_t size;        // bytes a vertex
  std::uint32_t headerSize;  // bytes of the mesh record a copy takes over
  std::uint32_t normal;      // offset of the normal
  bool packedNormal;         // a packed direction (else three f32)
  std::uint32_t colour;      // offset of the u32 ARGB colour
  std::uint32_t texCoords;   // offset of u, v (two f32)
};

constexpr ZMeshVertexLayout kLayoutStandard{40, 56, 12, true, 16, 20};
constexpr ZMeshVertexLayout kLayoutWeighted{52, 64, 28, true, 32, 36};
constexpr ZMeshVertexLayout kLayoutOld{36, 56, 12, false, 24, 28};

// Checks the mesh that `prim` names against the layout and fills `view`: a type-8 record of at
// least the layout's header size, a sub-mesh table whose first entry names a sub-mesh record,
// vertex data and one index block of triangle-list indices that all lie below the vertex count.
// False (view untouched) for anything else.
bool ReadMeshView(PrimRef prim, const ZMeshVertexLayout& layout, ZPrimMeshView& view);

template <class Base>
class ZPrimAccessMeshD3D : public Base {
 public:
  ~ZPrimAccessMeshD3D() override;

  void ReleasePrimData() override;
  ZPrimAccessMesh* CreateEditableCopy(int triangleCount, int vertexCount) override;
  ZPrimAccessMesh* Clone() override;
  void GetPositions(int first, int n, float* xyz) override;
  void SetPositions(int first, int n, const float* xyz) override;
  void GetNormals(int first, int n, float* xyz) override;
  void SetNormals(int first, int n, const float* xyz) override;
  void GetColours(int first, int n, std::uint32_t* argb) override;
  void SetColours(int first, int n, const std::uint32_t* argb) override;
  void GetTexCoords(int first, int n, float* uv) override;
  void SetTexCoords(int first, int n, const float* uv) override;
  void GetRawVertices(int first, int n, void* bytes) override;
  void SetRawVertices(int first, int n, const void* bytes) override;
  void GetTrianglePositions(int firstTriangle, int n, float* corners) override;
  void GetIndices(int firstTriangle, int n, std::uint16_t* indices) override;
  void SetIndices(int firstTriangle, int n, const std::uint16_t* indices) override;
  int GetTrianglesInBox(int firstTriangle, int n, float* corners, int capacity, const float boxMin[3],
                        const float boxMax[3]) override;
  int FindTrianglesInBox(std::uint32_t* indices, int capacity, const float boxMin[3], const float boxMax[3]) override;

  const ZMeshVertexLayout& Layout() const { return m_Layout; }

 protected:
  // A new accessor bound to its mesh, or null (and deleted) when the mesh cannot be read.
  template <class Accessor>
  static Accessor* Bound(Accessor* accessor) {
    if (accessor->Bind()) return accessor;
    ZDelete(accessor);
    return nullptr;
  }
  ZPrimAccessMeshD3D(PrimRef prim, const ZMeshVertexLayout& layout) : Base(prim), m_Layout(layout) {}
  // Binds to the mesh the accessor was made for; false when its data cannot be read.
  bool Bind() {
    ZPrimMeshView view;
    if (!ReadMeshView(this->m_Prim, m_Layout, view)) return false;
    this->SetView(view);
    return true;
  }
  // A new unbound accessor of the same class on the same prim.
  virtual ZPrimAccessMeshD3D* MakeSibling() const = 0;
  // Called on a fresh copy's record before it is bound (the legacy class stamps its serial).
  virtual void StampCopy(std::uint8_t* record) { (void)record; }
  // The position of vertex `index` (checked against the vertex count).
  const std::uint8_t* VertexAt(std::uint32_t index) const;

 private:
  void MakeCopyOf(const ZPrimAccessMeshD3D& source, int triangleCount, int vertexCount);
  std::uint16_t IndexAt(std::uint32_t at) const;
  bool TriangleTouchesBox(std::uint32_t triangle, const float boxMin[3], const float boxMax[3], float* corners) const;

  ZMeshVertexLayout m_Layout;
  // The editable copy's storage (unused on a mesh of the prim data).
  bool m_HasCopy = false;
  std::array<std::uint8_t, primdata::mesh::kWeightedRecordSize> m_CopyRecord{};
  std::array<std::uint8_t, 4> m_CopyTable{};
  std::array<std::uint8_t, primdata::mesh::kSubMeshSize> m_CopySubMesh{};
  std::uint8_t* m_pCopyVertices = nullptr;
  std::uint8_t* m_pCopyIndices = nullptr;
  PrimRef m_CopyRefs[5] = {};  // record, table, sub-mesh, vertices, indices
};

extern template class ZPrimAccessMeshD3D<ZPrimAccessMesh>;
extern template class ZPrimAccessMeshD3D<ZPrimAccessMeshWeighted>;

}  // namespace vq
