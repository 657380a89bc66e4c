// A particle box's draw record as a weather block: its particles as flakes or drops (the
// words a particle holds, wander and fall strides), its faces or a cube grid's cells as
// volumes of eight corners with their masks, and the records that hold nothing to draw.
#include "engine/drawing/_wintel/renderd3d/sprites/ZParticleBoxWeather.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "engine/enginedata/particles/ZCubeGridParticles.h"
#include "engine/enginedata/particles/ZParticleBox.h"

namespace vq {
namespace {

using namespace spritevertex;

std::uint32_t W(float f) { return std::bit_cast<std::uint32_t>(f); }

// Particle i of a box: position (0.1 i, 0.2, 0.3), size 2 + i, phases 0.5 and 0.75, path mask
// 0x10 << i, and in fall mode the streak (0, -i, 0).
std::vector<std::uint32_t> Particles(int count, bool fall) {
  std::vector<std::uint32_t> words;
  for (int i = 0; i < count; ++i) {
    for (float f : {0.1f * float(i), 0.2f, 0.3f, 2.0f + float(i), 0.5f, 0.75f}) words.push_back(W(f));
    words.push_back(0x10u << i);
    words.push_back(0x10u << i >> 16);
    if (fall)
      for (float f : {0.0f, -float(i), 0.0f}) words.push_back(W(f));
  }
  return words;
}

ZParticleBoxDraw Record(const std::vector<std::uint32_t>& particles, int count, float fallSpeed) {
  ZParticleBoxDraw d{};
  d.count = std::uint32_t(count);
  d.particles = particles.data();
  d.ten = 10.0f;
  d.drawSize = 3.0f;
  d.colour = -1;
  d.fallSpeed = fallSpeed;
  return d;
}

TEST(ParticleBoxWeather, TheBoxsOwnDrawMakesFlakesInOneVolumeOfItsFaces) {
  const std::vector<std::uint32_t> words = Particles(3, false);
  ZParticleBoxFaces faces{{-1.0f, -2.0f, -3.0f}, {{2.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 6.0f}}};
  ZParticleBoxDraw d = Record(words, 3, 0.0f);
  d.entries = 1;
  d.entry[0] = &faces;
  ZParticleBoxWeather weather;
  const ZSpriteWeatherBlock* block = weather.Build(d, kKindSnow);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->header.count, 3u);
  EXPECT_FLOAT_EQ(block->boxFar, 3.0f);
  EXPECT_EQ(block->boxColour, 0xFFFFFFFFu);
  const auto* flakes = static_cast<const ZSnowFlakeRecord*>(block->header.records);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(flakes[i].position.x, 0.1f * float(i));
    EXPECT_FLOAT_EQ(flakes[i].position.z, 0.3f);
    EXPECT_FLOAT_EQ(flakes[i].size, 2.0f + float(i));
    EXPECT_FLOAT_EQ(flakes[i].s0, 0.5f);
    EXPECT_FLOAT_EQ(flakes[i].s1, 0.75f);
    EXPECT_EQ(flakes[i].cellMask, 0x10u << i);
  }
  ASSERT_EQ(block->volumeCount, 1u);
  const ZSpriteWeatherVolume& v = *block->volumes[0];
  EXPECT_EQ(v.mask, kFullVolumeMask);
  // The cube grid's corner order: (+x,+y,+z), (+x,-y,+z), (-x,-y,+z), (-x,+y,+z) in A, the
  // same with -z in B.
  const float a[4][3] = {{1, 2, 3}, {1, -2, 3}, {-1, -2, 3}, {-1, 2, 3}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(v.a[r][c], a[r][c]) << r << " " << c;
      EXPECT_FLOAT_EQ(v.b[r][c], c == 2 ? -3.0f : a[r][c]) << r << " " << c;
    }
}

TEST(ParticleBoxWeather, AFallingBoxInACubeGridMakesDropsInAVolumeACell) {
  const std::vector<std::uint32_t> words = Particles(2, true);
  ZParticleBoxFaces faces{};
  ZCubeGridParticleCell cells[2]{};
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 8; ++c) cells[k].corners[c] = ZVec3{float(10 * k + c), 0.0f, 0.0f};
    cells[k].neighbourMask = k == 0 ? 0x0FFFFFFFu : 0x2000u;
  }
  ZParticleBoxDraw d = Record(words, 2, 1.5f);
  d.gridFaces = &faces;
  d.colour = std::int32_t(0xA0A0A0A0u);
  d.entries = 2;
  d.entry[0] = &cells[0];
  d.entry[1] = &cells[1];
  ZParticleBoxWeather weather;
  const ZSpriteWeatherBlock* block = weather.Build(d, kKindRain);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->boxColour, 0xA0A0A0A0u);
  const auto* drops = static_cast<const ZRainDropRecord*>(block->header.records);
  // The second particle is read 11 words on: its own position, size and streak.
  EXPECT_FLOAT_EQ(drops[1].position.x, 0.1f);
  EXPECT_FLOAT_EQ(drops[1].size, 3.0f);
  EXPECT_EQ(drops[1].cellMask, 0x20u);
  EXPECT_FLOAT_EQ(drops[1].direction.y, -1.0f);
  ASSERT_EQ(block->volumeCount, 2u);
  EXPECT_EQ(block->volumes[0]->mask, 0x0FFFFFFFu);
  EXPECT_EQ(block->volumes[1]->mask, 0x2000u);
  EXPECT_FLOAT_EQ(block->volumes[1]->a[3][0], 13.0f);
  EXPECT_FLOAT_EQ(block->volumes[1]->b[0][0], 14.0f);

  // Rain from a wandering box has no streak to point along.
  const std::vector<std::uint32_t> wander = Particles(2, false);
  ZParticleBoxDraw still = Record(wander, 2, 0.0f);
  still.entries = 1;
  still.entry[0] = &faces;
  block = weather.Build(still, kKindRain);
  ASSERT_NE(block, nullptr);
  drops = static_cast<const ZRainDropRecord*>(block->header.records);
  EXPECT_FLOAT_EQ(drops[1].size, 3.0f);
  EXPECT_FLOAT_EQ(drops[1].direction.y, 0.0f);
}

TEST(ParticleBoxWeather, RecordsWithNothingToShowMakeNoBlock) {
  const std::vector<std::uint32_t> words = Particles(1, false);
  ZParticleBoxFaces faces{};
  ZParticleBoxDraw d = Record(words, 1, 0.0f);
  d.entries = 1;
  d.entry[0] = &faces;
  ZParticleBoxWeather weather;
  EXPECT_NE(weather.Build(d, kKindSnow), nullptr);
  EXPECT_EQ(weather.Build(d, kKindParticle), nullptr) << "not a weather kind";
  EXPECT_EQ(weather.Build(d, kKindQuad), nullptr);
  ZParticleBoxDraw empty = d;
  empty.count = 0;
  EXPECT_EQ(weather.Build(empty, kKindSnow), nullptr);
  ZParticleBoxDraw noEntries = d;
  noEntries.entries = 0;
  EXPECT_EQ(weather.Build(noEntries, kKindSnow), nullptr);
  ZParticleBoxDraw nullEntry = d;
  nullEntry.entry[0] = nullptr;
  EXPECT_EQ(weather.Build(nullEntry, kKindSnow), nullptr);
}

}  // namespace
}  // namespace vq
