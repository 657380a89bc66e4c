/*
 * Checks the lookup texture formulas and the lifetime of the shared Direct3D resources built from
 * them. The first three tests call the texel functions directly and need no device; the rest run
 * on a null device that records its calls, so they can compare both the resulting objects and the
 * exact lock calls. The fixture brings up the system interface before the device and takes
 * everything down in reverse. Shared resources are a single global object: a test obtains it,
 * calls Create with the device manager, and must have it destroyed before the device closes.
 */
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZD3DLookupTextures.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"

namespace vq {
namespace {

using namespace d3d9;

TEST(D3DLookupTextures, SmallestLevelsHoldTheirFormulasCentres) {
  // Each face's 1×1 level points along its axis: +X is (1, 0, 0) → 0xFFFF8080.
  EXPECT_EQ(lookup::NormalisationTexel(0, 0, 0, 1), 0xFFFF8080u);
  // A zero component maps to 0.5 × 255 + 0.5 = 128, or 0x80, while -1 maps to 0x00 and +1 to 0xFF.
  // Here x is -1, so red is 0x00 and green and blue stay at 0x80.
  EXPECT_EQ(lookup::NormalisationTexel(1, 0, 0, 1), 0xFF008080u);
  EXPECT_EQ(lookup::NormalisationTexel(2, 0, 0, 1), 0xFF80FF80u);
  EXPECT_EQ(lookup::NormalisationTexel(5, 0, 0, 1), 0xFF808000u);
  // The centre of a single texel has u = v = 0, where the scatter formula divides by u, by v and
  // by u + v. The expected result there is opaque black.
  EXPECT_EQ(lookup::ScatterTexel(0, 0, 1, 1), 0xFF000000u);
  // The refraction texture is 0 where x is 0 (its 1×1 level); red is 182 elsewhere.
  EXPECT_EQ(lookup::RefractionTexel(0, 1), 0u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ((lookup::RefractionTexel(i, 128) >> 16) & 0xFF, 182u) << i;
  // g = 0 gives p = 1: blue is 63 in every texel of the phase texture.
  for (int j = 0; j < 128; ++j) EXPECT_EQ(lookup::PhaseTexel(j, 128) & 0xFF, 63u) << j;
  // 2×2 and 1×1 attenuation levels are all border.
  for (float inner : {0.25f, 0.75f})
    for (int size : {1, 2})
      for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
          // The border rule has to win over the falloff: at 2×2 with inner 0.25 the centres lie at
          // distance 0.707, where the formula alone gives h of about 0.39, not 0.
          EXPECT_EQ(lookup::RadialAttenuationTexel(i, j, size, size, inner), 0u);
          EXPECT_EQ(lookup::BoxAttenuationTexel(i, j, size, size, inner), 0u);
        }
}

// The formulas worked in double precision, compared where float rounding cannot move a byte.
TEST(D3DLookupTextures, TexelsMatchAnIndependentComputation) {
  // Adding 0.5 before the cast rounds to nearest, since the cast truncates.
  auto byte = [](double x) { return std::uint32_t(std::clamp(int(x * 255.0 + 0.5), 0, 255)); };
  // Radial attenuation, inner 0.25, 32×32: texel (20, 13).
  {
    // Here u = 0.28125 and v = -0.15625, so d is about 0.3217 and h about 0.9043. The smoothstep
    // gives 0.9743, which becomes byte 248, and the multiplication copies it into all four
    // channels.
    const double u = 2.0 * 20.5 / 32 - 1, v = 2.0 * 13.5 / 32 - 1, d = std::sqrt(u * u + v * v);
    const double h = 1.0 - (d - 0.25) / 0.75;
    EXPECT_EQ(lookup::RadialAttenuationTexel(20, 13, 32, 32, 0.25f), byte(h * h * (3 - 2 * h)) * 0x01010101u);
  }
  // Box attenuation, inner 0.75, 32×32: texel (29, 5).
  {
    // u = 0.84375 lies in the falloff band, so p = 0.375; |v| = 0.65625 is inside the inner box,
    // so q = 0. With r = 0.625 the smoothstep is about 0.6836, which is byte 174.
    const double u = 2.0 * 29.5 / 32 - 1, v = 2.0 * 5.5 / 32 - 1;
    const double p = std::clamp((std::fabs(u) - 0.75) / 0.25, 0.0, 1.0);
    const double q = std::clamp((std::fabs(v) - 0.75) / 0.25, 0.0, 1.0);
    const double r = (1 - p) * (1 - q);
    EXPECT_EQ(lookup::BoxAttenuationTexel(29, 5, 32, 32, 0.75f), byte(r * r * (3 - 2 * r)) * 0x01010101u);
  }
  // Phase, row 100 of 128: red with g = 0.8.
  {
    const double x = 2.0 * 100.5 / 128 - 1, g = 0.8;
    const double p = (1 - g * g) / std::pow(1 + g * g - 2 * g * x, 1.5);
    // The phase value is truncated, with no half added: p is about 0.580, and 36.99 becomes 36.
    // Rounding here would expect 37.
    EXPECT_EQ((lookup::PhaseTexel(100, 128) >> 16) & 0xFF, std::uint32_t(std::clamp(p * 63.75, 0.0, 255.0)));
  }
  // Scatter, texel (90, 40) of 128: green with weight 0.5.
  {
    const double u = std::fabs(2.0 * 90.5 / 128 - 1), v = std::fabs(2.0 * 40.5 / 128 - 1);
    const double f = 1 - std::exp(-0.5 * (1 / u + 1 / v));
    // Unlike the phase texture, scatter rounds to nearest: the scaled value is about 37.68 and
    // becomes 38.
    EXPECT_EQ((lookup::ScatterTexel(90, 40, 128, 128) >> 8) & 0xFF, std::uint32_t(int(f * 0.5 / (u + v) * 63.75 + 0.5)));
  }
}

// Every texel of a face and every column of the refraction texture against the formulas
// worked in double precision: a swapped or mirrored axis inside a face, or a wrong Fresnel
// term, moves bytes by far more than the one level float rounding may.
TEST(D3DLookupTextures, FacesAndTheFresnelTermMatchTheFormulasEverywhere) {
  auto byte = [](double x) { return int(std::clamp(int(x * 255.0 + 0.5), 0, 255)); };
  auto channel = [](std::uint32_t texel, int shift) { return int((texel >> shift) & 0xFF); };
  constexpr int kEdge = 8;
  for (int face = 0; face < 6; ++face)
    for (int j = 0; j < kEdge; ++j)
      for (int i = 0; i < kEdge; ++i) {
        const double s = 2.0 * (i + 0.5) / kEdge - 1, t = 2.0 * (j + 0.5) / kEdge - 1;
        // Rows follow the Direct3D cube face order +X, -X, +Y, -Y, +Z, -Z. The signs of s and t
        // fix how each face is oriented, which the 1×1 levels cannot show because s and t are both
        // 0 there.
        const double directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
        const double* d = directions[face];
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const std::uint32_t texel = lookup::NormalisationTexel(face, i, j, kEdge);
        SCOPED_TRACE(testing::Message() << "face " << face << " texel " << i << ", " << j);
        EXPECT_EQ(texel >> 24, 0xFFu);
        // The shift runs 16, 8, 0, so x is compared with red, y with green and z with blue.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(channel(texel, 16 - 8 * c), byte(0.5 * d[c] / length + 0.5), 1);
      }
  constexpr int kWidth = 128;
  for (int i = 0; i < kWidth; ++i) {
    // With an even width no texel centre falls on x = 0, so the division by a below stays finite.
    const double x = 2.0 * (i + 0.5) / kWidth - 1, eta = 1.0 / 1.4;
    const double c = std::sqrt(1 - eta * eta * (1 - x * x)), a = -x;
    const double q1 = (c / a - eta) / (c / a + eta), q2 = (a / c - eta) / (a / c + eta);
    // For x > 0, a is negative and both quotients exceed 1 in magnitude, so the clamp sets the
    // term to 1. Then st and smooth are 1 as well, and blue is expected to be 0 in that whole
    // half.
    const double fresnel = std::clamp(0.5 * (q1 * q1 + q2 * q2), 0.0, 1.0);
    const double st = std::clamp(fresnel, 0.0, 0.5) / 0.5, smooth = 3 * st * st - 2 * st * st * st;
    const std::uint32_t texel = lookup::RefractionTexel(i, kWidth);
    SCOPED_TRACE(testing::Message() << "column " << i);
    EXPECT_NEAR(channel(texel, 8), int(255 * std::clamp(eta * x + c, 0.0, 1.0)), 1);
    EXPECT_NEAR(channel(texel, 0), int(255 * (1 - smooth)), 1);
  }
}

struct SharedResourcesTest : ::testing::Test, test::RecordedNullDevice {
  // The comma operator clears the global registry before the system interface is constructed, so
  // nothing left by an earlier test is seen. As a member initialiser this also runs before SetUp
  // opens the device.
  std::unique_ptr<ZSysInterface> sys = (CGlobalCom::Global().Clear(), std::make_unique<ZSysInterface>(nullptr));

  void SetUp() override { ASSERT_TRUE(Open(64, 64)); }
  void TearDown() override {
    // The shared resources hold device objects, so they go before Close. The check is needed
    // because a test may already have destroyed them itself.
    if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
    Close();
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  std::uint32_t TexelOf(Texture* texture, std::uint32_t level, int i, int j) {
    LockedRect locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, lock::kReadOnly), kOk);
    // Pitch counts bytes and may be larger than the row's texels, so the row is found on a byte
    // pointer before the cast to 32-bit texels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.bits) + j * locked.pitch);
    // The value is copied out first because the locked pointer is no longer valid after
    // UnlockRect.
    const std::uint32_t value = row[i];
    texture->UnlockRect(level);
    return value;
  }
};

TEST_F(SharedResourcesTest, DynamicBuffersAppendAndWrap) {
  ZD3DSharedResources* shared = ZD3DSharedResources::CreateSharedResources();
  shared->Create(*manager);
  ZD3DDynamicBuffer& vertices = *shared->DynamicVertices();
  std::uint32_t first = 99;
  log->Clear();
  ASSERT_NE(vertices.LockVertices(4, 28, first), nullptr);
  EXPECT_EQ(first, 1u);  // a fresh buffer's first vertex lock starts one stride in
  vertices.Unlock();
  // The first lock covered bytes 28 to 140. Although 140 is already a multiple of 28, the next
  // lock starts a whole stride further on, at 168 = 6 × 28.
  ASSERT_NE(vertices.LockVertices(4, 28, first), nullptr);
  EXPECT_EQ(first, 6u);  // 140 moves to 168
  vertices.Unlock();
  // A lock that does not fit behind the offset discards and starts at 0.
  ASSERT_NE(vertices.LockVertices(ZD3DSharedResources::kDynamicVertexBytes / 32, 32, first), nullptr);
  EXPECT_EQ(first, 0u);
  vertices.Unlock();
  const auto locks = log->Texts("Lock");
  ASSERT_EQ(locks.size(), 3u);
  // The arguments are byte offset, byte size and flags: 4 vertices of 28 bytes make 112. Appending
  // locks use 0x1800, and the wrapping one below uses 0x2800.
  EXPECT_NE(locks[0].find("Lock(28, 112, 0x1800)"), std::string::npos) << locks[0];
  EXPECT_NE(locks[1].find("Lock(168, 112, 0x1800)"), std::string::npos) << locks[1];
  EXPECT_NE(locks[2].find("Lock(0, 524288, 0x2800)"), std::string::npos) << locks[2];

  ZD3DDynamicBuffer& indices = *shared->DynamicIndices16();
  ASSERT_NE(indices.LockIndices16(6, first), nullptr);
  EXPECT_EQ(first, 0u);
  indices.Unlock();
  // Index locks skip nothing: the first took 6 indices from 0, so this one continues directly at
  // 6.
  ASSERT_NE(indices.LockIndices16(6, first), nullptr);
  EXPECT_EQ(first, 6u);
  indices.Unlock();
  // Larger than the buffer: refused, nothing locked.
  EXPECT_EQ(indices.LockIndices16(ZD3DSharedResources::kDynamicIndex16Bytes, first), nullptr);
}

TEST_F(SharedResourcesTest, CreateMakesTheTexturesAndReleaseUndoesIt) {
  ZD3DSharedResources* shared = ZD3DSharedResources::CreateSharedResources();
  shared->Create(*manager);
  ASSERT_TRUE(shared->IsCreated());
  const ZD3DSharedTextures& t = shared->Textures();
  ASSERT_NE(t.white, nullptr);
  EXPECT_EQ(TexelOf(t.white, 0, 0, 0), 0xFFFFFFFFu);
  ASSERT_NE(t.scatterLookup, nullptr);
  // A full chain from 128 down to 1 has 8 levels, so level 7 is the 1×1 one read below.
  EXPECT_EQ(t.scatterLookup->GetLevelCount(), 8u);
  EXPECT_EQ(TexelOf(t.scatterLookup, 7, 0, 0), 0xFF000000u);
  EXPECT_EQ(TexelOf(t.scatterLookup, 0, 90, 40), lookup::ScatterTexel(90, 40, 128, 128));
  EXPECT_EQ(TexelOf(t.refractionLookup, 7, 0, 0), 0u);
  EXPECT_EQ(TexelOf(t.radialAttenuation[1], 0, 16, 16), lookup::RadialAttenuationTexel(16, 16, 32, 32, 0.75f));
  LockedRect locked{};
  ASSERT_EQ(t.normalisationCube->LockRect(CubeFace::PositiveX, 7, &locked, nullptr, lock::kReadOnly), kOk);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(locked.bits), 0xFFFF8080u);
  t.normalisationCube->UnlockRect(CubeFace::PositiveX, 7);
  EXPECT_EQ(t.cubeShadowColour, nullptr);
  EXPECT_EQ(shared->ShadowMapCount(), 4);  // resolution 256
  for (int channel = 0; channel < 4; ++channel) EXPECT_NE(shared->EnvironmentFace(channel, 5), nullptr);
  EXPECT_NE(shared->EnvironmentDepth(), nullptr);
  EXPECT_TRUE(shared->m_bFirstTouch);

  log->Clear();
  shared->Create(*manager);  // made already: nothing
  EXPECT_TRUE(log->Calls().empty());
  // Direct3D 9 cannot reset a device while default-pool objects are alive, so Release has to drop
  // every one, which the live count below confirms.
  shared->Release();
  EXPECT_FALSE(shared->IsCreated());
  EXPECT_EQ(shared->Textures().white, nullptr);
  EXPECT_EQ(shared->EnvironmentCube(2), nullptr);
  EXPECT_EQ(script->liveDefaultPoolObjects, 0u);  // a device reset may follow
  shared->Release();  // released already: nothing
}

TEST_F(SharedResourcesTest, ShadowMapsFollowResolutionAndDetail) {
  struct Case {
    const char* resolution;
    int detail;
    int maps;
  } cases[] = {{"256", 2, 4}, {"512", 2, 2}, {"1024", 2, 1}, {"2048", 1, 1}, {"256", 0, 0}};
  for (const Case& c : cases) {
    // Both settings must be in place before Create, which does nothing once the resources are
    // made. For the same reason each case ends by destroying them.
    sys->SetVariable("ShadowResolution", c.resolution);
    sys->m_iShadowDetail = c.detail;
    ZD3DSharedResources* shared = ZD3DSharedResources::CreateSharedResources();
    shared->Create(*manager);
    EXPECT_EQ(shared->ShadowMapCount(), c.maps) << c.resolution << " " << c.detail;
    EXPECT_EQ(shared->ShadowDepthSurface() != nullptr, c.maps > 0);
    // The environment cubes exist whatever the shadow settings.
    EXPECT_NE(shared->EnvironmentCube(0), nullptr);
    ZD3DSharedResources::DestroySharedResources();
  }
}

}  // namespace
}  // namespace vq
