/*
 * Scatters small quads, called blades, over a grid stored in a prim and draws them as one static
 * mesh. GenerateScatterBlades does the work on the CPU: it checks the prim's tables, places blades
 * in each grid cell by a stored pattern, and builds vertices and 16-bit indices. A render object
 * runs it once, in its constructor, uploads both arrays to the shared static buffers and keeps
 * only ranges and counts. Its instances then bind those buffers and draw, with no per-frame
 * generation.
 */
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassScatterD3D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace material_scatter_d3d {

using d3d9::DeclType;
using d3d9::DeclUsage;
namespace sc = primdata::scatter;

// Position 1 holds four plain byte values: corner number, size, and the two parts of the variant.
// The four vertices of a blade share one position, so the vertex shader has to spread them by
// corner number or the quad has no area.
constexpr d3d9::VertexElement kScatterElements[] = {
    {0, 0, DeclType::Float3, d3d9::kDeclMethodDefault, DeclUsage::Position, 0},
    {0, scatter_vertex::kColour, DeclType::Color, d3d9::kDeclMethodDefault, DeclUsage::Color, 0},
    {0, scatter_vertex::kCorner, DeclType::UByte4, d3d9::kDeclMethodDefault, DeclUsage::Position, 1},
    d3d9::kDeclEnd};

ZRenderMaterialClassD3D* CreateScatter(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassScatterD3D(record);
}

ZMaterialClassRegistration s_ScatterRecord{ZRenderMaterialClassScatterD3D::kRegisteredName, &CreateScatter};
ZMaterialClassRegistrar s_ScatterRegistrar(s_ScatterRecord);

// Without a system interface this gives 0, which puts each blade at the minimum colour scale.
float SystemRandom(void*) { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f; }

// A decoded grid point. Colours stay in the 0 to 255 range as floats so they can be blended before
// being cut back to bytes.
struct Point {
  std::uint8_t flags;
  float argb[4];  // alpha, red, green, blue
  float position[3];
};

// Does no bounds check; the caller must have made sure that the grid lies inside the record.
Point ReadPoint(const std::uint8_t* p) {
  Point q;
  q.flags = p[0];
  for (int i = 0; i < 4; ++i) q.argb[i] = float(p[1 + i]);
  for (int i = 0; i < 3; ++i) q.position[i] = LoadLEFloat(p + sc::kGridPointPosition + 4 * i);
  return q;
}

// Cuts off the fraction, so 127.9 becomes 127. The negated test also sends NaN to 0, where
// converting it to an integer would be undefined.
std::uint32_t Channel(float v) {
  // The scales keep a channel inside a byte; data that does not is held there.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : std::uint32_t(v);
}

// The number of samples for a cell's first and second triangle, and the index of the first of
// them; the second triangle's samples follow directly.
struct Pattern {
  std::int32_t first, second, start;
};

}  // namespace material_scatter_d3d

using namespace material_scatter_d3d;

const ZMaterialClassRegistration& ScatterMaterialRegistration() { return s_ScatterRecord; }

// Writes to out only on success, so a false return leaves the caller's data alone. The random
// function is called once per blade in a fixed order, so a repeatable source gives repeatable
// blades.
bool GenerateScatterBlades(PrimRef prim, float (*random)(void* self), void* self, ZScatterBlades& out) {
  std::uint32_t size = 0, patternBytes = 0, variantBytes = 0;
  const std::uint8_t* record = ResolvePrimBlock(prim, size);
  // The length test comes before the format byte is read, so a short record is not read past its
  // end.
  if (!record || size < sc::kGrid || record[sc::kFormat] != 1) return false;
  const std::uint32_t C = record[sc::kCells], R = record[sc::kRows];
  // A grid has one more point than cells each way: 3 by 2 cells need 4 by 3 = 12 points. Both
  // counts are bytes, so the product cannot overflow.
  if ((C + 1) * (R + 1) > (size - sc::kGrid) / sc::kGridPointSize) return false;
  const std::uint8_t* patterns = ResolvePrimBlock(LoadLE32(record + sc::kPatterns), patternBytes);
  const std::uint8_t* variants = ResolvePrimBlock(LoadLE32(record + sc::kVariants), variantBytes);
  if (!patterns || patternBytes < sc::kPatternCount * sc::kPatternSize || !variants) return false;
  // Cannot wrap below zero, because the line above has made sure that the pattern table fits.
  const std::uint32_t samples = (patternBytes - sc::kPatternCount * sc::kPatternSize) / sc::kSampleSize;
  Pattern table[sc::kPatternCount];
  std::uint32_t largest = 0;
  for (std::uint32_t i = 0; i < sc::kPatternCount; ++i) {
    const std::uint8_t* p = patterns + i * sc::kPatternSize;
    Pattern& t = table[i];
    // One index reads both the samples and the variants, so the smaller table sets the limit. The
    // sum is taken in 64 bits because three large 32-bit values could overflow.
    t = Pattern{std::int32_t(LoadLE32(p)), std::int32_t(LoadLE32(p + 4)), std::int32_t(LoadLE32(p + 8))};
    // Every sample a pattern names, and its variant byte, must be in the tables.
    if (t.first < 0 || t.second < 0 || t.start < 0 ||
        std::int64_t(t.start) + t.first + t.second > std::int64_t(std::min(samples, variantBytes)))
      return false;
    largest = std::max(largest, std::uint32_t(t.first + t.second));
  }
  const std::uint8_t* sampleData = patterns + sc::kPatternCount * sc::kPatternSize;
  float scaleMin[3], scaleMax[3];
  for (int c = 0; c < 3; ++c) {
    scaleMin[c] = LoadLEFloat(record + sc::kColourScaleMin + 4 * c);
    scaleMax[c] = LoadLEFloat(record + sc::kColourScaleMax + 4 * c);
  }
  // Rows are C + 1 points wide. With 3 cells per row, point(1, 2) is point 1 * 4 + 2 = 6.
  auto point = [&](std::uint32_t i, std::uint32_t j) {
    return ReadPoint(record + sc::kGrid + (i * (C + 1) + j) * sc::kGridPointSize);
  };

  ZScatterBlades b;
  // An upper bound that treats each cell as using the largest pattern: 2 rows of 3 cells with at
  // most 5 blades reserve 2 * 3 * 5 * 4 = 120 vertices. It is worked out in 64 bits and then held
  // at the 32-bit maximum.
  const std::uint64_t reserve = std::uint64_t(R) * C * largest * 4;
  b.reserveVertices = reserve > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(reserve);
  std::vector<std::uint32_t> rowEnds(R);  // blades generated up to the end of each row
  for (std::uint32_t i = 0; i < R; ++i) {
    for (std::uint32_t j = 0; j < C; ++j) {
      const Point A0 = point(i, j);
      // The point at a cell's first corner speaks for the cell: bit 3 leaves it empty and the low
      // three bits choose its pattern.
      if (A0.flags & 0x08) continue;
      const Pattern& pattern = table[A0.flags & 7];
      // The cell is split along the diagonal between (i, j + 1) and (i + 1, j), which both
      // triangles share.
      const Point triangles[2][3] = {{A0, point(i, j + 1), point(i + 1, j)},
                                     {point(i + 1, j), point(i, j + 1), point(i + 1, j + 1)}};
      // Not reset between the triangles. A pattern with start 10 and counts 3 and 2 uses samples
      // 10 to 12, then 13 and 14.
      std::uint32_t k = std::uint32_t(pattern.start);
      for (int t = 0; t < 2; ++t) {
        const Point& A = triangles[t][0];
        const Point& B = triangles[t][1];
        const Point& D = triangles[t][2];
        const std::int32_t n = t == 0 ? pattern.first : pattern.second;
        for (std::int32_t s = 0; s < n; ++s, ++k) {
          const std::uint8_t* sample = sampleData + std::size_t(k) * sc::kSampleSize;
          const float a = LoadLEFloat(sample), c = LoadLEFloat(sample + 4);
          const float bladeSize = LoadLEFloat(sample + sc::kSampleSizeValue);
          // The weights sum to 1, so a = 0.5 and c = 0.25 leave 0.25 for the middle corner B. The
          // same weights blend position and colour.
          const float w = 1.0f - a - c;
          float root[3];
          for (int q = 0; q < 3; ++q) root[q] = a * A.position[q] + w * B.position[q] + c * D.position[q];
          // One number serves all three colour channels, so they move together between their
          // minimum and maximum scales. Alpha is blended but not scaled.
          const float r = random(self);
          std::uint32_t argb = Channel(a * A.argb[0] + w * B.argb[0] + c * D.argb[0]) << 24;
          for (int ch = 0; ch < 3; ++ch) {
            const float scale = scaleMin[ch] + r * (scaleMax[ch] - scaleMin[ch]);
            argb |= Channel((a * A.argb[1 + ch] + w * B.argb[1 + ch] + c * D.argb[1 + ch]) * scale) << (16 - 8 * ch);
          }
          const std::uint8_t variant = variants[k];
          const float sizeByte = std::clamp(bladeSize, 0.0f, 1.0f) * 255.0f;
          const std::size_t at = b.vertices.size();
          // The resize may move the storage, so the vertex pointers are taken afterwards, from the
          // offset saved before it.
          b.vertices.resize(at + 4 * scatter_vertex::kStride);
          for (std::uint8_t corner = 0; corner < 4; ++corner) {
            std::uint8_t* v = b.vertices.data() + at + corner * scatter_vertex::kStride;
            for (int q = 0; q < 3; ++q) StoreLE32(v + 4 * q, std::bit_cast<std::uint32_t>(root[q]));
            StoreLE32(v + scatter_vertex::kColour, argb);
            v[scatter_vertex::kCorner] = corner;
            v[scatter_vertex::kCorner + 1] = std::uint8_t(sizeByte);
            // The variant byte is split into its upper six and lower two bits: 13 becomes 3 and 1.
            v[scatter_vertex::kCorner + 2] = std::uint8_t(variant >> 2);
            v[scatter_vertex::kCorner + 3] = std::uint8_t(variant & 3);
          }
          ++b.blades;
        }
      }
    }
    // A running total, so a row whose cells are all empty repeats the value before it.
    rowEnds[i] = b.blades;
  }
  // Whole rows, as many as 16-bit indices reach.
  b.indexedRows = 0;
  while (b.indexedRows < R && rowEnds[b.indexedRows] <= scatter_vertex::kMaxBlades) ++b.indexedRows;
  // With row ends of 6,000, 12,000 and 18,000 and a limit between the last two, two rows and
  // 12,000 blades get indices. Later rows keep their vertices but are not drawn.
  const std::uint32_t indexed = b.indexedRows ? rowEnds[b.indexedRows - 1] : 0;
  b.indices.resize(std::size_t(indexed) * 6);
  for (std::uint32_t blade = 0; blade < indexed; ++blade) {
    const std::uint16_t v = std::uint16_t(4 * blade);
    // Two triangles sharing the edge from corner 1 to corner 3, wound the opposite way to
    // DrawQuadList's. Blade 2 gives 8, 11, 9, 9, 11, 10.
    const std::uint16_t six[6] = {v, std::uint16_t(v + 3), std::uint16_t(v + 1), std::uint16_t(v + 1),
                                  std::uint16_t(v + 3), std::uint16_t(v + 2)};
    std::copy(six, six + 6, b.indices.begin() + std::ptrdiff_t(6 * blade));
  }
  out = std::move(b);
  return true;
}

ZRenderMaterialClassScatterD3D::ZRenderMaterialClassScatterD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassScatterD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassScatterD3D::ZRenderMaterialClassScatterD3D(const ZMaterialClassRegistration& registration,
                                                               ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassMeshD3D(registration, device, shared) {}

ZRenderMaterialSubClassD3D* ZRenderMaterialClassScatterD3D::CreateSubClass(const char* name, std::uint16_t objectType,
                                                                           std::uint16_t subType,
                                                                           std::uint32_t value) {
  // Scatter meshes come in a single kind, so a sub type other than 0 is refused.
  if (objectType != ZRenderMaterialRecord::kObjectMesh || subType != 0) return nullptr;
  return new ZRenderMaterialSubClassScatterD3D(name, this, value);
}

ZRenderMaterialSubClassScatterD3D::ZRenderMaterialSubClassScatterD3D(const char* name,
                                                                     ZRenderMaterialClassScatterD3D* owner,
                                                                     std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, 0, value, kScatterElements) {}

const d3d9::VertexElement* ZRenderMaterialSubClassScatterD3D::DeclarationElements() { return kScatterElements; }

ZRenderObject* ZRenderMaterialSubClassScatterD3D::CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) {
  return new ZRenderObjectScatterD3D(*GetMeshClass(), &instance, prim);
}

ZRenderObjectScatterD3D::ZRenderObjectScatterD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material,
                                                 PrimRef prim)
    : ZRenderObjectScatterD3D(owner, material, prim, &SystemRandom, nullptr) {}

// The random source is used only during this call and is not kept. If generation fails nothing is
// uploaded, and Draw finds the ranges empty.
ZRenderObjectScatterD3D::ZRenderObjectScatterD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material,
                                                 PrimRef prim, float (*random)(void* self), void* self)
    : ZRenderObjectD3D(material, prim), m_Owner(owner) {
  ZScatterBlades blades;
  if (!GenerateScatterBlades(prim, random, self, blades)) return;
  m_lBlades = blades.blades;
  // Six indices per blade. This can be less than the number of blades made when rows were left out
  // of the index list.
  m_lIndexedBlades = std::uint32_t(blades.indices.size() / 6);
  // The whole reservation, even where fewer blades were made; the indices are built whether or
  // not it was had.
  owner.UploadStaticVertices(m_Vertices, blades.reserveVertices, scatter_vertex::kStride, blades.vertices.data(),
                             blades.vertices.size());
  owner.UploadStaticIndices(m_Indices, blades.indices);
}

ZRenderObjectInstance* ZRenderObjectScatterD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceScatterD3D(*this, owner);
}

void ZRenderObjectInstanceScatterD3D::Draw(ZMaterialDrawContext& context) {
  (void)context;
  auto& object = static_cast<ZRenderObjectScatterD3D&>(*GetObject());
  ZDirect3DDevice* device = object.GetOwner().GetDevice();
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  // The two uploads can fail separately, so both ranges are tested.
  if (object.GetVertices().IsEmpty() || object.GetIndices().IsEmpty() || !device || !shared ||
      !shared->StaticVertices() || !shared->StaticIndices())
    return;
  // Unlock hands back the buffer and also ends a lock left open by other users of the shared
  // buffer, such as a colour update; Direct3D 9 cannot draw from it while locked.
  device->SetStreamSource(0, static_cast<d3d9::VertexBuffer*>(shared->StaticVertices()->Unlock()),
                          object.GetVertices().GetStart(), scatter_vertex::kStride);
  device->SetIndices(static_cast<d3d9::IndexBuffer*>(shared->StaticIndices()->Unlock()));
  // Passes the vertices the indices can reach, not the larger number reserved.
  DrawIndexBlocksAsLists(*device, object.GetIndices(), 4 * object.GetIndexedBlades());
}

}  // namespace vq
