// ZCubeGridParticles: shows a particle box (ZParticleBox) in the visible cells of a cube grid.
// At init the grid takes its box, hides it (the box is then drawn only through grids) and
// builds one record per cell that counts towards the grid's box: the cell's corners and centre
// in the grid's frame, its bounding radius and its neighbour mask. The mask has a bit for each
// place of the 3 x 3 x 3 block around the cell (x + 3y + 9z, the cell itself at 13); a bit is
// cleared for every neighbouring cell that is left out of the grid's box, so the renderer hides
// particles whose path came through such a cell. Neighbours are found by their centres: a cell
// whose centre lies within half a cell of one cell step (the cell's own extent on each axis)
// away.
//
// Each draw takes the view's planes (at most 6) into the grid's frame, widens the one facing
// straight up by the box's draw size and the one facing straight down by 10, and gathers up to
// 128 cells whose corners are not all behind one plane, handed over in draw records of up to
// 32 cells taken from the box (four a frame, shared with the box's own draws).
//
// Scene properties, beside the cube grid's: string "ParticleBox" (the box's record name), int
// "Alpha" (0 to 255, the colour's top byte after init), int "Colour" (0xa0a0a0a0 by default).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/kinds/ZCubeGrid.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZParticleBox;

// One visible-cell record as the renderer reads it.
struct ZCubeGridParticleCell {
  ZVec3 corners[8];  // in the grid's frame, in the cube grid's corner order
  ZVec3 centre;
  float radius;
  std::uint32_t neighbourMask;
};

constexpr int kCubeGridMaxVisibleCells = 128;
constexpr int kCubeGridMaxViewPlanes = 6;

class ZCubeGridParticles : public ZCubeGrid {
  VQ_GEOM_CLASS(ZCubeGridParticles)

 public:
  bool HasCustomDraw() const override { return true; }
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  void OnInitStage0() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;

  ZParticleBox* GetParticleBox() const;
  const std::vector<ZCubeGridParticleCell>& Cells() const { return m_Cells; }

  std::uint8_t m_Alpha = 0xa0;
  std::uint32_t m_Colour = 0xa0a0a0a0u;
  ZGEOMREF m_ParticleBox = 0;

 private:
  void BuildCells();

  std::string m_BoxName;
  std::vector<ZCubeGridParticleCell> m_Cells;
  int m_nPlanes = 0;
  ZPlane m_Planes[kCubeGridMaxViewPlanes] = {};
  const ZCubeGridParticleCell* m_Visible[kCubeGridMaxVisibleCells] = {};
};

}  // namespace vq
