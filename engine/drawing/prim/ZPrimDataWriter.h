// ZPrimDataWriter: builds prim data in memory. Blocks of any prim type (or any data block) are
// added under handles 1, 2, ... in turn; Write lays out the header (handle 0), the blocks in
// the chosen storage order and the 16-byte handle records behind them. Tests, fuzz seeds and
// the content tool build their "prm" entries with it; the builders below write each prim type
// at the offsets of ZPrimData.h.
//
// ZPrimRecord is a zero-filled byte block with little-endian setters at offsets, for records
// the builders do not cover (or to damage one on purpose).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

struct ZSkeletonPrim;

struct ZPrimRecord {
  std::vector<std::uint8_t> bytes;

  explicit ZPrimRecord(std::size_t size = 0) : bytes(size, 0) {}
  // A prim record of `size` bytes with the common header's type set.
  static ZPrimRecord Prim(std::uint16_t type, std::size_t size);

  ZPrimRecord& U8(std::size_t at, std::uint8_t v);
  ZPrimRecord& U16(std::size_t at, std::uint16_t v);
  ZPrimRecord& U32(std::size_t at, std::uint32_t v);
  ZPrimRecord& F32(std::size_t at, float v);
  ZPrimRecord& F32s(std::size_t at, const float* v, std::size_t n);
  ZPrimRecord& Bytes(std::size_t at, const void* data, std::size_t n);
  // Grows the block with zeros to at least `size` bytes.
  ZPrimRecord& Grow(std::size_t size);
};

class ZPrimDataWriter {
 public:
  enum class Order { kHandle, kReverse, kShuffled };

  // Adds a block under the next handle; `refs` is its reference count (0: a dead handle whose
  // bytes are still stored).
  PrimRef Add(std::vector<std::uint8_t> bytes, std::uint32_t refs = 1);
  PrimRef Add(const ZPrimRecord& record, std::uint32_t refs = 1) { return Add(record.bytes, refs); }
  // A handle whose block is set later (records that refer to each other).
  PrimRef Reserve() { return Add(std::vector<std::uint8_t>{}, 1); }
  void Set(PrimRef handle, std::vector<std::uint8_t> bytes);
  void Set(PrimRef handle, const ZPrimRecord& record) { Set(handle, record.bytes); }
  std::vector<std::uint8_t>& Block(PrimRef handle);
  void SetRefs(PrimRef handle, std::uint32_t refs);
  // Handles so far, handle 0 (the header) included.
  std::uint32_t HandleCount() const { return std::uint32_t(m_Blocks.size() + 1); }

  // A data resource of the engine (id nonzero, unique); written into the resource directory.
  void AddResource(std::uint32_t id, std::vector<std::uint8_t> bytes);

  // The order in which blocks are stored behind the header (shuffled: by `seed`, repeatable).
  void SetOrder(Order order, std::uint32_t seed = 0) {
    m_Order = order;
    m_Seed = seed;
  }
  // The "prm" bytes.
  std::vector<std::uint8_t> Write() const;

  // --- Builders; each returns the handle of the prim record (or block) it adds. ---
  struct MeshDesc {
    std::uint16_t materialId = 0;
    std::uint8_t layerMask = 1;
    std::uint8_t meshClass = 0;
    std::uint8_t meshFlags = 0;
    std::uint8_t passMask = 1;
    std::uint8_t variant = 0;
    std::uint32_t decalFlags = 0;
    std::uint32_t flags = 0;
    std::uint32_t animCount = 0;       // vertex frames (0 or 1: one)
    std::uint32_t values[2] = {0, 0};  // written when recordSize is 64 or more
    // The collision flag word, written when non-zero (the record then grows to at least
    // mesh::kCollisionRecordSize bytes); 0: the mesh never collides.
    std::uint32_t collisionFlags = 0;
    std::uint32_t recordSize = primdata::mesh::kRecordSize;
    std::uint32_t vertexStride = primdata::mesh::kVertexStandard;
    std::uint32_t vertexCount = 0;
    std::vector<std::uint8_t> vertices;  // vertexCount (x frames) vertices of vertexStride bytes
    std::vector<std::uint16_t> indices;  // one triangle-list block
  };
  // Mesh record, sub-mesh table, sub-mesh record, vertex data and index block.
  PrimRef AddMesh(const MeshDesc& desc);

  struct BoneRecordDesc {
    std::uint32_t boneCount = 0;
    // definitions, default pose, rest transforms, array B, channel table, array A, array C
    std::vector<std::uint8_t> arrays[7];
    std::uint32_t values[6] = {};
    std::uint16_t lodCounts[8] = {};
  };
  // The bone record and its arrays (an empty array gets no block).
  PrimRef AddBoneRecord(const BoneRecordDesc& desc);

  struct ModelDesc {
    std::uint8_t layerMask = 1;
    std::uint32_t flags = 0;
    std::vector<PrimRef> subPrims;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    PrimRef boneRecord = 0;       // sets flag bit 0 and adds a bone link
    PrimRef reflector = 0;        // settings block; the link gets its third word
    bool cullingPlanes = false;
    float culling[8] = {};        // two planes when cullingPlanes
    PrimRef next = 0;
    std::uint32_t collisionOctree = 0;  // the meshes' collision octree field (ZPrimCollision.h)
  };
  PrimRef AddModel(const ModelDesc& desc);

  struct LightDesc {
    std::uint8_t kind = primdata::light::kKindPoint;
    std::uint16_t lightFlags = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
    float intensity = 1.0f;
    std::uint32_t texture = 0;
    std::uint32_t parameter = 0;
    float nearRange = 0.0f;
    float range = 10.0f;
    float outer = 0.5f, inner = 0.25f;  // cone kinds
    std::uint32_t projector = 0;
  };
  // The record of the kind's size with the derived values (reciprocals, cosines) filled.
  PrimRef AddLight(const LightDesc& desc);

  PrimRef AddBox(const float centre[3], const float half[3], const std::vector<std::uint8_t>& trailing = {});
  PrimRef AddFlatArea(float minX, float minZ, float maxX, float maxZ);
  PrimRef AddSprite(std::uint16_t textureId, std::uint32_t kind, std::uint32_t flags);

  // A bounds block (types 0, 1, 6) and a plane list (four floats a plane).
  PrimRef AddBounds(const float min[3], const float max[3]);
  PrimRef AddPlanes(const std::vector<float>& planes);
  PrimRef AddPlaneVolume(const float min[3], const float max[3], const std::vector<float>& planes);

  struct LegacyMeshDesc {
    std::uint16_t type = primdata::kTypeLegacyMesh;  // 0, 1 or 4
    std::uint16_t legacyMaterial = 0;
    std::uint16_t materialId = 0;
    std::uint32_t meshFlags = 0;
    std::uint32_t frameCount = 1;
    std::uint16_t vertexCount = 0;     // per frame
    std::vector<std::uint8_t> vertices;  // vertexCount x frames x (36 or, type 1, 52) bytes
    std::vector<std::vector<std::uint16_t>> strips;  // empty: a triangle list
    bool bounds = true;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    float fade[2] = {1.0f, 0.0f};
    std::uint32_t boneCount = 0;       // type 1
    PrimRef boneArrays[7] = {};        // type 1: rest, A, default pose, B, definitions, channels, C
    PrimRef extra[2] = {};             // type 4
    std::uint32_t collisionFlags = 0;   // type 0: the collision flag word
    std::uint32_t collisionOctree = 0;  // type 0: the collision octree field (ZPrimCollision.h)
  };
  PrimRef AddLegacyMesh(const LegacyMeshDesc& desc);

  // A water surface's mesh record (type mesh, the water layout of ZPrimData.h): C x R cells of
  // `size` over x and z from (x0, z0), at height y, with four sine waves {direction x, direction
  // z, speed, wave length, amplitude} and the texture coordinates of its first point and spans.
  struct WaterDesc {
    std::uint16_t materialId = 0;
    std::uint32_t flags = 0;
    std::uint32_t cells[2] = {1, 1};
    float size[2] = {100.0f, 100.0f};
    float origin[3] = {0.0f, 0.0f, 0.0f};  // x0, y, z0
    float waves[primdata::water::kWaveCount][5] = {};
    float uvOrigin[2] = {0.0f, 0.0f};
    float uvSpan[2] = {1.0f, 1.0f};
  };
  PrimRef AddWater(const WaterDesc& desc);

  // A spline prim of `knots` knots (nine floats each).
  PrimRef AddSpline(const std::vector<float>& knotFloats);

  // The bytes of a 36-byte legacy vertex and of a legacy index block of strips.
  static std::vector<std::uint8_t> LegacyVertex(const float p[3], const float n[3], std::uint32_t colour, float u,
                                                float v);
  static std::vector<std::uint8_t> Strips(const std::vector<std::vector<std::uint16_t>>& strips);
  // An index block of one triangle-list block.
  static std::vector<std::uint8_t> IndexBlock(const std::vector<std::uint16_t>& indices);

 private:
  struct Stored {
    std::vector<std::uint8_t> bytes;
    std::uint32_t refs = 1;
  };
  std::vector<Stored> m_Blocks;  // handle h at m_Blocks[h - 1]
  struct Resource {
    std::uint32_t id;
    PrimRef handle;
  };
  std::vector<Resource> m_Resources;
  Order m_Order = Order::kHandle;
  std::uint32_t m_Seed = 0;
};

// The bone record of a skeleton: its bone count and its bone arrays (ZSkeletonPrim.h), no
// values and no level-of-detail counts.
ZPrimDataWriter::BoneRecordDesc BoneRecordOfSkeleton(const ZSkeletonPrim& skeleton);

}  // namespace vq
