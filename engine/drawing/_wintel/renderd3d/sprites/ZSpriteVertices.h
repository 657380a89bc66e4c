// The sprite vertex writers: what the Sprites material builds on the processor every time a
// sprite batch is drawn. Plain sprites (quads, screen rectangles, free quads, particles) become
// four 24-byte vertices per record in view space; snow flakes and rain drops become four
// vertices per record that the weather shaders expand, with an index list per weather volume.
//
// Records are render memory that scene objects rewrite every frame (read in place, never
// stored). A block starts with the three words of primsprite::ZSpriteBlock (count, reserved,
// first record); the longer blocks below follow it with their own fields. The scene layer's
// particle batches and records have exactly these layouts.
//
// Corner order of every quad: (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5), drawn as the
// triangles (0, 1, 3) and (1, 2, 3). Vertex colours are the record colours with every channel
// halved. Times: EngineTicks are 1/1024 s.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {
namespace spritevertex {

constexpr std::uint32_t kPlainStride = 24;  // position, colour, u v
constexpr std::uint32_t kSnowStride = 28;   // position, 2 x size, (u, v, w)
constexpr std::uint32_t kRainStride = 40;   // position, (direction, 2 x size), (u, v, w)
constexpr int kMaxBatchQuads = 2048;        // quads per lock and draw call
constexpr std::uint32_t kFullVolumeMask = 0x7FFFFFFu;  // the 27 cells of a 3 x 3 x 3 block

// Record kinds (the sprite prim's kind word).
constexpr std::uint32_t kKindQuad = 1;
constexpr std::uint32_t kKindSnow = 3;
constexpr std::uint32_t kKindRain = 4;
constexpr std::uint32_t kKind2D = 5;
constexpr std::uint32_t kKind3D = 6;
constexpr std::uint32_t kKindParticle = 7;

// Particle flag bits.
constexpr std::uint8_t kParticleTwinkle = 0x02;
constexpr std::uint8_t kParticleFlutter = 0x04;

// Kind 7. Position at age t: P0 + P1 e^(-k t) + W t.
struct ZSpriteParticleRecord {
  ZVec3 p0;
  ZVec3 p1;
  float birth;  // seconds of engine time
  float death;  // seconds; bit 0 of its pattern set: the particle spins the other way
  float startAngle;
  float startSize;
  std::uint32_t unread[3];
  std::uint8_t flags;
  std::uint8_t phase;
  std::uint8_t unread2[2];
};
static_assert(sizeof(ZSpriteParticleRecord) == 56);

struct ZSpriteParticleBlock {
  primsprite::ZSpriteBlock header;  // records: ZSpriteParticleRecord
  std::uint32_t unread[2];
  float g1, g2;      // size growth and its acceleration
  float w1, w2, w3;  // spin rate, acceleration, change
  float k;           // damping
  float velocityStretch;
  std::uint8_t alignToVelocity;
  std::uint8_t unread2[3];
  std::uint32_t colourCycles;
  ZVec3 drift;                        // W
  const std::uint32_t* colourTable;   // 128 ARGB entries per cycle
};
static_assert(offsetof(ZSpriteParticleBlock, g1) == 24 && offsetof(ZSpriteParticleBlock, colourTable) == 72);

// Kind 3.
struct ZSnowFlakeRecord {
  ZVec3 position;
  float size;
  float s0, s1;  // third shader coordinate at u 0 and u 1
  std::uint32_t cellMask;
  std::uint32_t unread;
};
static_assert(sizeof(ZSnowFlakeRecord) == 32);

// Kind 4.
struct ZRainDropRecord {
  ZVec3 position;
  float size;
  float s0, s1;
  std::uint32_t cellMask;
  std::uint32_t unread;
  ZVec3 direction;
  std::uint32_t unread2;
};
static_assert(sizeof(ZRainDropRecord) == 48);

struct ZSpriteWeatherVolume {
  float a[4][3];
  float b[4][3];
  std::uint32_t mask;  // low 27 bits: the cells this volume shows
};

struct ZSpriteWeatherBlock {
  static constexpr std::uint32_t kMaxVolumes = 32;
  primsprite::ZSpriteBlock header;  // records: ZSnowFlakeRecord or ZRainDropRecord
  std::uint32_t unread0;
  float boxFar;
  std::uint32_t unread1;
  std::uint32_t boxColour;  // ARGB
  std::uint32_t unread2;
  std::uint32_t volumeCount;  // volumes past kMaxVolumes are not read
  const ZSpriteWeatherVolume* volumes[kMaxVolumes];
};

// The object-to-view transform of a batch: M = view rotation after world rotation,
// o = the world position turned by the view rotation plus the view position.
ZMatPos ObjectToView(const ZMatPos& world, const ZMatPos& view);

// One plain vertex (24 bytes, little-endian) at `out`.
void StorePlainVertex(std::uint8_t* out, float x, float y, float z, std::uint32_t colour, float u, float v);

// Plain records [first, first + n) of `kind` (1, 5 or 6) as 4 x n vertices at `out`; the number
// of quads written (0 for any other kind).
int WritePlainSprites(std::uint8_t* out, std::uint32_t kind, const void* records, int first, int n,
                      const ZMatPos& toView);

// Particles [first, first + n) of the block: a live particle (death not before now) becomes a
// quad; the number of quads written. `ticks` is the engine time in EngineTicks.
int WriteParticles(std::uint8_t* out, const ZSpriteParticleBlock& block, int first, int n, const ZMatPos& toView,
                   std::int32_t ticks);

// Every flake (kind 3) or drop (kind 4) of the block as four vertices of kSnowStride or
// kRainStride bytes.
void WriteWeatherVertices(std::uint8_t* out, std::uint32_t kind, const void* records, int n);

// The six indices of every record of [first, first + n) that a volume of `mask` shows (every
// record when all 27 cells are set, else those whose cell mask m has (m & mask) == m), the
// vertices counted from 4 x (record - first); the number of records written.
int WriteWeatherIndices(std::uint16_t* out, std::uint32_t kind, const void* records, int first, int n,
                        std::uint32_t mask);

}  // namespace spritevertex
}  // namespace vq
