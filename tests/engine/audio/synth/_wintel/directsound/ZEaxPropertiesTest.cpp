/*
 * Checks how EAX listener blocks are stored in a room's environment bytes, tested against their
 * ranges and blended into one another. A morph takes two blocks, a ratio and an output block, and
 * a last argument that asks for the range check first. With the check, a bad block on either side
 * is refused and the output is left alone; without it, the same blocks are blended anyway. The
 * blend depends on the field: levels move in a straight line, times and frequencies by their
 * logarithms, and delays by logarithms with a small bias.
 */
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "common/basic/ZByteOrder.h"

namespace vq {
namespace {

// Blocks hold 4-byte fields only: equal blocks are equal bytes.
bool Same(const ZEaxListenerBlock& a, const ZEaxListenerBlock& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(EaxBlocks, EnvironmentBlockLayout) {
  ZEaxListenerBlock b = dsound::EaxListenerDefaults();
  b.reverb = -1434;
  std::uint8_t env[kEnvironmentBlockBytes];
  // Filling the block with its own indices makes an overwritten byte visible among the first 24.
  for (std::uint32_t i = 0; i < sizeof env; ++i) env[i] = std::uint8_t(i);
  EaxToEnvironmentBlock(b, env);
  for (std::uint32_t i = 0; i < 24; ++i) EXPECT_EQ(env[i], i);  // the room's own bytes stay
  EXPECT_EQ(LoadLEFloat(env + 28), 7.5f);                        // size
  EXPECT_EQ(std::int32_t(LoadLE32(env + 36)), -1000);            // room
  EXPECT_EQ(LoadLEFloat(env + 64), 0.007f);                      // reflections delay
  EXPECT_EQ(std::int32_t(LoadLE32(env + 68)), -1434);            // reverb, with no pan before it
  EXPECT_EQ(LoadLEFloat(env + 72), 0.011f);                      // reverb delay
  EXPECT_EQ(LoadLEFloat(env + 76), 0.25f);                       // echo time
  EXPECT_EQ(LoadLE32(env + 108), 0x3Fu);                         // flags
  b.reflectionsPan = {0.5f, 0, 0};
  const ZEaxListenerBlock back = EaxFromEnvironmentBlock(env);
  b.reflectionsPan = {};
  // The layout has no bytes for the reflections pan, as the reverb field follows the reflections
  // delay directly, so it comes back as zero.
  EXPECT_TRUE(Same(back, b));
}

TEST(EaxMorph, FieldsMoveByTheirOwnRule) {
  ZEaxListenerBlock a = dsound::EaxListenerDefaults(), b = a;
  a.room = -1000, b.room = -2000;
  // Halfway by logarithms is the square root of the product: √(1 · 100) = 10, where a straight
  // line would give 50.5.
  a.environmentSize = 1, b.environmentSize = 100;
  a.reverb = 0, b.reverb = -3;
  // Zero has no logarithm, so 0.0001 is added to both delays before blending. It is not taken off
  // again, hence √(0.3001 · 0.0001), about 0.0055.
  a.reflectionsDelay = 0, b.reflectionsDelay = 0.3f;
  // Two delays next to the upper limit: one hundredth of the way from 0.1 to 0.099, the bias lifts
  // the blend to about 0.10009, above the 0.1 allowed.
  a.reverbDelay = 0.1f, b.reverbDelay = 0.099f;
  ZEaxListenerBlock m{};
  ASSERT_TRUE(InterpolateEaxListener(a, b, 0.5f, m, false));
  EXPECT_EQ(m.room, -1500);
  EXPECT_FLOAT_EQ(m.environmentSize, 10.0f);  // exponential: the geometric mean
  EXPECT_EQ(m.reverb, -2);                    // -1.5 rounds away from zero
  EXPECT_NEAR(m.reflectionsDelay, std::sqrt(0.3001 * 0.0001), 1e-6);
  // Equal fields must match exactly, without the tolerance that a trip through logarithm and
  // exponential would need.
  EXPECT_EQ(m.roomHF, a.roomHF);              // equal fields are kept as they are
  EXPECT_EQ(m.hfReference, a.hfReference);
  EXPECT_EQ(m.environment, a.environment);

  // Near the start the biased delay would pass its limit; it is held at it.
  ASSERT_TRUE(InterpolateEaxListener(a, b, 0.01f, m, false));
  EXPECT_EQ(m.reverbDelay, 0.1f);

  // Every field differing, a quarter of the way: each moves by its own rule.
  a.environment = 3, b.environment = 7;
  a.environmentSize = 2, b.environmentSize = 50;
  a.environmentDiffusion = 0.2f, b.environmentDiffusion = 0.9f;
  a.room = -100, b.room = -2101;
  a.roomHF = -300, b.roomHF = -1302;
  a.roomLF = -50, b.roomLF = -851;
  a.decayTime = 0.5f, b.decayTime = 8;
  a.decayHFRatio = 0.3f, b.decayHFRatio = 1.5f;
  a.decayLFRatio = 0.4f, b.decayLFRatio = 1.8f;
  a.reflections = -2000, b.reflections = 501;
  a.reflectionsDelay = 0.01f, b.reflectionsDelay = 0.2f;
  a.reflectionsPan = {0, 2, 0}, b.reflectionsPan = {0.5f, 0, 0};
  a.reverb = -1000, b.reverb = 1003;
  a.reverbDelay = 0.02f, b.reverbDelay = 0.08f;
  a.reverbPan = {0, 0, -0.5f}, b.reverbPan = {0, 0, 3};
  a.echoTime = 0.1f, b.echoTime = 0.25f;
  a.echoDepth = 0.1f, b.echoDepth = 0.9f;
  a.modulationTime = 0.05f, b.modulationTime = 3;
  a.modulationDepth = 0.2f, b.modulationDepth = 0.6f;
  a.airAbsorptionHF = -10, b.airAbsorptionHF = -1;
  a.hfReference = 2000, b.hfReference = 10000;
  a.lfReference = 50, b.lfReference = 500;
  a.roomRolloffFactor = 0.5f, b.roomRolloffFactor = 8;
  a.flags = 0x3F, b.flags = 0x2A;
  // A quarter is exact in both float and double, so the expected values use the same ratio as the
  // call.
  constexpr double r = 0.25;
  ASSERT_TRUE(InterpolateEaxListener(a, b, float(r), m, true));

  enum Rule { kExponential, kDelay, kLinear };
  struct FloatField {
    const char* name;
    // Member pointers let one loop test the fields by rule. A new float field in the block needs
    // its own row here, or its blend goes unchecked.
    float ZEaxListenerBlock::*field;
    Rule rule;
  };
  const FloatField floats[] = {
      {"environment size", &ZEaxListenerBlock::environmentSize, kExponential},
      {"diffusion", &ZEaxListenerBlock::environmentDiffusion, kLinear},
      {"decay time", &ZEaxListenerBlock::decayTime, kExponential},
      {"decay HF ratio", &ZEaxListenerBlock::decayHFRatio, kExponential},
      {"decay LF ratio", &ZEaxListenerBlock::decayLFRatio, kExponential},
      {"reflections delay", &ZEaxListenerBlock::reflectionsDelay, kDelay},
      {"reverb delay", &ZEaxListenerBlock::reverbDelay, kDelay},
      {"echo time", &ZEaxListenerBlock::echoTime, kExponential},
      {"echo depth", &ZEaxListenerBlock::echoDepth, kLinear},
      {"modulation time", &ZEaxListenerBlock::modulationTime, kExponential},
      {"modulation depth", &ZEaxListenerBlock::modulationDepth, kLinear},
      {"air absorption HF", &ZEaxListenerBlock::airAbsorptionHF, kLinear},
      {"HF reference", &ZEaxListenerBlock::hfReference, kExponential},
      {"LF reference", &ZEaxListenerBlock::lfReference, kExponential},
      {"room rolloff", &ZEaxListenerBlock::roomRolloffFactor, kLinear},
  };
  for (const FloatField& f : floats) {
    const double x = a.*f.field, y = b.*f.field;
    const double bias = f.rule == kDelay ? 0.0001 : 0.0;
    // Environment size from 2 to 50 gives exp(0.25 · ln 50 + 0.75 · ln 2), about 4.47; air
    // absorption from -10 to -1 is linear and gives -7.75.
    const double want = f.rule == kLinear ? (1 - r) * x + r * y : std::exp(r * std::log(y + bias) + (1 - r) * std::log(x + bias));
    // The margin is relative to the value, and uses its magnitude because air absorption is
    // negative.
    EXPECT_NEAR(m.*f.field, want, std::abs(want) * 1e-5) << f.name;
  }
  struct IntField {
    const char* name;
    std::int32_t ZEaxListenerBlock::*field;
  };
  const IntField ints[] = {{"room", &ZEaxListenerBlock::room},
                           {"room HF", &ZEaxListenerBlock::roomHF},
                           {"room LF", &ZEaxListenerBlock::roomLF},
                           {"reflections", &ZEaxListenerBlock::reflections},
                           {"reverb", &ZEaxListenerBlock::reverb}};
  // Levels are rounded to the nearest integer: room gives -75 - 525.25 = -600.25, so -600, and
  // reflections give -1500 + 125.25 = -1374.75, so -1375.
  for (const IntField& f : ints)
    EXPECT_EQ(m.*f.field, std::lround((1 - r) * (a.*f.field) + r * (b.*f.field))) << f.name;
  // Pans are shortened to length 1 first: (0, 2, 0) counts as (0, 1, 0), (0, 0, 3) as (0, 0, 1).
  EXPECT_FLOAT_EQ(m.reflectionsPan.x, 0.125f);
  EXPECT_FLOAT_EQ(m.reflectionsPan.y, 0.75f);
  // -0.5 is short enough to stay as it is, so the blend is 0.75 · -0.5 + 0.25 · 1 = -0.125.
  EXPECT_FLOAT_EQ(m.reverbPan.z, -0.125f);
  // A blend of environments 3 and 7 is neither of them and takes the number 26 instead.
  EXPECT_EQ(m.environment, 26u);
  EXPECT_EQ(m.flags, 0x2Au);

  // The ends give the blocks themselves, environment number included.
  ASSERT_TRUE(InterpolateEaxListener(a, b, 0.0f, m, true));
  EXPECT_TRUE(Same(m, a));
  // A ratio past 1 counts as the end. The block is copied whole, so its pan of length 3 is not
  // shortened, and the range check does not object to that length.
  ASSERT_TRUE(InterpolateEaxListener(a, b, 1.5f, m, true));
  EXPECT_TRUE(Same(m, b));
}

TEST(EaxMorph, CheckedMorphRefusesBlocksOutOfRange) {
  const ZEaxListenerBlock good = dsound::EaxListenerDefaults();
  ZEaxListenerBlock reverbRoom = good;
  // A second valid block, different from the first, which later fills the output so that a refused
  // morph can be seen to have left it alone.
  SetDefaultReverb(reverbRoom);
  EXPECT_TRUE(ValidateEaxListener(good));
  EXPECT_TRUE(ValidateEaxListener(reverbRoom));

  // One field is broken at a time, starting from a good block, so a refusal can only come from
  // that field. Some limits are missed by a single step, such as room at 1 or reflections at
  // 1,001.
  const std::vector<std::function<void(ZEaxListenerBlock&)>> breaks = {
      [](ZEaxListenerBlock& b) { b.environment = 27; },
      [](ZEaxListenerBlock& b) { b.environmentSize = 0.5f; },
      [](ZEaxListenerBlock& b) { b.environmentDiffusion = 1.5f; },
      [](ZEaxListenerBlock& b) { b.room = 1; },
      [](ZEaxListenerBlock& b) { b.roomHF = 1; },
      [](ZEaxListenerBlock& b) { b.roomLF = -10001; },
      [](ZEaxListenerBlock& b) { b.decayTime = 21; },
      [](ZEaxListenerBlock& b) { b.decayHFRatio = 2.5f; },
      [](ZEaxListenerBlock& b) { b.decayLFRatio = 0.05f; },
      [](ZEaxListenerBlock& b) { b.reflections = 1001; },
      [](ZEaxListenerBlock& b) { b.reflectionsDelay = 0.31f; },
      [](ZEaxListenerBlock& b) { b.reverb = 2001; },
      [](ZEaxListenerBlock& b) { b.reverbDelay = -0.01f; },
      [](ZEaxListenerBlock& b) { b.echoTime = 0.07f; },
      [](ZEaxListenerBlock& b) { b.echoDepth = -0.1f; },
      [](ZEaxListenerBlock& b) { b.modulationTime = 4.5f; },
      [](ZEaxListenerBlock& b) { b.modulationDepth = 1.1f; },
      [](ZEaxListenerBlock& b) { b.airAbsorptionHF = 1; },
      [](ZEaxListenerBlock& b) { b.hfReference = 999; },
      [](ZEaxListenerBlock& b) { b.lfReference = 1001; },
      [](ZEaxListenerBlock& b) { b.roomRolloffFactor = 11; },
      [](ZEaxListenerBlock& b) { b.flags = 256; },
  };
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    ZEaxListenerBlock bad = good;
    breaks[i](bad);
    EXPECT_FALSE(ValidateEaxListener(bad)) << "case " << i;
    ZEaxListenerBlock out = reverbRoom;
    EXPECT_FALSE(InterpolateEaxListener(good, bad, 0.5f, out, true)) << "case " << i;
    // The bad block is tried on both sides, since checking only the start or only the target would
    // let one of them through.
    EXPECT_FALSE(InterpolateEaxListener(bad, good, 0.5f, out, true)) << "case " << i;
    EXPECT_TRUE(Same(out, reverbRoom)) << "case " << i;
    EXPECT_TRUE(InterpolateEaxListener(good, bad, 0.5f, out, false)) << "case " << i;
  }
}

TEST(EaxMorph, UncheckedBlocksWithoutLogarithmsStayFinite) {
  ZEaxListenerBlock a = dsound::EaxListenerDefaults(), b = a;
  // A size of 0 or a negative decay time has no logarithm, so those fields fall back to a straight
  // line: (0 + 10) / 2 = 5 and (-1 + 1) / 2 = 0, rather than an infinity or NaN.
  a.environmentSize = 0, b.environmentSize = 10;
  a.decayTime = -1, b.decayTime = 1;
  ZEaxListenerBlock m{};
  ASSERT_TRUE(InterpolateEaxListener(a, b, 0.5f, m, false));
  EXPECT_FLOAT_EQ(m.environmentSize, 5.0f);
  EXPECT_FLOAT_EQ(m.decayTime, 0.0f);
}

}  // namespace
}  // namespace vq
