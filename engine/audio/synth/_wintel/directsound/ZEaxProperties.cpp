/*
 * Converts rooms between the level's byte layout and the device's reverb block, checks them and
 * blends them. Reading and writing walk the same field order with a moving pointer, so the two
 * functions must be changed together. The range check stands alone, and the morph uses it on both
 * rooms when asked. No state is kept between calls.
 */
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"

#include <bit>
#include <cmath>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace {

// The 22 values of 4 bytes each take 88 bytes, so 24 + 88 ends exactly at the block's 112.
constexpr std::uint32_t kEaxAt = 24;  // of the reverb values in an environment block

// Each read moves `p` on by 4 bytes, so the order of the calls decides which field gets which
// value. There is no end check; the caller must supply the full block.
struct Reader {
  const std::uint8_t* p;
  std::uint32_t U32() {
    const std::uint32_t v = LoadLE32(p);
    p += 4;
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // The bits are reinterpreted, not converted: the stored word 0x3F800000 becomes 1.0f.
  float F() { return std::bit_cast<float>(U32()); }
};
// The mirror of Reader, with the same 4-byte steps and the same lack of an end check.
struct Writer {
  std::uint8_t* p;
  void U32(std::uint32_t v) {
    StoreLE32(p, v);
    p += 4;
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
};

}  // namespace

ZEaxListenerBlock EaxFromEnvironmentBlock(const std::uint8_t block[kEnvironmentBlockBytes]) {
  // Zeroing the block first is what gives the two pans their 0, as the level data has no values
  // for them.
  ZEaxListenerBlock b{};
  Reader r{block + kEaxAt};
  // The comma operator runs its parts from left to right, so the reads follow the layout. As
  // arguments of one function call they would have no fixed order.
  b.environment = r.U32(), b.environmentSize = r.F(), b.environmentDiffusion = r.F();
  b.room = r.I32(), b.roomHF = r.I32(), b.roomLF = r.I32();
  b.decayTime = r.F(), b.decayHFRatio = r.F(), b.decayLFRatio = r.F();
  b.reflections = r.I32(), b.reflectionsDelay = r.F();
  b.reverb = r.I32(), b.reverbDelay = r.F();
  b.echoTime = r.F(), b.echoDepth = r.F(), b.modulationTime = r.F(), b.modulationDepth = r.F();
  b.airAbsorptionHF = r.F(), b.hfReference = r.F(), b.lfReference = r.F(), b.roomRolloffFactor = r.F();
  b.flags = r.U32();
  return b;
}

void EaxToEnvironmentBlock(const ZEaxListenerBlock& b, std::uint8_t block[kEnvironmentBlockBytes]) {
  // Starting at byte 24 leaves the head of the block untouched, and the pans of `b` are not
  // written anywhere.
  Writer w{block + kEaxAt};
  w.U32(b.environment), w.F(b.environmentSize), w.F(b.environmentDiffusion);
  w.I32(b.room), w.I32(b.roomHF), w.I32(b.roomLF);
  w.F(b.decayTime), w.F(b.decayHFRatio), w.F(b.decayLFRatio);
  w.I32(b.reflections), w.F(b.reflectionsDelay);
  w.I32(b.reverb), w.F(b.reverbDelay);
  w.F(b.echoTime), w.F(b.echoDepth), w.F(b.modulationTime), w.F(b.modulationDepth);
  w.F(b.airAbsorptionHF), w.F(b.hfReference), w.F(b.lfReference), w.F(b.roomRolloffFactor);
  w.U32(b.flags);
}

// The values pass ValidateEaxListener; size, both delays and echo time sit exactly on their upper
// limits. The pans keep whatever the caller's block held.
void SetDefaultReverb(ZEaxListenerBlock& b) {
  b.environment = 17, b.environmentSize = 100.0f, b.environmentDiffusion = 0.27f;
  b.room = -1000, b.roomHF = -2500, b.roomLF = 0;
  b.decayTime = 0.85f, b.decayHFRatio = 0.21f, b.decayLFRatio = 1.0f;
  b.reflections = -2780, b.reflectionsDelay = 0.3f;
  b.reverb = -1434, b.reverbDelay = 0.1f;
  b.echoTime = 0.25f, b.echoDepth = 1.0f, b.modulationTime = 0.25f, b.modulationDepth = 0;
  b.airAbsorptionHF = -5.0f, b.hfReference = 5000, b.lfReference = 250, b.roomRolloffFactor = 1.0f;
  b.flags = 0x1F;
}

namespace {

// Both ends are included. A NaN fails both comparisons, so it counts as out of range.
bool In(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool In(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// Equal ends are returned as they are, because the weighted sum could differ from them in the last
// bit.
float Linear(float a, float b, float r) { return a == b ? a : (1 - r) * a + r * b; }
std::int32_t LinearRounded(std::int32_t a, std::int32_t b, float r) {
  // lround takes halves away from zero: -1000 to -2501 at 0.5 is -1750.5 and gives -1751.
  return a == b ? a : static_cast<std::int32_t>(std::lround((1 - r) * float(a) + r * float(b)));
}
// Exponential in between, so a room twice the size is as far in the morph as half the size.
// Values that have no logarithm (only unchecked blocks carry them) move linearly.
float Exponential(float a, float b, float r, float bias = 0) {
  if (a == b) return a;
  // Written as a negated test so that a NaN also takes the linear way.
  if (!(a + bias > 0) || !(b + bias > 0)) return Linear(a, b, r);
  // Blends the logarithms: 1 to 100 at 0.5 gives 10, where a linear blend gives 50.5. The bias is
  // not taken off again, so a biased result lies slightly high.
  return float(std::exp(r * std::log(double(b) + bias) + (1 - r) * std::log(double(a) + bias)));
}
dsound::Vec3 PanMorph(const dsound::Vec3& a, const dsound::Vec3& b, float r) {
  // Equal pans come back unshortened, even when longer than 1.
  if (a.x == b.x && a.y == b.y && a.z == b.z) return a;
  const auto shorten = [](const dsound::Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Only vectors longer than 1 are scaled: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8),
    // while a shorter one keeps its length.
    const float k = len > 1.0f ? 1.0f / len : 1.0f;
    return dsound::Vec3{v.x * k, v.y * k, v.z * k};
  };
  const dsound::Vec3 na = shorten(a), nb = shorten(b);
  return {(1 - r) * na.x + r * nb.x, (1 - r) * na.y + r * nb.y, (1 - r) * na.z + r * nb.z};
}

}  // namespace

bool ValidateEaxListener(const ZEaxListenerBlock& b) {
  // The pans take no part in the check. `flags` may use only its low 8 bits.
  return b.environment < 27 && In(b.environmentSize, 1.0f, 100.0f) && In(b.environmentDiffusion, 0.0f, 1.0f) &&
         In(b.room, -10000, 0) && In(b.roomHF, -10000, 0) && In(b.roomLF, -10000, 0) &&
         In(b.decayTime, 0.1f, 20.0f) && In(b.decayHFRatio, 0.1f, 2.0f) && In(b.decayLFRatio, 0.1f, 2.0f) &&
         In(b.reflections, -10000, 1000) && In(b.reflectionsDelay, 0.0f, 0.3f) && In(b.reverb, -10000, 2000) &&
         In(b.reverbDelay, 0.0f, 0.1f) && In(b.echoTime, 0.075f, 0.25f) && In(b.echoDepth, 0.0f, 1.0f) &&
         In(b.modulationTime, 0.04f, 4.0f) && In(b.modulationDepth, 0.0f, 1.0f) &&
         In(b.airAbsorptionHF, -100.0f, 0.0f) && In(b.hfReference, 1000.0f, 20000.0f) &&
         In(b.lfReference, 20.0f, 1000.0f) && In(b.roomRolloffFactor, 0.0f, 10.0f) && b.flags < 256;
}

bool InterpolateEaxListener(const ZEaxListenerBlock& a, const ZEaxListenerBlock& b, float r, ZEaxListenerBlock& out,
                            bool check) {
  // The check comes before the end cases, so with `check` a bad room is refused even at ratio 0 or
  // 1, where it would only be copied.
  if (check && (!ValidateEaxListener(a) || !ValidateEaxListener(b))) return false;
  // Ratios outside 0 to 1 are held to the nearer room, which is copied whole with its own
  // environment number.
  if (r >= 1.0f) {
    out = b;
    return true;
  }
  if (r <= 0.0f) {
    out = a;
    return true;
  }
  // A delay may be 0, which has no logarithm, so both delays are shifted by this much. From 0 to
  // 0.3 at 0.5 the result is the root of 0.0001 * 0.3001, about 0.0055.
  constexpr float kDelayBias = 0.0001f;
  ZEaxListenerBlock m{};
  // 26 is used only when the two environments differ; a shared number is kept.
  m.environment = a.environment == b.environment ? a.environment : 26;
  m.environmentSize = Exponential(a.environmentSize, b.environmentSize, r);
  m.environmentDiffusion = Linear(a.environmentDiffusion, b.environmentDiffusion, r);
  m.room = LinearRounded(a.room, b.room, r);
  m.roomHF = LinearRounded(a.roomHF, b.roomHF, r);
  m.roomLF = LinearRounded(a.roomLF, b.roomLF, r);
  m.decayTime = Exponential(a.decayTime, b.decayTime, r);
  m.decayHFRatio = Exponential(a.decayHFRatio, b.decayHFRatio, r);
  m.decayLFRatio = Exponential(a.decayLFRatio, b.decayLFRatio, r);
  m.reflections = LinearRounded(a.reflections, b.reflections, r);
  m.reflectionsDelay = Exponential(a.reflectionsDelay, b.reflectionsDelay, r, kDelayBias);
  m.reflectionsPan = PanMorph(a.reflectionsPan, b.reflectionsPan, r);
  m.reverb = LinearRounded(a.reverb, b.reverb, r);
  m.reverbDelay = Exponential(a.reverbDelay, b.reverbDelay, r, kDelayBias);
  m.reverbPan = PanMorph(a.reverbPan, b.reverbPan, r);
  m.echoTime = Exponential(a.echoTime, b.echoTime, r);
  m.echoDepth = Linear(a.echoDepth, b.echoDepth, r);
  m.modulationTime = Exponential(a.modulationTime, b.modulationTime, r);
  m.modulationDepth = Linear(a.modulationDepth, b.modulationDepth, r);
  m.airAbsorptionHF = Linear(a.airAbsorptionHF, b.airAbsorptionHF, r);
  m.hfReference = Exponential(a.hfReference, b.hfReference, r);
  m.lfReference = Exponential(a.lfReference, b.lfReference, r);
  m.roomRolloffFactor = Linear(a.roomRolloffFactor, b.roomRolloffFactor, r);
  // A flag stays on only when both rooms have it: 0x1F with 0x3 gives 0x3.
  m.flags = a.flags & b.flags;
  // The bias left in the result can lift a delay just over its limit when both rooms are near it,
  // so both delays are cut back to the range the check accepts.
  if (m.reflectionsDelay > 0.3f) m.reflectionsDelay = 0.3f;
  if (m.reverbDelay > 0.1f) m.reverbDelay = 0.1f;
  // The result is built aside and copied last, so `out` may be the same block as `a` or `b`.
  out = m;
  return true;
}

}  // namespace vq
