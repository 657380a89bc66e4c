/*
 * Draws rippling water patches from a flat, regular grid described by a prim. The render object
 * reads the grid, uploads its points and indices once, and keeps a copy of the points in memory.
 * Each instance adds a range of lighting colours and a patch registered with the water manager,
 * whose ripples it reads back. UpdateColours lights the kept points into the second stream, while
 * Draw recomputes the third, the waves, every time. Point p has to mean the same grid point in all
 * three streams, since one index list addresses them together.
 */
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassWaterPatchD3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZMeshLightingD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/lighting/ZLightingBatch.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/water/ZWaterManager.h"

namespace vq {

namespace material_water_d3d {

using d3d9::DeclType;
using d3d9::DeclUsage;
using d3d9::VertexElement;
namespace wp = primdata::water;

constexpr VertexElement WaterElement(std::uint16_t stream, std::uint16_t offset, DeclType type, DeclUsage usage,
                          std::uint8_t index) {
  return VertexElement{stream, offset, type, d3d9::kDeclMethodDefault, usage, index};
}

// The five elements both declarations share. The parameter is the usage index of the vertex's own
// colour, which has to step aside for the lighting colours of stream 1: they take index 0 in the
// low layout and 0 to 2 in the high one.
#define VQ_WATER_STREAM0(colour)                                                                             \
  WaterElement(0, 0, DeclType::Float3, DeclUsage::Position, 0), WaterElement(0, water_vertex::kColour, DeclType::Color, DeclUsage::Color, colour), \
      WaterElement(0, water_vertex::kTexCoord, DeclType::Float2, DeclUsage::TexCoord, 0),                                            \
      WaterElement(0, water_vertex::kTangent, DeclType::Float3, DeclUsage::Tangent, 0), WaterElement(0, water_vertex::kBinormal, DeclType::Float3, DeclUsage::Binormal, 0)

// One lighting colour a point, so the vertex's own colour becomes colour 1.
constexpr VertexElement kWaterLow[] = {VQ_WATER_STREAM0(1), WaterElement(1, 0, DeclType::Color, DeclUsage::Color, 0),
                                  WaterElement(2, 0, DeclType::Float4, DeclUsage::Normal, 0), d3d9::kDeclEnd};
// Three lighting colours a point at bytes 0, 4 and 8, so the vertex's own colour becomes colour 3.
constexpr VertexElement kWaterHigh[] = {VQ_WATER_STREAM0(3),
                                   WaterElement(1, 0, DeclType::Color, DeclUsage::Color, 0),
                                   WaterElement(1, 4, DeclType::Color, DeclUsage::Color, 1),
                                   WaterElement(1, 8, DeclType::Color, DeclUsage::Color, 2),
                                   WaterElement(2, 0, DeclType::Float4, DeclUsage::Normal, 0),
                                   d3d9::kDeclEnd};
#undef VQ_WATER_STREAM0

ZRenderMaterialClassD3D* CreateWater(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassWaterPatchD3D(record);
}

ZMaterialClassRegistration s_WaterRecord{ZRenderMaterialClassWaterPatchD3D::kRegisteredName, &CreateWater};
ZMaterialClassRegistrar s_WaterRegistrar(s_WaterRecord);

void StoreWaterFloat(std::uint8_t* p, float v) { StoreLE32(p, std::bit_cast<std::uint32_t>(v)); }

}  // namespace material_water_d3d

using namespace material_water_d3d;

const ZMaterialClassRegistration& WaterMaterialRegistration() { return s_WaterRecord; }

// Fills `out` only on success; a refused prim leaves it as it was. The block's size is checked
// before any field is loaded from it.
bool ReadWaterGrid(PrimRef prim, ZWaterGrid& out) {
  std::uint32_t size = 0;
  const std::uint8_t* r = ResolvePrimBlock(prim, size);
  if (!r || size < wp::kRecordSize || LoadLE16(r + primdata::kType) != primdata::kTypeMesh) return false;
  ZWaterGrid g;
  g.columns = LoadLE32(r + wp::kCellsX);
  // Zero cells either way are refused because later code divides by both counts. The limit is on
  // points, one more than the cells each way: 255 x 255 cells make 65,536 points and pass, 256 x
  // 255 make 65,792 and fail.
  g.rows = LoadLE32(r + wp::kCellsZ);
  // 16-bit indices reach 65,536 grid points.
  if (g.columns == 0 || g.rows == 0 || std::uint64_t(g.columns + 1ull) * (g.rows + 1ull) > water_vertex::kMaxPoints) return false;
  g.sizeX = LoadLEFloat(r + wp::kSize);
  g.sizeZ = LoadLEFloat(r + wp::kSize + 4);
  g.x0 = LoadLEFloat(r + wp::kOrigin);
  g.y = LoadLEFloat(r + wp::kOrigin + 4);
  g.z0 = LoadLEFloat(r + wp::kOrigin + 8);
  g.u0 = LoadLEFloat(r + wp::kUvOrigin);
  g.v0 = LoadLEFloat(r + wp::kUvOrigin + 4);
  g.uSpan = LoadLEFloat(r + wp::kUvSpan);
  g.vSpan = LoadLEFloat(r + wp::kUvSpan + 4);
  out = g;
  return true;
}

// Writes the points row by row, so point (i, j) is number i x (columns + 1) + j. The index,
// lighting and wave code all count on this order.
void BuildWaterVertices(const ZWaterGrid& g, std::vector<std::uint8_t>& vertices) {
  // The zero fill supplies the tangent and binormal components that are not written below.
  vertices.assign(std::size_t(g.PointCount()) * water_vertex::kStride, 0);
  std::uint8_t* v = vertices.data();
  for (std::uint32_t i = 0; i <= g.rows; ++i) {
    for (std::uint32_t j = 0; j <= g.columns; ++j, v += water_vertex::kStride) {
      // Multiplying before dividing by the cell count spreads the points over the whole size: with
      // x0 = 0, sizeX = 10 and 4 columns, x runs 0, 2.5, 5, 7.5, 10.
      StoreWaterFloat(v, g.x0 + float(j) * g.sizeX / float(g.columns));
      StoreWaterFloat(v + 4, g.y);
      StoreWaterFloat(v + 8, g.z0 + float(i) * g.sizeZ / float(g.rows));
      // UpdateColours reads this white back as the point's colour when it stages the lighting.
      StoreLE32(v + water_vertex::kColour, 0xFFFFFFFFu);
      StoreWaterFloat(v + water_vertex::kTexCoord, g.u0 + float(j) * g.uSpan / float(g.columns));
      StoreWaterFloat(v + water_vertex::kTexCoord + 4, g.v0 + float(i) * g.vSpan / float(g.rows));
      // Tangent (1, 0, 0), along the columns, and then binormal (0, 0, 1), along the rows; the + 8
      // picks the z component.
      StoreWaterFloat(v + water_vertex::kTangent, 1.0f);
      StoreWaterFloat(v + water_vertex::kBinormal + 8, 1.0f);
    }
  }
}

void BuildWaterIndices(const ZWaterGrid& g, std::vector<std::uint16_t>& indices) {
  indices.clear();
  indices.reserve(std::size_t(g.rows) * g.columns * 6);
  const std::uint32_t C = g.columns;
  for (std::uint32_t i = 0; i < g.rows; ++i) {
    for (std::uint32_t j = 0; j < C; ++j) {
      // A row holds C + 1 points, not C, so that is the step from one row to the next.
      const std::uint32_t v = i * (C + 1) + j;
      // Two triangles with the same winding that share the diagonal. With C = 2, the first cell of
      // the second row has v = 3 and gives 3, 4, 6 and 6, 4, 7. The 16-bit cast loses nothing for
      // a grid within ReadWaterGrid's point limit.
      for (std::uint32_t index : {v, v + 1, v + C + 1, v + C + 1, v + 1, v + C + 2})
        indices.push_back(std::uint16_t(index));
    }
  }
}

// Writes four floats a point: x slope, 1, z slope, height. Ripples add up, so overlapping ones
// combine in any order. `out` needs room for 16 bytes a point; a null patch gives still water.
void ComputeWaveStream(const ZWaterPatch* patch, const ZWaterGrid& g, const std::uint8_t* vertices,
                       const ZMatPos& world, std::uint8_t* out) {
  const std::uint32_t points = g.PointCount();
  // Built in floats, stored little-endian once at the end.
  std::vector<float> waves(std::size_t(points) * 4, 0.0f);
  // Still water is (0, 1, 0, 0), an upright normal with no height.
  for (std::uint32_t p = 0; p < points; ++p) waves[4 * p + 1] = 1.0f;
  const std::uint32_t rippleCount = patch ? std::min<std::uint32_t>(patch->rippleCount, ZWaterPatch::kMaxRipples) : 0;
  for (std::uint32_t r = 0; r < rippleCount; ++r) {
    const ZWaterRipple& ripple = *patch->ripples[r];
    // The cell sizes belong to the patch, not the ripple, so a bad one rules out every ripple. The
    // negated tests also catch NaN.
    if (!(patch->cellX > 0.0f) || !(patch->cellZ > 0.0f)) break;
    auto cell = [](float v, float origin, float size, std::uint32_t last) {
      const float c = std::trunc((v - origin) / size);
      // Catches NaN as well as positions before the origin. Both clamps come before the
      // conversion, because converting an out-of-range float to an unsigned integer is undefined.
      if (!(c > 0.0f)) return 0u;
      return c >= float(last) ? last : std::uint32_t(c);
    };
    // Limits the work to a box of points around the ripple. With origin 0, cells of 2, x = 5 and
    // radius 2, columns 1 to 3 are visited (x = 2, 4, 6), and the distance test then drops the
    // first. The last index is g.columns itself, as points outnumber cells by one.
    const std::uint32_t j0 = cell(ripple.x - ripple.radius, patch->originX, patch->cellX, g.columns);
    const std::uint32_t j1 = cell(ripple.x + ripple.radius, patch->originX, patch->cellX, g.columns);
    const std::uint32_t i0 = cell(ripple.z - ripple.radius, patch->originZ, patch->cellZ, g.rows);
    const std::uint32_t i1 = cell(ripple.z + ripple.radius, patch->originZ, patch->cellZ, g.rows);
    const float radius2 = ripple.radius * ripple.radius;
    for (std::uint32_t i = i0; i <= i1; ++i) {
      for (std::uint32_t j = j0; j <= j1; ++j) {
        const std::uint32_t p = i * (g.columns + 1) + j;
        const std::uint8_t* v = vertices + std::size_t(p) * water_vertex::kStride;
        ZVec3 q{LoadLEFloat(v), LoadLEFloat(v + 4), LoadLEFloat(v + 8)};
        ZMat3::RotateVec(q, q, world.rot);
        // Distance is measured in the horizontal plane, so the point's height plays no part.
        const float dx = q.x + world.pos.x - ripple.x, dz = q.z + world.pos.z - ripple.z;
        const float d2 = dx * dx + dz * dz;
        // Needed even inside the box: its corners lie beyond the radius, and a ripple off the
        // patch is clamped onto edge points it does not reach.
        if (!(d2 < radius2)) continue;
        const float d = std::sqrt(d2);
        const float phase = d * ripple.waveNumber + ripple.phase;
        // The strength falls in a straight line with distance: amplitude 2 and falloff 0.1 leave 1
        // at d = 5.
        const float m = ripple.amplitude * (1.0f - ripple.falloff * d);
        float* w = &waves[4 * std::size_t(p)];
        // At the very centre there is no direction to slope in and the division would be by zero;
        // the height below is still added.
        if (d > 0.0f) {
          // The sine's derivative along the radius, leaving out the falloff's own slope. Dividing
          // by d here turns dx and dz into a unit direction.
          const float slope = m * ripple.waveNumber * std::cos(phase) / d;
          w[0] += dx * slope;
          w[2] += dz * slope;
        }
        w[3] += m * std::sin(phase);
      }
    }
  }
  for (std::size_t i = 0; i < waves.size(); ++i) StoreWaterFloat(out + 4 * i, waves[i]);
}

ZRenderMaterialClassWaterPatchD3D::ZRenderMaterialClassWaterPatchD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassWaterPatchD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassWaterPatchD3D::ZRenderMaterialClassWaterPatchD3D(const ZMaterialClassRegistration& registration,
                                                                     ZDirect3DDevice* device,
                                                                     ZD3DSharedResources* shared)
    : ZRenderMaterialClassMeshD3D(registration, device, shared) {}

// The tables are static, so the returned pointer stays valid.
const d3d9::VertexElement* ZRenderMaterialClassWaterPatchD3D::DeclarationElements(bool high) { return high ? kWaterHigh : kWaterLow; }

ZRenderMaterialSubClassD3D* ZRenderMaterialClassWaterPatchD3D::CreateSubClass(const char* name,
                                                                              std::uint16_t objectType,
                                                                              std::uint16_t subType,
                                                                              std::uint32_t value) {
  if (objectType != ZRenderMaterialRecord::kObjectMesh || subType != 0) return nullptr;
  return new ZRenderMaterialSubClassWaterPatchD3D(name, this, value);
}

ZRenderMaterialSubClassWaterPatchD3D::ZRenderMaterialSubClassWaterPatchD3D(const char* name,
                                                                           ZRenderMaterialClassWaterPatchD3D* owner,
                                                                           std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, 0, value,
                                     ZRenderMaterialClassWaterPatchD3D::DeclarationElements(
                                         owner->IsHighQualityLighting())) {}

ZRenderObject* ZRenderMaterialSubClassWaterPatchD3D::CreateRenderObject(PrimRef prim,
                                                                       ZRenderMaterialInstance& instance) {
  return new ZRenderObjectWaterPatchD3D(*GetMeshClass(), &instance, prim);
}

// --- Render object

ZRenderObjectWaterPatchD3D::ZRenderObjectWaterPatchD3D(ZRenderMaterialClassMeshD3D& owner,
                                                       ZRenderMaterialInstance* material, PrimRef prim)
    : ZRenderObjectD3D(material, prim), m_Owner(owner), m_bHighQualityLighting(owner.IsHighQualityLighting()) {
  // An unreadable prim leaves the object without vertices or indices, and Draw then returns early.
  m_bReadable = ReadWaterGrid(prim, m_Grid);
  if (!m_bReadable) return;
  // The copy outlives the upload because UpdateColours and ComputeWaveStream read the positions
  // from it; the indices are needed only for their upload.
  BuildWaterVertices(m_Grid, m_Copy);
  owner.UploadStaticVertices(m_Vertices, m_Grid.PointCount(), water_vertex::kStride, m_Copy.data(), m_Copy.size());
  std::vector<std::uint16_t> indices;
  BuildWaterIndices(m_Grid, indices);
  owner.UploadStaticIndices(m_Indices, indices);
}

ZRenderObjectInstance* ZRenderObjectWaterPatchD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceWaterPatchD3D(*this, owner);
}

// --- Instance

ZRenderObjectInstanceWaterPatchD3D::ZRenderObjectInstanceWaterPatchD3D(ZRenderObjectWaterPatchD3D& object,
                                                                       std::uint32_t owner)
    : ZRenderObjectInstanceD3D(object, owner) {
  // Without a grid the instance gets neither a lighting range nor a patch.
  if (!object.IsReadable()) return;
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  if (shared && shared->StaticVertexAllocator())
    m_Lighting.Alloc(object.GetGrid().PointCount(), standard_vertex::LightingStride(object.IsHighQualityLighting()),
                     *shared->StaticVertexAllocator(), 0);
  m_pPatch = CreateWaterManager().RegisterPatch(this);
  RefreshPatch();
}

ZRenderObjectInstanceWaterPatchD3D::~ZRenderObjectInstanceWaterPatchD3D() {
  // The manager is looked up here, not created, and may be null by now.
  if (m_pPatch)
    if (ZWaterManager* manager = GetWaterManager()) manager->UnregisterPatch(this);
  m_Lighting.Free();
}

ZRenderObjectWaterPatchD3D& ZRenderObjectInstanceWaterPatchD3D::GetWaterObject() const {
  return static_cast<ZRenderObjectWaterPatchD3D&>(*GetObject());
}

// Copies the grid's cell sizes and the entry's present position into the patch. It is called again
// before lighting and drawing so that the patch follows a moving owner. Dividing is fine because
// only a readable grid, with at least one cell each way, gets a patch.
void ZRenderObjectInstanceWaterPatchD3D::RefreshPatch() {
  if (!m_pPatch) return;
  const ZWaterGrid& g = GetWaterObject().GetGrid();
  m_pPatch->columns = g.columns;
  m_pPatch->rows = g.rows;
  m_pPatch->cellX = g.sizeX / float(g.columns);
  m_pPatch->cellZ = g.sizeZ / float(g.rows);
  // Neither the owner's rotation nor the prim's height moves the patch.
  const ZVec3 at = GetEntry() ? GetEntry()->GetTransform().pos : ZVec3{0, 0, 0};
  m_pPatch->originX = at.x + g.x0;
  m_pPatch->originY = at.y;
  m_pPatch->originZ = at.z + g.z0;
}

// Lights the points of the flat grid in batches and writes the resulting words to this instance's
// range of the static vertex buffer. Does nothing more than refresh the patch when there is no
// range or the buffer can't be locked.
bool ZRenderObjectInstanceWaterPatchD3D::UpdateColours(const void* lights, int count) {
  RefreshPatch();
  if (m_Lighting.IsEmpty()) return false;
  ZRenderObjectWaterPatchD3D& object = GetWaterObject();
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  // There is no Unlock in this method; Draw calls it when it fetches the buffer to bind.
  std::uint8_t* base = shared && shared->StaticVertices() ? shared->StaticVertices()->Lock() : nullptr;
  if (!base) return false;
  const bool high = object.IsHighQualityLighting();
  // Has to be the stride the range was allocated with; both come from the object's quality flag.
  const std::uint32_t stride = standard_vertex::LightingStride(high);
  const std::uint8_t* vertices = object.GetVertexCopy().data();
  const std::uint32_t total = m_Lighting.GetCount();
  static constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};
  // The last batch takes what is left: if a batch held 100 points, 250 would go as 100, 100 and
  // 50.
  for (std::uint32_t first = 0; first < total; first += ZLightingBatch::kMaxPoints) {
    const int n = int(std::min<std::uint32_t>(ZLightingBatch::kMaxPoints, total - first));
    // The batch is reached by reference and reused, so each group must be staged, lit and stored
    // before the next is staged.
    ZLightingBatch& b = GetLightingBatch();
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* v = vertices + std::size_t(first + std::uint32_t(i)) * water_vertex::kStride;
      const float position[3] = {LoadLEFloat(v), LoadLEFloat(v + 4), LoadLEFloat(v + 8)};
      StageLightingPoint(b, i, position, kUp, LoadLE32(v + water_vertex::kColour));
    }
    LightStagedPoints(b, n, lights, count, high);
    // The range's start is in bytes, while `first` counts points and needs the stride.
    std::uint8_t* words = base + m_Lighting.GetStart() + std::size_t(first) * stride;
    for (int i = 0; i < n; ++i, words += stride) StoreLightingWords(b, i, words, high);
  }
  return false;
}

void ZRenderObjectInstanceWaterPatchD3D::Draw(ZMaterialDrawContext& context) {
  ZRenderObjectWaterPatchD3D& object = GetWaterObject();
  ZDirect3DDevice* device = object.GetOwner().GetDevice();
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  // An empty range means that reading, uploading or allocating failed earlier; the whole patch is
  // then skipped, as all three streams and the indices are needed.
  if (object.GetVertices().IsEmpty() || object.GetIndices().IsEmpty() || m_Lighting.IsEmpty() || !device ||
      !shared || !shared->StaticVertices() || !shared->StaticIndices() || !shared->DynamicVertices())
    return;
  // Comes before the waves are computed, since they use the patch's origin and cell sizes.
  RefreshPatch();
  const ZWaterGrid& g = object.GetGrid();
  ZD3DDynamicBuffer& dynamic = *shared->DynamicVertices();
  std::uint32_t first = 0;
  auto* waves = static_cast<std::uint8_t*>(dynamic.LockVertices(g.PointCount(), water_vertex::kWaveStride, first));
  if (!waves) return;
  ComputeWaveStream(m_pPatch, g, object.GetVertexCopy().data(), context.m_ObjectTransform, waves);
  // Direct3D 9 can't draw from a vertex buffer that is still locked, so both the dynamic and the
  // static one are unlocked before the draw.
  dynamic.Unlock();
  auto* statics = static_cast<d3d9::VertexBuffer*>(shared->StaticVertices()->Unlock());
  // Streams 0 and 1 are two ranges of the same static buffer. Each stream is bound at its own byte
  // offset, which lets the indices count from 0 in all three.
  device->SetStreamSource(0, statics, object.GetVertices().GetStart(), water_vertex::kStride);
  device->SetStreamSource(1, statics, m_Lighting.GetStart(), m_Lighting.GetStride());
  // LockVertices reports its position in vertices and the stream offset is in bytes: first = 100
  // with 16-byte elements gives 1,600.
  device->SetStreamSource(2, static_cast<d3d9::VertexBuffer*>(dynamic.GetBuffer()), first * water_vertex::kWaveStride, water_vertex::kWaveStride);
  device->SetIndices(static_cast<d3d9::IndexBuffer*>(shared->StaticIndices()->Unlock()));
  DrawIndexBlocksAsLists(*device, object.GetIndices(), g.PointCount());
}

}  // namespace vq
