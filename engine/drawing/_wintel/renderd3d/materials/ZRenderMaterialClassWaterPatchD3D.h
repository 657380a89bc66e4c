// The "WaterSurface" material: water patches, flat grids of vertices built from a water prim,
// lit per vertex on the CPU like static meshes (always lit) and disturbed by the ripples of the
// water manager (ZWaterManager.h). Only Mesh/Standard descriptions get a sub-class.
//
// A water prim of C x R cells makes (R + 1) x (C + 1) grid vertices of 48 bytes {position,
// colour ARGB (opaque white), u, v, tangent (1, 0, 0), binormal (0, 0, 1)} and 6 x R x C
// 16-bit indices counted from the object's first vertex, so a grid holds at most 65,536 points:
// a larger one (or one without cells) is refused and draws nothing.
//
// Each instance holds one patch record of the process-wide water manager for its life (none
// when all are taken: it then gets no ripples). Its origin is the position of the instance's
// render entry plus the prim's (x0, 0, z0), set whenever the instance is lit or drawn. Each
// draw writes the wave stream: a 16-byte vector (slope x, 1, slope z, height) a grid point in
// the dynamic vertex buffer, flat without ripples (ComputeWaveStream).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct ZWaterPatch;

namespace water_vertex {
constexpr std::uint32_t kStride = 48;
constexpr std::uint32_t kColour = 12;
constexpr std::uint32_t kTexCoord = 16;
constexpr std::uint32_t kTangent = 24;
constexpr std::uint32_t kBinormal = 36;
constexpr std::uint32_t kWaveStride = 16;
constexpr std::uint32_t kMaxPoints = primdata::water::kMaxGridPoints;
}  // namespace water_vertex

// What a water render object reads of its prim.
struct ZWaterGrid {
  std::uint32_t columns = 0, rows = 0;  // cells along x and z
  float sizeX = 0, sizeZ = 0;
  float x0 = 0, y = 0, z0 = 0;
  float u0 = 0, v0 = 0, uSpan = 0, vSpan = 0;
  std::uint32_t PointCount() const { return (columns + 1) * (rows + 1); }
};

// Reads the water prim `prim`; false when it is no water record, has no cells or more than
// 65,536 grid points.
bool ReadWaterGrid(PrimRef prim, ZWaterGrid& out);
// The grid's vertices (48 bytes each, row after row) and its indices.
void BuildWaterVertices(const ZWaterGrid& grid, std::vector<std::uint8_t>& vertices);
void BuildWaterIndices(const ZWaterGrid& grid, std::vector<std::uint16_t>& indices);
// Writes the wave vector of every grid point of `patch`'s grid at `out` (16 bytes each): flat
// (0, 1, 0, 0), plus every gathered ripple's slope and height at the points inside its radius
// within its square clamped to the grid. `vertices` are the grid's vertices, `world` the
// patch's world transform. Without a patch every vector is flat. A point at a ripple's centre
// takes its height but no slope.
void ComputeWaveStream(const ZWaterPatch* patch, const ZWaterGrid& grid, const std::uint8_t* vertices,
                       const ZMatPos& world, std::uint8_t* out);

class ZRenderMaterialClassWaterPatchD3D final : public ZRenderMaterialClassMeshD3D {
 public:
  static constexpr const char* kRegisteredName = "WaterSurface";
  static constexpr const char* kObjectName = "WaterPatchMaterial";

  explicit ZRenderMaterialClassWaterPatchD3D(const ZMaterialClassRegistration& registration);
  ZRenderMaterialClassWaterPatchD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                                    ZD3DSharedResources* shared);
  // A ZRenderMaterialSubClassWaterPatchD3D for mesh (8) / Standard (0); null otherwise.
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;
  // The declaration's elements in the low or high lighting form.
  static const d3d9::VertexElement* DeclarationElements(bool high);
};

class ZRenderMaterialSubClassWaterPatchD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassWaterPatchD3D(const char* name, ZRenderMaterialClassWaterPatchD3D* owner,
                                       std::uint32_t value);
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
};

class ZRenderObjectWaterPatchD3D final : public ZRenderObjectD3D {
 public:
  ZRenderObjectWaterPatchD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material, PrimRef prim);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;

  ZRenderMaterialClassMeshD3D& GetOwner() const { return m_Owner; }
  bool IsReadable() const { return m_bReadable; }
  const ZWaterGrid& GetGrid() const { return m_Grid; }
  const std::vector<std::uint8_t>& GetVertexCopy() const { return m_Copy; }
  const ZStaticBufferRange& GetVertices() const { return m_Vertices; }
  const ZRenderParamBlock& GetIndices() const { return m_Indices; }
  bool IsHighQualityLighting() const { return m_bHighQualityLighting; }

 private:
  ZRenderMaterialClassMeshD3D& m_Owner;
  ZWaterGrid m_Grid;
  bool m_bReadable = false;
  bool m_bHighQualityLighting;
  std::vector<std::uint8_t> m_Copy;  // the grid's vertices
  ZStaticBufferRange m_Vertices;
  ZRenderParamBlock m_Indices;
};

class ZRenderObjectInstanceWaterPatchD3D final : public ZRenderObjectInstanceD3D {
 public:
  // Reserves the lighting range and registers a patch with the water manager (made when
  // there is none).
  ZRenderObjectInstanceWaterPatchD3D(ZRenderObjectWaterPatchD3D& object, std::uint32_t owner);
  // The patch leaves the water manager, the lighting range goes.
  ~ZRenderObjectInstanceWaterPatchD3D() override;

  // Streams 0 the grid, 1 the lighting, 2 the wave stream written now; one list draw.
  void Draw(ZMaterialDrawContext& context) override;
  // The lighting words of every grid point from `lights` (`count` ZLightRecords), normal
  // (0, 1, 0), as the Standard material packs them. Returns false.
  bool UpdateColours(const void* lights, int count) override;

  ZRenderObjectWaterPatchD3D& GetWaterObject() const;
  ZWaterPatch* GetPatch() const { return m_pPatch; }
  const ZStaticBufferRange& GetLighting() const { return m_Lighting; }
  // The patch record's grid and origin from the render entry's position; nothing without a
  // patch.
  void RefreshPatch();

 private:
  ZStaticBufferRange m_Lighting;
  ZWaterPatch* m_pPatch = nullptr;
};

}  // namespace vq
