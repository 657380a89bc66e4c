/*
 * Reads a grid's cells from a little-endian block and answers whether a point lies in one of them.
 * A blob travels from SetSceneProperty to LoadGridBlock, which fills m_pCells and has
 * ComputeGridBox derive the box that UpdateBounds later writes to the base geom. The block has to
 * come before OnInitStage0: that stage gives a grid without cells its default cell, and a grid
 * with cells ignores blocks. ContainsPoint goes from cells to tetrahedra to faces. m_pCells and
 * m_lNrCells must change together.
 */
#include "engine/geomsbase/kinds/ZCubeGrid.h"

#include <cfloat>
#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

namespace {

// The five tetrahedra of a cell, by corner number.
constexpr int kTetrahedra[5][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {1, 4, 5, 6}, {3, 6, 7, 4}, {1, 3, 4, 6}};

// Corner signs in cell order.
constexpr float kCornerSigns[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                      {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};

float GridF32(const std::uint8_t* p) {
  // The bits are copied rather than read through a cast float pointer, which the language leaves
  // undefined.
  const std::uint32_t bits = LoadLE32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

ZVec3 GridVec3(const std::uint8_t* p) { return ZVec3{GridF32(p), GridF32(p + 4), GridF32(p + 8)}; }

// Inside (or on) the tetrahedron: on the inner side of each face, whose normal is turned away
// from the opposite corner. A flat tetrahedron holds nothing.
bool TetrahedronContains(const ZVec3 (&c)[4], const ZVec3& p) {
  // Each row holds the three corners of a face, then the corner opposite to it.
  static constexpr int kFaces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
  for (const auto& f : kFaces) {
    ZVec3 e1, e2, n, toOpposite, toPoint;
    ZVec3::Sub(e1, c[f[1]], c[f[0]]);
    ZVec3::Sub(e2, c[f[2]], c[f[0]]);
    ZVec3::Cross(n, e1, e2);
    ZVec3::Sub(toOpposite, c[f[3]], c[f[0]]);
    const float side = ZVec3::Dot(toOpposite, n);
    if (side == 0.0f) return false;
    // The sign depends on the corners' winding, so the normal is flipped to point outwards. With
    // corners (0,0,0), (1,0,0), (0,1,0) and (0,0,1), the first face gives n = (0,0,1) and side 1,
    // so n becomes (0,0,-1); the point (0,0,-0.5) then yields 0.5 and is outside.
    if (side > 0.0f) ZVec3::Negate(n);
    ZVec3::Sub(toPoint, p, c[f[0]]);
    if (ZVec3::Dot(toPoint, n) > 0.0f) return false;
  }
  return true;
}

std::string GridName(const ZGEOM* grid) {
  std::string path;
  grid->GetPathName(path, false);
  return path;
}

}  // namespace

ZGeomClassEntry& ZCubeGrid::StaticClassEntry() { return geomclass::ZCubeGrid; }

bool ZCubeGrid::LoadGridBlock(const std::uint8_t* data, std::size_t size) {
  const std::string name = GridName(this);
  // A refused block leaves the count at 0, so a later good block is still accepted and clears
  // m_bInert.
  if (m_lNrCells > 0) {
    Log("Cube grid %s: already has its cells; a second data block is ignored", name.c_str());
    return false;
  }
  auto refuse = [&](const char* why) {
    Log("Cube grid %s: data block refused (%s); the grid stays empty", name.c_str(), why);
    m_pCells.clear();
    m_lNrCells = 0;
    m_bInert = true;
    return false;
  };
  if (!data || size < kHeaderBytes) return refuse("shorter than its header");
  const std::uint32_t hasCells = LoadLE32(data);
  const std::uint32_t count = LoadLE32(data + 4);
  if (!hasCells || count == 0) return refuse("it holds no cells");
  // Dividing first keeps a huge count from overflowing the product below. The second test catches
  // spare bytes: size 160 with count 1 passes the division (128 / 124 = 1) but 156 is not 160.
  if (count > (size - kHeaderBytes) / ZCubeGridCell::kBytes ||
      kHeaderBytes + std::size_t(count) * ZCubeGridCell::kBytes != size)
    return refuse("its size does not match its cell count");
  m_vGridHalfSize = GridVec3(data + 8);
  for (int i = 0; i < 3; ++i) m_fExtents[i] = GridF32(data + 20 + 4 * i);
  m_pCells.resize(count);
  const std::uint8_t* p = data + kHeaderBytes;
  for (ZCubeGridCell& cell : m_pCells) {
    for (int i = 0; i < 16; ++i) cell.header[i] = p[i];
    cell.origin = GridVec3(p + 16);
    for (int i = 0; i < 8; ++i) cell.corners[i] = GridVec3(p + 28 + 12 * i);
    p += ZCubeGridCell::kBytes;
  }
  m_lNrCells = std::int32_t(count);
  m_bInert = false;
  ComputeGridBox();
  return true;
}

void ZCubeGrid::SetDefaultCell() {
  ZCubeGridCell cell{};
  cell.origin = ZVec3{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i)
    cell.corners[i] =
        ZVec3{100.0f * kCornerSigns[i][0], 100.0f * kCornerSigns[i][1], 100.0f * kCornerSigns[i][2]};
  m_pCells.assign(1, cell);
  m_lNrCells = 1;
  m_vGridHalfSize = ZVec3{100.0f, 100.0f, 100.0f};
  m_vGridCenter = ZVec3{0.0f, 0.0f, 0.0f};
  for (float& e : m_fExtents) e = 100.0f;
}

void ZCubeGrid::ComputeGridBox() {
  // The limits start inverted, so the first corner replaces both.
  ZVec3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  for (const ZCubeGridCell& cell : m_pCells) {
    // A cell left out here is still tested by ContainsPoint, so a point outside the box can be
    // inside the grid.
    if (cell.IsOutOfBounds()) continue;
    for (int i = 0; i < 8; ++i) {
      const ZVec3 c = cell.Corner(i);
      ZVec3::Min(lo, c);
      ZVec3::Max(hi, c);
    }
    any = true;
  }
  if (!any) return;  // the header's half size stands
  // The half size must be final before the centre is taken from it: lo -100 and hi 300 give half
  // 200 and centre 100.
  ZVec3::Sub(m_vGridHalfSize, hi, lo);
  ZVec3::Scale(m_vGridHalfSize, 0.5f);
  ZVec3::Sub(m_vGridCenter, hi, m_vGridHalfSize);
}

void ZCubeGrid::OnInitStage0() {
  if (m_lNrCells == 0 && !m_bInert) SetDefaultCell();
  ZSTDOBJ::OnInitStage0();
}

void ZCubeGrid::UpdateBounds() {
  m_pBaseGeom->SetCenter(m_vGridCenter);
  m_pBaseGeom->SetSize(m_vGridHalfSize);
  m_pBaseGeom->SetRadius(ZVec3::Length(m_vGridHalfSize) + 1.0f);
}

void ZCubeGrid::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  SetControlBit0(true);
}

bool ZCubeGrid::CellContainsPoint(const ZCubeGridCell& cell, const ZVec3& point) {
  for (const auto& t : kTetrahedra) {
    // Four of the tetrahedra each cut off one corner (0, 2, 5 and 7); the fifth, 1-3-4-6, fills
    // the middle.
    const ZVec3 corners[4] = {cell.Corner(t[0]), cell.Corner(t[1]), cell.Corner(t[2]), cell.Corner(t[3])};
    if (TetrahedronContains(corners, point)) return true;
  }
  return false;
}

bool ZCubeGrid::ContainsPoint(const ZVec3& point) const {
  for (const ZCubeGridCell& cell : m_pCells) {
    if (CellContainsPoint(cell, point)) return true;
  }
  return false;
}

static constexpr ZSceneValue kZCubeGridValueRows[] = {
    {"m_CubeGridData", ZSceneValueType::kBlob},
};
const ZSceneValues ZCubeGrid::s_SceneValues{kZCubeGridValueRows, std::size(kZCubeGridValueRows)};

// "m_CubeGridData": the data block.
bool ZCubeGrid::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_CubeGridData") || value.kind != ZPackedItem::kBlob) return false;
  // The result is not passed on: true says that the value was recognised, even when the block is
  // refused.
  LoadGridBlock(reinterpret_cast<const std::uint8_t*>(value.text.data()), value.text.size());
  return true;
}

void ZCubeGrid::DescribeSelf(std::string& out) const {
  out += "cells=" + std::to_string(m_lNrCells);
  if (m_bInert) out += " refused";
}

}  // namespace vq
