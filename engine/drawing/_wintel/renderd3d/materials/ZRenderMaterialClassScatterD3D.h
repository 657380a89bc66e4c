// The "ScatterMaterial" material: a scatter prim (a grid of ground points, each cell with one
// of eight scatter patterns, prepared with the level) becomes, once, a static field of small
// camera-facing blades (grass, leaves, pebbles) that the effect's vertex shader billboards.
// Only Mesh/Standard descriptions get a sub-class.
//
// A blade is four identical 20-byte vertices {root (3 x f32), colour ARGB, corner 0..3,
// size byte, variant >> 2, variant & 3} at a point of its triangle of the cell; its colour is
// the triangle's point colours blended by the sample's weights, the colour channels scaled by a
// random factor between the prim's minimum and maximum scales, drawn once a blade.
//
// The blades' indices are 16-bit and count from the object's first vertex, so at most 16,384
// blades (65,536 vertices) can be drawn: a field with more gets indices for its first rows only,
// as many whole rows as hold 16,384 blades or fewer (rows with empty cells counted by what
// they really hold).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "engine/drawing/material/ZStaticBufferAllocator.h"

namespace vq {

namespace scatter_vertex {
constexpr std::uint32_t kStride = 20;
constexpr std::uint32_t kColour = 12;
constexpr std::uint32_t kCorner = 16;  // 4 bytes: corner, size, variant high, variant low
constexpr std::uint32_t kMaxBlades = 16384;
}  // namespace scatter_vertex

// The blades of a scatter prim.
struct ZScatterBlades {
  std::uint32_t reserveVertices = 0;  // R x C x the largest pattern's blades x 4
  std::uint32_t blades = 0;           // every blade generated
  std::uint32_t indexedRows = 0;      // rows of cells that get indices
  std::vector<std::uint8_t> vertices;  // 4 x blades vertices of 20 bytes
  std::vector<std::uint16_t> indices;  // 6 a blade of the indexed rows
};

// Generates the blades of the scatter prim `prim`, calling `random` (a value in 0..1) once a
// blade in generation order. False (nothing generated) when the prim is no scatter field of
// format 1 that holds its grid, or a pattern names samples or variants its tables do not hold.
bool GenerateScatterBlades(PrimRef prim, float (*random)(void* self), void* self, ZScatterBlades& out);

class ZRenderMaterialClassScatterD3D final : public ZRenderMaterialClassMeshD3D {
 public:
  static constexpr const char* kRegisteredName = "ScatterMaterial";

  explicit ZRenderMaterialClassScatterD3D(const ZMaterialClassRegistration& registration);
  ZRenderMaterialClassScatterD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                                 ZD3DSharedResources* shared);
  // A ZRenderMaterialSubClassScatterD3D for mesh (8) / Standard (0); null otherwise.
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;
};

class ZRenderMaterialSubClassScatterD3D final : public ZRenderMaterialSubClassMeshD3D {
 public:
  ZRenderMaterialSubClassScatterD3D(const char* name, ZRenderMaterialClassScatterD3D* owner, std::uint32_t value);
  // The blade declaration: root, colour, and the word (corner, size, variant high, low).
  static const d3d9::VertexElement* DeclarationElements();
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;
};

class ZRenderObjectScatterD3D final : public ZRenderObjectD3D {
 public:
  // Random factors from the system interface's RandomUnit.
  ZRenderObjectScatterD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material, PrimRef prim);
  // Random factors from `random`.
  ZRenderObjectScatterD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material, PrimRef prim,
                          float (*random)(void* self), void* self);
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;

  ZRenderMaterialClassMeshD3D& GetOwner() const { return m_Owner; }
  const ZStaticBufferRange& GetVertices() const { return m_Vertices; }
  const ZRenderParamBlock& GetIndices() const { return m_Indices; }
  std::uint32_t GetBladeCount() const { return m_lBlades; }
  std::uint32_t GetIndexedBlades() const { return m_lIndexedBlades; }

 private:
  ZRenderMaterialClassMeshD3D& m_Owner;
  ZStaticBufferRange m_Vertices;
  ZRenderParamBlock m_Indices;
  std::uint32_t m_lBlades = 0;
  std::uint32_t m_lIndexedBlades = 0;
};

class ZRenderObjectInstanceScatterD3D final : public ZRenderObjectInstanceD3D {
 public:
  ZRenderObjectInstanceScatterD3D(ZRenderObjectScatterD3D& object, std::uint32_t owner)
      : ZRenderObjectInstanceD3D(object, owner) {}
  // Stream 0 the blades (stride 20), the static indices, one list draw.
  void Draw(ZMaterialDrawContext& context) override;
};

}  // namespace vq
