/*
 * Converts one particle box draw record into the block that the weather drawing reads. Build
 * copies the particles into flake or drop records, turns the named faces or cells into corner
 * volumes, and then points the block at both. The block refers to vectors and an array held by the
 * same object, so it holds only until the next Build or the object's end.
 */
#include "engine/drawing/_wintel/renderd3d/sprites/ZParticleBoxWeather.h"

#include <algorithm>
#include <bit>

#include "engine/enginedata/particles/ZCubeGridParticles.h"
#include "engine/enginedata/particles/ZParticleBox.h"

namespace vq {

namespace {

using namespace spritevertex;

// The words of a particle (ZParticleBox::ParticleWords).
constexpr std::uint32_t kWanderStride = 8;
constexpr std::uint32_t kFallStride = 11;
// A fall particle carries three more words than a wander one, 8 to 10. Reading kStreak at the
// wander stride would land in the next particle's position.
constexpr std::uint32_t kWord = 3, kPhase = 4, kPhase2 = 5, kPathMask = 6, kStreak = 8;

float AsFloat(std::uint32_t word) { return std::bit_cast<float>(word); }

void SetCorners(ZSpriteWeatherVolume& volume, const ZVec3 (&corners)[8]) {
  for (int r = 0; r < 4; ++r) {
    const ZVec3& a = corners[r];
    const ZVec3& b = corners[4 + r];
    volume.a[r][0] = a.x, volume.a[r][1] = a.y, volume.a[r][2] = a.z;
    volume.b[r][0] = b.x, volume.b[r][1] = b.y, volume.b[r][2] = b.z;
  }
}

// The box's own faces: its corner (-x, -y, -z) and its three edges.
void FacesVolume(ZSpriteWeatherVolume& volume, const ZParticleBoxFaces& faces) {
  const ZVec3& o = faces.corner;
  const ZVec3* e = faces.edges;
  auto at = [&](bool x, bool y, bool z) {
    ZVec3 p = o;
    if (x) ZVec3::Add(p, p, e[0]);
    if (y) ZVec3::Add(p, p, e[1]);
    if (z) ZVec3::Add(p, p, e[2]);
    return p;
  };
  // The order must match that of a grid cell's corners, since SetCorners splits both the same way.
  // at(true, false, true) is corner + e[0] + e[2], the (+x, -y, +z) corner.
  const ZVec3 corners[8] = {at(true, true, true),  at(true, false, true),  at(false, false, true),  at(false, true, true),
                            at(true, true, false), at(true, false, false), at(false, false, false), at(false, true, false)};
  SetCorners(volume, corners);
  volume.mask = kFullVolumeMask;
}

}  // namespace

const ZSpriteWeatherBlock* ZParticleBoxWeather::Build(const ZParticleBoxDraw& draw, std::uint32_t kind) {
  if ((kind != kKindSnow && kind != kKindRain) || draw.count == 0 || !draw.particles || draw.entries == 0)
    return nullptr;
  const std::uint32_t stride = draw.fallSpeed != 0.0f ? kFallStride : kWanderStride;
  const std::uint32_t count = draw.count;
  m_Flakes.clear();
  m_Drops.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t* p = draw.particles + std::size_t(i) * stride;
    const ZVec3 position{AsFloat(p[0]), AsFloat(p[1]), AsFloat(p[2])};
    if (kind == kKindSnow) {
      m_Flakes.push_back({position, AsFloat(p[kWord]), AsFloat(p[kPhase]), AsFloat(p[kPhase2]), p[kPathMask], 0});
    } else {
      const ZVec3 streak = stride == kFallStride
                               ? ZVec3{AsFloat(p[kStreak]), AsFloat(p[kStreak + 1]), AsFloat(p[kStreak + 2])}
                               : ZVec3{0.0f, 0.0f, 0.0f};
      m_Drops.push_back(
          {position, AsFloat(p[kWord]), AsFloat(p[kPhase]), AsFloat(p[kPhase2]), p[kPathMask], 0, streak, 0});
    }
  }
  // kParticleBoxDrawEntries bounds the reads of draw.entry, kMaxVolumes the writes to m_Volumes.
  const std::uint32_t entries =
      std::min<std::uint32_t>({draw.entries, std::uint32_t(kParticleBoxDrawEntries), ZSpriteWeatherBlock::kMaxVolumes});
  std::uint32_t volumes = 0;
  for (std::uint32_t e = 0; e < entries; ++e) {
    // Empty entries leave no gap: A, null, B become volumes 0 and 1.
    if (!draw.entry[e]) continue;
    ZSpriteWeatherVolume& volume = m_Volumes[volumes++];
    if (!draw.gridFaces) {
      FacesVolume(volume, *static_cast<const ZParticleBoxFaces*>(draw.entry[e]));
    } else {
      const auto& cell = *static_cast<const ZCubeGridParticleCell*>(draw.entry[e]);
      SetCorners(volume, cell.corners);
      volume.mask = cell.neighbourMask;
    }
  }
  if (volumes == 0) return nullptr;
  // Starting from a blank block drops volume pointers left by an earlier, larger build.
  m_Block = ZSpriteWeatherBlock{};
  m_Block.header.count = count;
  // The data pointers are taken after the last push_back, since growth may move the vectors'
  // storage.
  m_Block.header.records = kind == kKindSnow ? static_cast<void*>(m_Flakes.data()) : static_cast<void*>(m_Drops.data());
  m_Block.boxFar = draw.drawSize;
  m_Block.boxColour = std::uint32_t(draw.colour);  // -1, the box's own draw: opaque white
  m_Block.volumeCount = volumes;
  for (std::uint32_t v = 0; v < volumes; ++v) m_Block.volumes[v] = &m_Volumes[v];
  return &m_Block;
}

}  // namespace vq
