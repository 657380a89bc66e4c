// A particle box's draw record (render kind 9) as the weather block the Sprites material's snow
// and rain draw. The box keeps its particles in cell units with words of its own (position,
// particle word, phase, phase + 0.25, path mask, path mask >> 16, in fall mode the streak); a
// record names either the box's own faces or up to 32 visible cells of a cube grid showing it.
// Each particle becomes a flake (kind 3: position, size = the particle word's float, s0 and s1 =
// the two phases, cell mask = the path mask) or a drop (kind 4: the same and the streak as its
// direction, none in wander mode). Each face set or cell becomes a volume of its eight corners in
// the cube grid's order ((+x,+y,+z), (+x,-y,+z), (-x,-y,+z), (-x,+y,+z), then the same with -z):
// matrix A the four +z corners, B the four -z ones, in the object's frame. A cell's volume shows
// the particles whose path stayed within its neighbour mask; the box's own volume shows every
// particle. Box far value = the draw size, box colour = the record's colour (-1, the box's own
// draw, is opaque white).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"

namespace vq {

struct ZParticleBoxDraw;

class ZParticleBoxWeather {
 public:
  // Rebuilds the block from `draw` for records of sprite kind `kind`. Null (nothing to draw)
  // for a kind other than snow or rain, no particles, no particle array or no entries.
  const spritevertex::ZSpriteWeatherBlock* Build(const ZParticleBoxDraw& draw, std::uint32_t kind);

  const spritevertex::ZSpriteWeatherBlock& GetBlock() const { return m_Block; }

 private:
  spritevertex::ZSpriteWeatherBlock m_Block{};
  std::vector<spritevertex::ZSnowFlakeRecord> m_Flakes;
  std::vector<spritevertex::ZRainDropRecord> m_Drops;
  spritevertex::ZSpriteWeatherVolume m_Volumes[spritevertex::ZSpriteWeatherBlock::kMaxVolumes]{};
};

}  // namespace vq
