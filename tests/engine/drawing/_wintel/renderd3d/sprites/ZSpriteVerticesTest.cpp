/*
 * Drives the sprite vertex and index writers with hand-made records and compares the bytes they
 * produce with positions, colours and texture coordinates worked out by hand. A test fills a
 * record or a particle block, has the writer put it into a byte vector sized from the format's
 * stride, then decodes the result through ReadVertex or by loading words at fixed offsets. The
 * return value of the sprite, particle and index writers is checked too, because it tells how many
 * sprites were written. The particle tests share ParticleFixture, whose block points at its own
 * record and colour table. One further test compares struct offsets instead of output.
 */
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/enginedata/particles/ZParticleController.h"

namespace vq {
namespace {

using namespace spritevertex;

// A plain vertex after decoding: position at bytes 0, 4 and 8, colour at 12, texture coordinates
// at 16 and 20.
struct Vertex {
  float x, y, z;
  std::uint32_t colour;
  float u, v;
};

// Vertex i starts i strides into the buffer. There is no bounds check, so the vector must already
// hold i + 1 vertices.
Vertex ReadVertex(const std::vector<std::uint8_t>& bytes, int i) {
  const std::uint8_t* p = bytes.data() + std::size_t(i) * kPlainStride;
  return {LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8), LoadLE32(p + 12), LoadLEFloat(p + 16),
          LoadLEFloat(p + 20)};
}

ZMatPos Identity() {
  ZMatPos t;
  ZMat3::SetIdentity(t.rot);
  t.pos = ZVec3{0.0f, 0.0f, 0.0f};
  return t;
}

// The renderer reads the scene layer's particle batches in place: the two layouts must agree.
TEST(SpriteRecords, TheSceneParticleBatchHasTheRendererLayout) {
  // The sizes must agree as well as the offsets, since records lie one after another and a
  // different size would shift the second one.
  EXPECT_EQ(sizeof(ZParticle), sizeof(ZSpriteParticleRecord));
  EXPECT_EQ(offsetof(ZParticle, startAngle), offsetof(ZSpriteParticleRecord, startAngle));
  EXPECT_EQ(offsetof(ZParticle, flags), offsetof(ZSpriteParticleRecord, flags));
  // The paired members often have different names, as random and phase do here, so the offset is
  // what ties them together.
  EXPECT_EQ(offsetof(ZParticle, random), offsetof(ZSpriteParticleRecord, phase));
  EXPECT_EQ(offsetof(ZParticleBatch, particles), offsetof(ZSpriteParticleBlock, header.records));
  EXPECT_EQ(offsetof(ZParticleBatch, shapeValues), offsetof(ZSpriteParticleBlock, g1));
  EXPECT_EQ(offsetof(ZParticleBatch, drag), offsetof(ZSpriteParticleBlock, k));
  EXPECT_EQ(offsetof(ZParticleBatch, batchWord), offsetof(ZSpriteParticleBlock, velocityStretch));
  EXPECT_EQ(offsetof(ZParticleBatch, batchFlag), offsetof(ZSpriteParticleBlock, alignToVelocity));
  EXPECT_EQ(offsetof(ZParticleBatch, batchWord2), offsetof(ZSpriteParticleBlock, colourCycles));
  EXPECT_EQ(offsetof(ZParticleBatch, terminalVelocity), offsetof(ZSpriteParticleBlock, drift));
  EXPECT_EQ(offsetof(ZParticleBatch, colourTable), offsetof(ZSpriteParticleBlock, colourTable));
}

// Corner (a, b) turns to (a cos + b sin, b cos - a sin). For the quarter turn, (-1, -1) becomes
// (-1, 1). In the moved case the centre is (1, 2, 3) + (10, 0, 5) = (11, 2, 8), and half of size 2
// gives x from 10 to 12 and y from 1 to 3.
TEST(SpriteVertices, AQuadSpriteIsTurnedSizedAndPlacedInViewSpace) {
  struct Case {
    const char* name;
    float size, angle;
    ZVec3 position;
    ZVec3 viewPosition;
    float corners[4][2];
  };
  // Corner (-1, -1) turned by 45 degrees lands on the x axis at distance sqrt(2) from the centre.
  const float h = std::sqrt(2.0f);
  const Case cases[] = {
      {"size 2 at the origin", 2.0f, 0.0f, {0, 0, 0}, {0, 0, 0}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
      {"moved by the record and the view", 2.0f, 0.0f, {1, 2, 3}, {10, 0, 5}, {{10, 1, }, {12, 1}, {12, 3}, {10, 3}}},
      {"a quarter turn", 2.0f, float(M_PI / 2), {0, 0, 0}, {0, 0, 0}, {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}}},
      {"an eighth turn", 2.0f, float(M_PI / 4), {0, 0, 0}, {0, 0, 0}, {{-h, 0}, {0, -h}, {h, 0}, {0, h}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const primsprite::ZSpriteQuadRecord record{c.position, c.size, c.angle, 0xFF80FF20u};
    ZMatPos view = Identity();
    view.pos = c.viewPosition;
    std::vector<std::uint8_t> out(4 * kPlainStride);
    ASSERT_EQ(WritePlainSprites(out.data(), kKindQuad, &record, 0, 1, ObjectToView(Identity(), view)), 1);
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    for (int j = 0; j < 4; ++j) {
      const Vertex vx = ReadVertex(out, j);
      EXPECT_NEAR(vx.x, c.corners[j][0], 1e-5f) << j;
      EXPECT_NEAR(vx.y, c.corners[j][1], 1e-5f) << j;
      EXPECT_FLOAT_EQ(vx.z, c.position.z + c.viewPosition.z);
      // The halving drops the lowest bit: FF gives 7F, 80 gives 40 and 20 gives 10.
      EXPECT_EQ(vx.colour, 0x7F407F10u);  // every channel halved
      EXPECT_EQ(vx.u, u[j]);
      EXPECT_EQ(vx.v, v[j]);
    }
  }
}

TEST(SpriteVertices, ScreenRectanglesAndFreeQuadsTakeTheirCornersFromTheRecord) {
  // A 2D rectangle scaled by the lengths of the transform's right and up rows.
  ZMatPos world = Identity();
  // row2 gives the scale across and row1 the scale up, so the two lengths differ to show up a
  // swap.
  world.rot.row2 = ZVec3{3.0f, 0.0f, 0.0f};
  world.rot.row1 = ZVec3{0.0f, 2.0f, 0.0f};
  primsprite::ZSprite2DRecord rect{{1, 1, 1}, 0.1f, 0.9f, 0.2f, 0.8f, 4.0f, 6.0f, 0xFFFFFFFFu};
  std::vector<std::uint8_t> out(4 * kPlainStride);
  ASSERT_EQ(WritePlainSprites(out.data(), kKind2D, &rect, 0, 1, ObjectToView(world, Identity())), 1);
  // The centre is (3, 2, 1); half width 2 x 3, half height 3 x 2.
  const float xs[4] = {-3, 9, 9, -3}, ys[4] = {-4, -4, 8, 8};
  const float us[4] = {0.1f, 0.9f, 0.9f, 0.1f}, vs[4] = {0.2f, 0.2f, 0.8f, 0.8f};
  for (int j = 0; j < 4; ++j) {
    const Vertex v = ReadVertex(out, j);
    EXPECT_FLOAT_EQ(v.x, xs[j]);
    EXPECT_FLOAT_EQ(v.y, ys[j]);
    EXPECT_FLOAT_EQ(v.u, us[j]);
    EXPECT_FLOAT_EQ(v.v, vs[j]);
  }

  // scaleX and scaleY act on the x and y of an offset, while z is added unscaled. Corner 2 has
  // offset (2, -2, 1) and ends at (4, -6, 11).
  primsprite::ZSprite3DRecord free{};
  free.position = ZVec3{0, 0, 10};
  free.scaleX = 2.0f;
  free.scaleY = 3.0f;
  for (int j = 0; j < 4; ++j) {
    free.offsets[j] = ZVec3{float(j), float(-j), float(j) * 0.5f};
    free.uv[j][0] = float(j) * 0.25f;
    free.uv[j][1] = 1.0f - float(j) * 0.25f;
    // Even bytes halve without loss, so corner j must read back as exactly j + 1 in all four
    // channels.
    free.colours[j] = 0x02020202u * std::uint32_t(j + 1);
  }
  ASSERT_EQ(WritePlainSprites(out.data(), kKind3D, &free, 0, 1, Identity()), 1);
  for (int j = 0; j < 4; ++j) {
    const Vertex v = ReadVertex(out, j);
    EXPECT_FLOAT_EQ(v.x, 2.0f * float(j));
    EXPECT_FLOAT_EQ(v.y, -3.0f * float(j));
    EXPECT_FLOAT_EQ(v.z, 10.0f + 0.5f * float(j));
    EXPECT_FLOAT_EQ(v.u, free.uv[j][0]);
    EXPECT_EQ(v.colour, 0x01010101u * std::uint32_t(j + 1));
  }
  EXPECT_EQ(WritePlainSprites(out.data(), 2, &free, 0, 1, Identity()), 0) << "no such record kind";
}

// A particle block of one record with the given motion; colours are their table index.
struct ParticleFixture {
  // The block holds raw pointers to this table and to the record below, so a copied fixture would
  // still point into the one it was copied from. Use it where it was made.
  std::vector<std::uint32_t> table;
  ZSpriteParticleRecord record{};
  ZSpriteParticleBlock block{};

  explicit ParticleFixture(std::uint32_t cycles = 1) : table(128 * std::max(cycles, 1u)) {
    // With one cycle the largest entry is 127 x 2 = 254, which stays in the lowest byte. The
    // writer's halving then gives back the table index as the colour.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::uint32_t(i) * 2u;
    record.birth = 0.0f;
    record.death = 4.0f;
    record.startSize = 2.0f;
    block.header = {1, 0, &record};
    block.colourCycles = cycles;
    block.colourTable = table.data();
    block.velocityStretch = 0.0f;
  }
  // Clears the buffer to one quad of zeros before writing, so nothing from an earlier call can
  // satisfy a check. Time is in ticks of 1/1024 second, and the result is the number of quads
  // written.
  int Write(std::vector<std::uint8_t>& out, std::int32_t ticks) {
    out.assign(4 * kPlainStride, 0);
    return WriteParticles(out.data(), block, 0, 1, Identity(), ticks);
  }
};

TEST(SpriteVertices, AParticleLivesUntilItsDeathTimeAndWalksItsColourTable) {
  struct Case {
    const char* name;
    std::int32_t ticks;
    float death;
    int quads;
    std::uint32_t colourIndex;
  };
  // With a life of 4 s, 2048 ticks is half of it: 0.5 x 127 = 63.5, cut to 63. The last row has a
  // lifetime of zero, which must still draw and take entry 0.
  const Case cases[] = {
      {"at birth: entry 0", 0, 4.0f, 1, 0},
      {"half way", 2048, 4.0f, 1, 63},
      {"death equals now: drawn, last entry", 4096, 4.0f, 1, 127},
      {"dead a tick ago", 4097, 4.0f, 0, 0},
      {"born and dead at once", 0, 0.0f, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleFixture f;
    f.record.death = c.death;
    std::vector<std::uint8_t> out;
    ASSERT_EQ(f.Write(out, c.ticks), c.quads);
    if (c.quads) {
      EXPECT_EQ(ReadVertex(out, 0).colour, (c.colourIndex * 2u) >> 1);
    }
  }
}

TEST(SpriteVertices, AParticleMovesGrowsAndSpinsByItsClosedForm) {
  ParticleFixture f;
  f.record.p0 = ZVec3{1.0f, 2.0f, 3.0f};
  f.record.p1 = ZVec3{4.0f, 0.0f, 0.0f};
  f.block.k = 0.5f;
  f.block.drift = ZVec3{0.0f, 1.0f, 0.0f};
  f.block.g1 = 1.0f;
  f.block.g2 = 2.0f;
  f.block.w1 = 0.25f;
  std::vector<std::uint8_t> out;
  ASSERT_EQ(f.Write(out, 2048), 1);  // t = 2 s
  // The centre is p0 + p1 x e^(-kt) + drift x t, here about (2.47, 4, 3). The size is 2 + 2 x (1 +
  // 2) = 8 and the angle 0.25 x 2 = 0.5 radians.
  const float t = 2.0f, e = std::exp(-0.5f * t);
  const ZVec3 centre{1.0f + 4.0f * e, 2.0f + t, 3.0f};
  const float size = 2.0f + t * (1.0f + 0.5f * 2.0f * t);
  const float angle = 0.25f * t;
  // The quad is symmetric about its centre, so the mean of its corners gives the centre whatever
  // its size and turn.
  float cx = 0, cy = 0;
  for (int j = 0; j < 4; ++j) {
    cx += ReadVertex(out, j).x * 0.25f;
    cy += ReadVertex(out, j).y * 0.25f;
  }
  EXPECT_NEAR(cx, centre.x, 1e-4f);
  EXPECT_NEAR(cy, centre.y, 1e-4f);
  // Corner 1 is (0.5, -0.5) x size turned by the angle.
  const Vertex v1 = ReadVertex(out, 1);
  const float a = 0.5f * size, b = -0.5f * size;
  EXPECT_NEAR(v1.x - centre.x, a * std::cos(angle) + b * std::sin(angle), 1e-4f);
  EXPECT_NEAR(v1.y - centre.y, b * std::cos(angle) - a * std::sin(angle), 1e-4f);
  EXPECT_EQ(v1.u, 1.0f);
  // A particle has v = 1 at corner 1, where a quad record has v = 0.
  EXPECT_EQ(v1.v, 1.0f);

  // Bit 0 of the death time turns the spin the other way.
  f.record.death = std::bit_cast<float>(std::bit_cast<std::uint32_t>(4.0f) | 1u);
  ASSERT_EQ(f.Write(out, 2048), 1);
  const Vertex mirrored = ReadVertex(out, 1);
  EXPECT_NEAR(mirrored.x - centre.x, a * std::cos(-angle) + b * std::sin(-angle), 1e-4f);
}

TEST(SpriteVertices, AlignedParticlesPointAlongTheirVelocityAndStretch) {
  ParticleFixture f;
  f.block.alignToVelocity = 1;
  // p1 is zero, so the velocity is the drift alone.
  f.block.drift = ZVec3{3.0f, 0.0f, 0.0f};  // moving along +x only
  std::vector<std::uint8_t> out;
  ASSERT_EQ(f.Write(out, 0), 1);
  // (cos, sin) = (0, 1): corner (a, b) goes to (b, -a).
  const Vertex v1 = ReadVertex(out, 1);  // (1, -1) -> (-1, -1)
  EXPECT_NEAR(v1.x, -1.0f, 1e-5f);
  EXPECT_NEAR(v1.y, -1.0f, 1e-5f);

  f.block.velocityStretch = 0.5f;  // V' = (1.5, 0): r.x stretched by 1 + 1.5 x 1.5
  ASSERT_EQ(f.Write(out, 0), 1);
  // The stretch applies along the direction of travel. y lies across it and keeps its half size of
  // 1.
  EXPECT_NEAR(ReadVertex(out, 1).x, -1.0f * (1.0f + 2.25f), 1e-5f);
  EXPECT_NEAR(ReadVertex(out, 1).y, -1.0f, 1e-5f);
}

TEST(SpriteVertices, TwinkleStaysContinuousPastTheTwoMinuteMark) {
  ParticleFixture f;
  f.record.flags = kParticleTwinkle;
  f.record.birth = 100.0f;
  f.record.death = 1000.0f;
  std::vector<std::uint8_t> out;
  // Either side of 128 s of engine time the width of the quad moves by a hair, not a jump.
  const std::int32_t edge = 128 * 1024;
  ASSERT_EQ(f.Write(out, edge - 1), 1);
  const float before = ReadVertex(out, 1).x - ReadVertex(out, 0).x;
  ASSERT_EQ(f.Write(out, edge + 1), 1);
  const float after = ReadVertex(out, 1).x - ReadVertex(out, 0).x;
  // The width is the start size 2 times 1 - |sin(16 t)|, with t in seconds.
  const float expected = 2.0f * (1.0f - float(std::fabs(std::sin((16.0 * (edge + 1)) / 1024.0))));
  EXPECT_NEAR(after, expected, 1e-3f);
  // Two ticks move the sine's argument by 2 x 16 / 1024 = 1/32, so a continuous width of at most 2
  // changes by no more than 0.0625, inside the tolerance.
  EXPECT_NEAR(before, after, 0.1f);
}

TEST(SpriteVertices, WeatherVerticesCarryTheFlakeAndItsShaderCoordinates) {
  const ZSnowFlakeRecord flake{{1, 2, 3}, 0.5f, 0.25f, 0.75f, 1u, 0};
  std::vector<std::uint8_t> out(4 * kSnowStride);
  WriteWeatherVertices(out.data(), kKindSnow, &flake, 1);
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1}, w[4] = {0.25f, 0.75f, 0.75f, 0.25f};
  for (int j = 0; j < 4; ++j) {
    const std::uint8_t* p = out.data() + j * kSnowStride;
    EXPECT_EQ(LoadLEFloat(p + 8), 3.0f);
    // Twice the record's 0.5. The rain check below likewise expects 4 from 2.
    EXPECT_EQ(LoadLEFloat(p + 12), 1.0f);
    EXPECT_EQ(LoadLEFloat(p + 16), u[j]);
    EXPECT_EQ(LoadLEFloat(p + 20), v[j]);
    EXPECT_EQ(LoadLEFloat(p + 24), w[j]);
  }
  const ZRainDropRecord drop{{1, 2, 3}, 2.0f, 0.0f, 1.0f, 1u, 0, {0, -1, 0}, 0};
  std::vector<std::uint8_t> rain(4 * kRainStride);
  WriteWeatherVertices(rain.data(), kKindRain, &drop, 1);
  // Corner 2 is used because u and the last shader coordinate are both 1 there. Byte 16 holds the
  // middle component of the drop's {0, -1, 0}.
  const std::uint8_t* p = rain.data() + 2 * kRainStride;
  EXPECT_EQ(LoadLEFloat(p + 16), -1.0f);
  EXPECT_EQ(LoadLEFloat(p + 24), 4.0f);
  EXPECT_EQ(LoadLEFloat(p + 28), 1.0f);
  EXPECT_EQ(LoadLEFloat(p + 36), 1.0f);
}

TEST(SpriteVertices, AVolumeListsTheFlakesWhoseCellsItShows) {
  std::vector<ZSnowFlakeRecord> flakes(4);
  const std::uint32_t cells[4] = {0u, 1u, 3u, 0x7FFFFFFu};
  for (int i = 0; i < 4; ++i) flakes[std::size_t(i)].cellMask = cells[i];
  struct Case {
    std::uint32_t mask;
    std::vector<int> flakes;
  };
  // A flake is listed when its cell bits all lie within the volume's mask; sharing one bit is not
  // enough. Mask 2 therefore rejects the flake with cells 3, and a flake with no cell bits passes
  // each mask tried here.
  const Case cases[] = {{kFullVolumeMask, {0, 1, 2, 3}}, {1u, {0, 1}}, {3u, {0, 1, 2}}, {2u, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<std::uint16_t> out(24);
    const int n = WriteWeatherIndices(out.data(), kKindSnow, flakes.data(), 0, 4, c.mask);
    ASSERT_EQ(n, int(c.flakes.size()));
    for (int i = 0; i < n; ++i) {
      const std::uint16_t b = std::uint16_t(4 * c.flakes[std::size_t(i)]);
      // Two triangles share the diagonal from b + 1 to b + 3. Flake 2 starts at vertex 8 and gives
      // 8, 9, 11, 9, 10, 11.
      const std::uint16_t expected[6] = {b, std::uint16_t(b + 1), std::uint16_t(b + 3), std::uint16_t(b + 1),
                                         std::uint16_t(b + 2), std::uint16_t(b + 3)};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(out[std::size_t(6 * i + k)], expected[k]);
    }
  }
  // Indices count from the batch's first flake.
  std::vector<std::uint16_t> out(6);
  ASSERT_EQ(WriteWeatherIndices(out.data(), kKindSnow, flakes.data(), 3, 1, 1u << 26), 0);
  // Flake 2 is the first of this batch, so its indices start at 0 and not at 8.
  ASSERT_EQ(WriteWeatherIndices(out.data(), kKindSnow, flakes.data(), 2, 1, 3u), 1);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace vq
