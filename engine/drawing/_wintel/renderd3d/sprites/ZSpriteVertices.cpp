/*
 * Turns sprite, particle and weather records into raw vertex and index bytes. ObjectToView joins
 * the world and view transforms; the plain and particle writers use the result to bake finished
 * view-space corners, while the weather writers copy positions untransformed for the shaders to
 * expand. The writers share no state: each walks its own output pointer, and the caller must
 * provide room for four vertices, or six indices, per record asked for. Particles and weather
 * indices can skip records and pack the rest together, so the draw must use the returned count.
 */
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"

#include <bit>
#include <cmath>

#include "common/basic/ZByteOrder.h"

namespace vq {
namespace spritevertex {

namespace {

constexpr float kCornerX[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
constexpr float kCornerY[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
constexpr float kTicksToSeconds = 1.0f / 1024.0f;

// Halves all four channels with one shift. The mask clears the bit each channel receives from its
// upper neighbour: 0xFF804020 shifts to 0x7FC02010 and masks to 0x7F402010.
std::uint32_t Halve(std::uint32_t argb) { return (argb >> 1) & 0x7F7F7F7Fu; }

void StoreFloat(std::uint8_t* p, float v) { StoreLE32(p, std::bit_cast<std::uint32_t>(v)); }

inline void StoreVertex(std::uint8_t* out, float x, float y, float z, std::uint32_t colour, float u, float v) {
  StoreFloat(out, x);
  StoreFloat(out + 4, y);
  StoreFloat(out + 8, z);
  StoreLE32(out + 12, colour);
  StoreFloat(out + 16, u);
  StoreFloat(out + 20, v);
}

ZVec3 ToView(const ZVec3& p, const ZMatPos& toView) {
  ZVec3 c;
  ZMat3::RotateVec(c, p, toView.rot);
  ZVec3::AddTo(c, toView.pos);
  return c;
}

// Only the centre goes through the transform; the corners are added afterwards in the view plane,
// so the quad faces the view however the object is turned and all four corners share one depth.
// With x right and y up, a positive angle turns clockwise: at size 2 and a quarter turn, corner
// (-1, -1) moves to (-1, 1).
int WriteQuads(std::uint8_t* out, const primsprite::ZSpriteQuadRecord* r, int n, const ZMatPos& toView) {
  constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < n; ++i) {
    const ZVec3 c = ToView(r[i].position, toView);
    const float cs = std::cos(r[i].angle), sn = std::sin(r[i].angle);
    const std::uint32_t colour = Halve(r[i].colour);
    for (int j = 0; j < 4; ++j, out += kPlainStride) {
      const float a = kCornerX[j] * r[i].size, b = kCornerY[j] * r[i].size;
      StoreVertex(out, c.x + a * cs + b * sn, c.y + b * cs - a * sn, c.z, colour, kU[j], kV[j]);
    }
  }
  return n;
}

int Write2D(std::uint8_t* out, const primsprite::ZSprite2DRecord* r, int n, const ZMatPos& toView) {
  // The row lengths carry the object's scale onto the rectangle without its rotation: width
  // follows row 2 and height row 1. A transform without scale gives 1 for both.
  const float sx = ZVec3::Length(toView.rot.row2);
  const float sy = ZVec3::Length(toView.rot.row1);
  for (int i = 0; i < n; ++i) {
    const ZVec3 c = ToView(r[i].position, toView);
    const std::uint32_t colour = Halve(r[i].colour);
    const float u[4] = {r[i].uLeft, r[i].uRight, r[i].uRight, r[i].uLeft};
    const float v[4] = {r[i].vTop, r[i].vTop, r[i].vBottom, r[i].vBottom};
    for (int j = 0; j < 4; ++j, out += kPlainStride)
      StoreVertex(out, c.x + kCornerX[j] * r[i].width * sx, c.y + kCornerY[j] * r[i].height * sy, c.z, colour,
                       u[j], v[j]);
  }
  return n;
}

// The corner offsets are added after the transform, so they are view-space distances. The scales
// act on x and y only; z is added as it stands and may give each corner its own depth.
int Write3D(std::uint8_t* out, const primsprite::ZSprite3DRecord* r, int n, const ZMatPos& toView) {
  for (int i = 0; i < n; ++i) {
    const ZVec3 c = ToView(r[i].position, toView);
    for (int j = 0; j < 4; ++j, out += kPlainStride) {
      const ZVec3& o = r[i].offsets[j];
      StoreVertex(out, c.x + o.x * r[i].scaleX, c.y + o.y * r[i].scaleY, c.z + o.z, Halve(r[i].colours[j]),
                       r[i].uv[j][0], r[i].uv[j][1]);
    }
  }
  return n;
}

// The colour table index of a particle of age t and the given life, or -1 when the particle
// takes no colour. A life of zero length (born and dead at once) reads the first entry, and a
// product past the int range the last reachable one, where a plain division and conversion
// would have no value.
int ColourIndex(float t, float life, std::uint32_t cycles) {
  // The "- 1" makes the end of life land on the last entry of the last cycle. With 2 cycles and a
  // life of 4, age 1 gives 63.75, entry 63; age 3 gives 191.25, so 191 and again entry 63; age 4
  // gives 255, entry 127.
  const float fraction = life > 0.0f ? t / life : 0.0f;
  const float scaled = std::trunc(fraction * (128.0f * float(cycles) - 1.0f));
  // Only a NaN differs from itself, and it must not reach the integer conversion.
  if (!(scaled == scaled)) return -1;
  // 2147483520 is the largest float below 2^31, so whatever passes this test converts to int with
  // a defined result.
  if (scaled < -2147483520.0f || scaled > 2147483520.0f) return scaled < 0.0f ? -1 : 127;
  // The remainder keeps the sign of the value: -5 stays -5, and the caller skips a negative index.
  const int index = int(scaled) % 128;
  return index;
}

}  // namespace

// Turns each row of the world rotation, then the world position, by the view rotation. Applying
// the result to a point therefore equals applying world first and view second; swapping the two
// would give another transform.
ZMatPos ObjectToView(const ZMatPos& world, const ZMatPos& view) {
  ZMatPos out;
  ZMat3::RotateVec(out.rot.row0, world.rot.row0, view.rot);
  ZMat3::RotateVec(out.rot.row1, world.rot.row1, view.rot);
  ZMat3::RotateVec(out.rot.row2, world.rot.row2, view.rot);
  ZMat3::RotateVec(out.pos, world.pos, view.rot);
  ZVec3::AddTo(out.pos, view.pos);
  return out;
}

void StorePlainVertex(std::uint8_t* out, float x, float y, float z, std::uint32_t colour, float u, float v) {
  StoreVertex(out, x, y, z, colour, u, v);
}

// The cast comes before adding `first`, so the offset steps by the size of that kind's record.
// Output starts at `out` whatever `first` is, which lets a long batch be written in pieces.
int WritePlainSprites(std::uint8_t* out, std::uint32_t kind, const void* records, int first, int n,
                      const ZMatPos& toView) {
  if (n <= 0 || !records) return 0;
  switch (kind) {
    case kKindQuad: return WriteQuads(out, static_cast<const primsprite::ZSpriteQuadRecord*>(records) + first, n, toView);
    case kKind2D: return Write2D(out, static_cast<const primsprite::ZSprite2DRecord*>(records) + first, n, toView);
    case kKind3D: return Write3D(out, static_cast<const primsprite::ZSprite3DRecord*>(records) + first, n, toView);
    default: return 0;
  }
}

int WriteParticles(std::uint8_t* out, const ZSpriteParticleBlock& block, int first, int n, const ZMatPos& toView,
                   std::int32_t ticks) {
  const auto* records = static_cast<const ZSpriteParticleRecord*>(block.header.records);
  if (n <= 0 || !records) return 0;
  constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  // Here v is 1 at the two lower corners, the reverse of WriteQuads.
  constexpr float kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  const float now = float(ticks) * kTicksToSeconds;
  // Sixteen times the engine time in ticks, kept in 64 bits: its 32-bit form wraps after two
  // minutes of play and the twinkle would jump.
  const double t16 = double((std::int64_t(ticks) * 16 * 1024) >> 10);
  const float k = block.k;
  int written = 0;
  for (int i = first; i < first + n; ++i) {
    const ZSpriteParticleRecord& p = records[i];
    // A particle whose death equals now is still drawn.
    if (p.death < now) continue;
    const float t = now - p.birth;
    const int index = ColourIndex(t, p.death - p.birth, block.colourCycles);
    if (index < 0) continue;
    const std::uint32_t colour = Halve(block.colourTable ? block.colourTable[index] : 0xFFFFFFFFu);

    // Everything is computed from the age alone, so no state is kept between frames. At age 0 the
    // exponential is 1 and the particle starts at p0 + p1, not at p0. The velocity is the exact
    // derivative of the position: drift - k e^(-k t) p1.
    const float e = std::exp(-k * t);
    ZVec3 pos, vel;
    pos.x = p.p0.x + p.p1.x * e + block.drift.x * t;
    pos.y = p.p0.y + p.p1.y * e + block.drift.y * t;
    pos.z = p.p0.z + p.p1.z * e + block.drift.z * t;
    vel.x = block.drift.x - k * e * p.p1.x;
    vel.y = block.drift.y - k * e * p.p1.y;
    vel.z = block.drift.z - k * e * p.p1.z;
    const float spin = (std::bit_cast<std::uint32_t>(p.death) & 1u) ? -1.0f : 1.0f;
    const float angle = p.startAngle + spin * t * (block.w1 + t * (block.w2 + 0.5f * block.w3 * t));
    // With start size 1, g1 2 and g2 4, age 0.5 gives 1 + 0.5 x (2 + 1) = 2.5.
    const float size = p.startSize + t * (block.g1 + 0.5f * block.g2 * t);

    ZVec3 c;
    ZMat3::RotateVec(c, pos, toView.rot);
    // The test uses the velocity before the view rotation, so falling means down in the object's
    // frame, while the sway runs along the view's x. Its reach grows with the fall speed: at -10
    // it is 0.3 units either way.
    if ((p.flags & kParticleFlutter) && vel.y < 0.0f) {
      const float sway = vel.y * 0.03f;
      c.x += sway * std::sin((sway * -10.0f + float(p.phase)) * 0.17f);
    }
    ZVec3 v;
    // The velocity is a direction, so it is rotated but never gets the view position added.
    ZMat3::RotateVec(v, vel, toView.rot);
    ZVec3::AddTo(c, toView.pos);

    float cs, sn;
    if (block.alignToVelocity) {
      // Choosing cosine and sine from the velocity maps the quad's up axis (0, 1) onto the
      // direction of travel on screen, and the spin angle goes unused. Motion straight along the
      // view axis has no such direction; dividing by its zero length is avoided by leaving the
      // quad upright.
      const float lengthSq = v.x * v.x + v.y * v.y;
      if (lengthSq > 0.0f) {
        const float inv = 1.0f / std::sqrt(lengthSq);
        cs = v.y * inv;
        sn = v.x * inv;
      } else {
        cs = 1.0f;
        sn = 0.0f;
      }
    } else {
      cs = std::cos(angle);
      sn = std::sin(angle);
    }
    float f = 1.0f;
    if (p.flags & kParticleTwinkle) {
      // The sine's argument works out as 16 x seconds + 0.017 x phase, so particles with different
      // phases twinkle out of step. The factor runs from 1 to 0 and narrows only the width.
      const double ph = std::trunc(double(float(p.phase) * 0.017f * -1024.0f));
      f = 1.0f - float(std::fabs(std::sin((t16 - ph) / 1024.0)));
    }
    // Scaling must follow the alignment above, because a stretch of 0 would erase the direction.
    // Each corner then moves along v by its own projection on v, lengthening the quad by 1 + |v|^2
    // along the motion: with v (0, 2), corner (0.5, 0.5) goes to (0.5, 2.5).
    ZVec3::Scale(v, block.velocityStretch);
    for (int j = 0; j < 4; ++j, out += kPlainStride) {
      const float a = f * kCornerX[j] * size, b = kCornerY[j] * size;
      const float rx = a * cs + b * sn, ry = b * cs - a * sn;
      const float d = rx * v.x + ry * v.y;
      StoreVertex(out, c.x + rx + v.x * d, c.y + ry + v.y * d, c.z, colour, kU[j], kV[j]);
    }
    ++written;
  }
  return written;
}

// The four vertices of a record repeat the same position and differ only in u, v and the third
// coordinate.
void WriteWeatherVertices(std::uint8_t* out, std::uint32_t kind, const void* records, int n) {
  if (!records) return;
  const bool rain = kind == kKindRain;
  const std::uint32_t stride = rain ? kRainStride : kSnowStride;
  constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < n; ++i) {
    const ZSnowFlakeRecord* flake = nullptr;
    const ZRainDropRecord* drop = nullptr;
    if (rain)
      drop = static_cast<const ZRainDropRecord*>(records) + i;
    else
      flake = static_cast<const ZSnowFlakeRecord*>(records) + i;
    const ZVec3& position = rain ? drop->position : flake->position;
    const float size2 = 2.0f * (rain ? drop->size : flake->size);
    const float s0 = rain ? drop->s0 : flake->s0, s1 = rain ? drop->s1 : flake->s1;
    for (int j = 0; j < 4; ++j, out += stride) {
      StoreFloat(out, position.x);
      StoreFloat(out + 4, position.y);
      StoreFloat(out + 8, position.z);
      std::uint8_t* w = out + 12;
      if (rain) {
        StoreFloat(w, drop->direction.x);
        StoreFloat(w + 4, drop->direction.y);
        StoreFloat(w + 8, drop->direction.z);
        // The direction pushes the common 16-byte tail back, giving 12 + 12 + 16 = 40 bytes for
        // rain against 12 + 16 = 28 for snow.
        w += 12;
      }
      StoreFloat(w, size2);
      StoreFloat(w + 4, kU[j]);
      StoreFloat(w + 8, kV[j]);
      StoreFloat(w + 12, kU[j] == 0.0f ? s0 : s1);
    }
  }
}

int WriteWeatherIndices(std::uint16_t* out, std::uint32_t kind, const void* records, int first, int n,
                        std::uint32_t mask) {
  if (!records || n <= 0) return 0;
  const bool all = (mask & kFullVolumeMask) == kFullVolumeMask;
  int written = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t cells = kind == kKindRain ? static_cast<const ZRainDropRecord*>(records)[first + i].cellMask
                                                  : static_cast<const ZSnowFlakeRecord*>(records)[first + i].cellMask;
    // A record is kept only if the volume covers all its cells: cells 0101 pass mask 0111 but not
    // 0011. A record with no cells set passes any mask.
    if (!all && (cells & mask) != cells) continue;
    // The base follows i rather than the written count, because WriteWeatherVertices also stores
    // the records skipped here. Sixteen bits are enough for a full batch: record 2047 ends at
    // vertex 8191.
    const std::uint16_t base = std::uint16_t(4 * i);
    const std::uint16_t quad[6] = {base, std::uint16_t(base + 1), std::uint16_t(base + 3),
                                   std::uint16_t(base + 1), std::uint16_t(base + 2), std::uint16_t(base + 3)};
    for (std::uint16_t q : quad) *out++ = q;
    ++written;
  }
  return written;
}

}  // namespace spritevertex
}  // namespace vq
