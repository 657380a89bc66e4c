// ZCubeGrid: a volume made of convex cells, each a deformed cube given by an origin and eight
// corner offsets. A point is inside the grid when it is inside one of the cells; a cell is
// tested as five tetrahedra, so its faces need not be planar.
//
// The cells come from the grid's data block (the scene value "m_CubeGridData", a blob), read
// field by field, little-endian:
//   header, 32 bytes: u32 has-cells (non-zero when the block holds cells), u32 cell count,
//                     3 x f32 grid half size, 3 x f32 extents
//   cells, 124 bytes each: 16-byte header (its byte 2, read as signed, below 0 keeps the cell
//                     out of the grid's box), 3 x f32 origin, 8 x (3 x f32) corner offsets in
//                     the order (+x,+y,+z), (+x,-y,+z), (-x,-y,+z), (-x,+y,+z), then the same
//                     four with -z
// The block must be exactly 32 + 124 x the cell count bytes. A grid whose block is refused
// (cut, lying about its count, holding no cells) says so in the log and stays inert: it has
// no cells and contains nothing. A grid given no block takes one default cell at init stage 0
// (origin 0, corners at +-100). The grid's box is the union of its counted cells' corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

struct ZCubeGridCell {
  static constexpr int kBytes = 124;
  std::uint8_t header[16];
  ZVec3 origin;
  ZVec3 corners[8];  // offsets from the origin

  // Byte 2 of the header below 0 (signed): the cell does not count towards the grid's box.
  bool IsOutOfBounds() const { return std::int8_t(header[2]) < 0; }
  ZVec3 Corner(int i) const {
    ZVec3 c;
    ZVec3::Add(c, origin, corners[i]);
    return c;
  }
};

class ZCubeGrid : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZCubeGrid)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  static constexpr std::size_t kHeaderBytes = 32;

  // Reads a data block (see above). False, with a log line naming the grid, when the grid
  // already has cells or the block is refused; a refused block leaves the grid inert.
  bool LoadGridBlock(const std::uint8_t* data, std::size_t size);
  // A grid that was given no block takes its default cell; then the standard object's stage.
  void OnInitStage0() override;
  // Centre and half size of the grid box; radius |half size| + 1.
  void UpdateBounds() override;
  // The events, then control bit 0 set.
  void CopyFrom(ZGEOM* other) override;
  // Whether the point (in the grid's frame) lies inside a cell, boundary included.
  bool ContainsPoint(const ZVec3& point) const;
  // Whether the point lies inside the cell, boundary included.
  static bool CellContainsPoint(const ZCubeGridCell& cell, const ZVec3& point);
  bool IsInert() const { return m_bInert; }

  ZVec3 m_vGridHalfSize{100.0f, 100.0f, 100.0f};
  ZVec3 m_vGridCenter{0.0f, 0.0f, 0.0f};
  float m_fExtents[3] = {};
  std::vector<ZCubeGridCell> m_pCells;
  std::int32_t m_lNrCells = 0;

 private:
  void SetDefaultCell();
  void ComputeGridBox();
  bool m_bInert = false;  // a block was refused: no default cell either
};

}  // namespace vq
