// The render objects and object instances of the Standard material.
//
// A render object uploads the geometry of its prim's first sub-mesh once into the shared
// static buffers: the vertices (frames x vertices per frame of 40-byte vertices, or 52-byte
// weighted ones) into a range of the static vertex buffer and the index blocks into ranges of
// the static 16-bit index buffer. A small static mesh (at most 256 vertices, sub type
// Standard, mesh flag byte 0) is merged instead: it uploads nothing, and each of its instances
// writes its vertices moved into world space, with their lighting words, into its own range,
// so that merged instances share one declaration, one stream and one draw per batch.
//
// A static or tweened instance owns a lighting range in the static vertex buffer: per vertex
// one word (low quality) or three (high), or in merged mode a whole merged vertex (44 or 52
// bytes, its start a multiple of that stride so the start / stride is a vertex index).
// UpdateColours fills it from the CPU lighting (ZLightingBatch.h) in batches of 32 vertices,
// against light records (ZLightRecord) in the geom's frame: in low quality the diffuse
// lighting with the lights lit on request, in high quality the diffuse, dominant-light and
// secondary results without them. Rigid and weighted instances have nothing of their own.
//
// A range that cannot be had stays empty: the object or instance then draws nothing and is
// skipped by UpdateColours and the merged batches.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"
#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

class ZRenderMaterialClassMeshD3D;
class ZRenderMaterialClassStandardD3D;
class ZRenderMaterialInstance;
class ZDirect3DDevice;

// What a Standard render object reads of its mesh prim.
struct ZStandardMeshData {
  const std::uint8_t* record = nullptr;
  std::uint8_t meshClass = 0;  // record byte 12: 1 tweened
  std::uint8_t meshFlags = 0;  // record byte 13: bits 0-2 orientation, bit 3 vertices may change
  std::uint32_t flags = 0;     // record word 28: bit 7 lit
  std::uint32_t frames = 1;    // vertex-animation frames (1 without animation)
  std::uint16_t firstFrame = 0, frameStep = 0;  // record 48, 50
  std::uint32_t verticesPerFrame = 0;
  std::uint32_t subValue = 0;        // the sub-mesh record's value, kept with its index blocks
  std::uint8_t* vertices = nullptr;  // frames x verticesPerFrame vertices, in the prim data
  // A copy of the index blocks: the block count, then per block its count and its indices.
  std::vector<std::uint16_t> indexLayout;
  std::uint32_t indexTotal = 0;  // indices of all blocks

  static constexpr std::uint32_t kFlagLit = 1u << 7;
  static constexpr std::uint8_t kMeshFlagDynamic = 1u << 3;
  bool IsLit() const { return (flags & kFlagLit) != 0; }
  bool IsDynamic() const { return (meshFlags & kMeshFlagDynamic) != 0; }
  std::uint32_t VertexCount() const { return frames * verticesPerFrame; }
};

// Reads the mesh `prim` names for vertices of `stride` bytes: its record, sub-mesh `subMesh`
// of its sub-mesh table, vertices and index blocks, every size checked against its block and
// every index below the vertices per frame. False (nothing read) when anything does not fit,
// a sub-mesh past the table's end included.
bool ReadStandardMesh(PrimRef prim, std::uint32_t stride, ZStandardMeshData& out, std::uint32_t subMesh = 0);

// The geometry a render object keeps in the static buffers.
class ZStandardGeometryD3D {
 public:
  // Uploads `vertexCount` vertices of `stride` bytes (from `vertices`, else `mesh`'s own) and
  // the index blocks of `mesh` with the block value `value`; a range that cannot be had stays
  // empty.
  void Upload(const ZRenderMaterialClassMeshD3D& owner, const ZStandardMeshData& mesh, std::uint32_t vertexCount,
              std::uint32_t stride, const std::uint8_t* vertices = nullptr, std::uint32_t value = 0);
  // Copies `mesh`'s vertices over the static copy again (nothing without one).
  void RefreshVertices(const ZRenderMaterialClassMeshD3D& owner, const ZStandardMeshData& mesh);
  // Stream 0 from the static copy at `byteOffset` past its start, then one draw per index block.
  void Draw(const ZRenderMaterialClassMeshD3D& owner, std::uint32_t byteOffset) const;
  // The shared static index buffer as indices, then Draw from the start of the static copy.
  void DrawIndexed(const ZRenderMaterialClassMeshD3D& owner) const;
  bool CanDraw() const { return !m_Vertices.IsEmpty() && !m_Indices.IsEmpty(); }
  const ZStaticBufferRange& GetVertexRange() const { return m_Vertices; }
  const ZRenderParamBlock& GetIndexRanges() const { return m_Indices; }

 private:
  ZStaticBufferRange m_Vertices;
  ZRenderParamBlock m_Indices;
};

// A static or tweened mesh.
class ZRenderObjectStandardMeshD3D final : public ZRenderObjectD3D {
 public:
  static constexpr std::uint32_t kMaxMergedVertices = 256;

  ZRenderObjectStandardMeshD3D(ZRenderMaterialClassStandardD3D& owner, ZRenderMaterialInstance* material,
                               PrimRef prim, std::uint16_t subType);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
  void Hook() override { RefreshVertices(); }
  // Copies the prim's vertices over the static copy when the prim's vertices may change.
  void RefreshVertices();

  ZRenderMaterialClassStandardD3D& GetOwner() const { return m_Owner; }
  bool IsReadable() const { return m_bReadable; }
  const ZStandardMeshData& GetMesh() const { return m_Mesh; }
  bool IsMerged() const { return m_bMerged; }
  std::uint32_t GetIndexTotal() const { return m_Mesh.indexTotal; }
  const ZStandardGeometryD3D& GetGeometry() const { return m_Geometry; }

 private:
  ZRenderMaterialClassStandardD3D& m_Owner;
  ZStandardMeshData m_Mesh;
  bool m_bReadable = false;
  bool m_bMerged = false;
  ZStandardGeometryD3D m_Geometry;
};

// A rigid (40-byte vertices) or weighted (52-byte) mesh.
class ZRenderObjectStandardMeshSkinD3D : public ZRenderObjectD3D {
 public:
  void Hook() override { RefreshVertices(); }
  // Copies the first sub-mesh's vertices over the static copy when the prim's vertices may
  // change (the rigid mesh never does).
  virtual void RefreshVertices();
  ZRenderMaterialClassStandardD3D& GetOwner() const { return m_Owner; }
  const ZStandardMeshData& GetMesh() const { return m_Mesh; }
  const ZStandardGeometryD3D& GetGeometry() const { return m_Geometry; }
  std::uint32_t GetStride() const { return m_lStride; }

 protected:
  ZRenderObjectStandardMeshSkinD3D(ZRenderMaterialClassStandardD3D& owner, ZRenderMaterialInstance* material,
                                   PrimRef prim, std::uint32_t stride);

 private:
  ZRenderMaterialClassStandardD3D& m_Owner;
  ZStandardMeshData m_Mesh;
  bool m_bReadable = false;
  std::uint32_t m_lStride;
  ZStandardGeometryD3D m_Geometry;
};

class ZRenderObjectStandardMeshRigidD3D final : public ZRenderObjectStandardMeshSkinD3D {
 public:
  ZRenderObjectStandardMeshRigidD3D(ZRenderMaterialClassStandardD3D& owner, ZRenderMaterialInstance* material,
                                    PrimRef prim);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
  void RefreshVertices() override {}
};

class ZRenderObjectStandardMeshWeightedD3D final : public ZRenderObjectStandardMeshSkinD3D {
 public:
  ZRenderObjectStandardMeshWeightedD3D(ZRenderMaterialClassStandardD3D& owner, ZRenderMaterialInstance* material,
                                       PrimRef prim);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

// One placed static or tweened mesh with its own lighting stream.
class ZRenderObjectInstanceStandardMeshD3D final : public ZRenderObjectInstanceD3D {
 public:
  ZRenderObjectInstanceStandardMeshD3D(ZRenderObjectStandardMeshD3D& object, std::uint32_t owner);
  // The lighting range goes, then the object reference.
  ~ZRenderObjectInstanceStandardMeshD3D() override;

  // Shared mode: the static copy and the lighting as streams 0 and 1 (a tweened mesh's two key
  // frames as streams 0 to 3), then one draw per index block. Merged instances draw in their
  // sub-class's batches, not here.
  void Draw(ZMaterialDrawContext& context) override;
  // Fills the lighting range from `lights` (`count` ZLightRecords, 0..12): only for a lit
  // mesh, a dirty instance or a mesh whose vertices may change. True when it wrote.
  bool UpdateColours(const void* lights, int count) override;

  ZRenderObjectStandardMeshD3D& GetStandardObject() const;
  bool IsMerged() const { return m_bMerged; }
  const ZStaticBufferRange& GetLighting() const { return m_Lighting; }
  // The key frames a tweened mesh draws at animation position `position`: k and
  // min(k + 1, frames - 1), k = 0 at position 0, else trunc((position - first) / step) kept
  // inside 0 .. frames - 1.
  static void KeyFrames(const ZStandardMeshData& mesh, float position, std::uint32_t& k, std::uint32_t& k2);

 private:
  void WriteShared(std::uint8_t* destination, const void* lights, int count);
  void WriteMerged(std::uint8_t* destination, const void* lights, int count);

  ZStaticBufferRange m_Lighting;
  bool m_bMerged;
};

// One placed rigid or weighted mesh: stream 0 the object's static copy, one draw per block.
class ZRenderObjectInstanceStandardMeshSkinD3D : public ZRenderObjectInstanceD3D {
 public:
  void Draw(ZMaterialDrawContext& context) override;

 protected:
  ZRenderObjectInstanceStandardMeshSkinD3D(ZRenderObjectStandardMeshSkinD3D& object, std::uint32_t owner)
      : ZRenderObjectInstanceD3D(object, owner) {}
};

class ZRenderObjectInstanceStandardMeshRigidD3D final : public ZRenderObjectInstanceStandardMeshSkinD3D {
 public:
  ZRenderObjectInstanceStandardMeshRigidD3D(ZRenderObjectStandardMeshRigidD3D& object, std::uint32_t owner);
};

class ZRenderObjectInstanceStandardMeshWeightedD3D final : public ZRenderObjectInstanceStandardMeshSkinD3D {
 public:
  ZRenderObjectInstanceStandardMeshWeightedD3D(ZRenderObjectStandardMeshWeightedD3D& object, std::uint32_t owner);
};

}  // namespace vq
