// Particle boxes: the path mask of a move history, the 100 steps a box has run when its init
// ends, wrapping, the phases of fall mode and the four draw records a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/enginedata/particles/ZParticleBox.h"
#include "tests/engine/enginedata/ParticleFakes.h"
#include "tests/engine/enginedata/ParticleFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

constexpr std::int32_t kParticleBoxClass = 0x2000e2;

float AsFloat(std::uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof(f));
  return f;
}

TEST(ParticleBoxPath, TheMaskHoldsTheCellsAParticleCameThrough) {
  auto bit = [](int x, int y, int z) { return 1u << (x + 3 * y + 9 * z); };
  struct Case {
    std::uint32_t history;
    std::uint32_t mask;
  };
  const Case cases[] = {
      {0, 0x7fffffffu},                                   // no move
      {1, bit(0, 1, 1)},                                  // x up: came from the cell below in x
      {2, bit(1, 2, 1)},                                  // y down: came from above
      {1 * 8 + 1, bit(0, 1, 1)},                          // x up twice: the second step leaves the block
      {5 * 8 + 0, bit(2, 1, 1) | bit(2, 1, 0)},           // z up, then x down (newest)
      {3 * 64 + 3 * 8 + 4, bit(1, 1, 2) | bit(1, 0, 2)},  // y up twice, then z down: stops at the edge
  };
  for (const Case& c : cases) EXPECT_EQ(ZParticleBox::CellPathMask(c.history), c.mask) << c.history;
}

class ParticleBoxTest : public ParticleTest {
 protected:
  ZParticleBox* NewBox(const char* name, std::int32_t count) {
    auto* box = static_cast<ZParticleBox*>(Add(kParticleBoxClass, name));
    box->m_nCount = count;
    box->m_Material = 3;
    return box;
  }
};

TEST_F(ParticleBoxTest, InitRunsOneHundredStepsAndPositionsWrapIntoTheCell) {
  ZParticleBox* box = NewBox("Rain", 50);
  box->m_vCellSize = ZVec3{200.0f, 100.0f, 50.0f};
  Init(box);
  EXPECT_EQ(box->m_pBaseGeom->GetSize().x, 200.0f);
  EXPECT_FLOAT_EQ(box->m_vBaseVelocity.y, -0.01f) << "cells per frame";
  // One cell down in 100 steps: each particle crossed its cell's floor once, last.
  for (std::int32_t i = 0; i < box->m_nCount; ++i) {
    EXPECT_EQ(box->History(i) & 7u, 2u) << i;
    EXPECT_EQ(box->History(i) >> 3, 0u) << i;
    EXPECT_EQ(box->ParticleWords(i)[6], ZParticleBox::CellPathMask(2u)) << i;
  }
  // A long step carries every particle down through a dozen cells: it wraps back into its
  // cell and its history holds ten moves down.
  box->Step(1234.5f);
  for (std::int32_t i = 0; i < box->m_nCount; ++i) {
    const ZVec3 p = box->ParticlePosition(i);
    EXPECT_TRUE(p.y >= 0.0f && p.y <= 1.0f) << i << " " << p.y;
    EXPECT_EQ(box->History(i) & 0x3FFFFFFFu, 0x12492492u) << i;
  }
}

TEST_F(ParticleBoxTest, FallModeSplitsPhasesAndKeepsAStreak) {
  ZParticleBox* box = NewBox("Snow", 10);
  box->m_fFallSpeed = 3.0f;
  box->m_vBaseVelocity = ZVec3{0.0f, -2.0f, 0.0f};
  Init(box);
  ASSERT_EQ(box->Stride(), 11u);
  const float expected[10] = {0, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(AsFloat(box->ParticleWords(i)[4]), expected[i]) << i;
    EXPECT_EQ(AsFloat(box->ParticleWords(i)[5]), expected[i] + 0.25f) << i;
    EXPECT_FLOAT_EQ(AsFloat(box->ParticleWords(i)[9]), -0.02f * 3.0f) << i;
  }
}

TEST_F(ParticleBoxTest, FourDrawRecordsAFrameAtMostEachWithTheBoxFaces) {
  ZParticleBox* box = NewBox("Dust", 8);
  Init(box);
  RecordingDraw draw;
  SetTime(2048);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(box->CustomDraw(&draw, nullptr), i < 4) << i;
  ASSERT_EQ(draw.batches.size(), 4u);
  const auto* record = static_cast<const ZParticleBoxDraw*>(draw.batches[0].record);
  EXPECT_EQ(draw.batches[0].kind, 9);
  EXPECT_EQ(draw.batches[0].flag0, 1);
  EXPECT_EQ(record->count, 8u);
  EXPECT_EQ(record->colour, -1);
  EXPECT_EQ(record->ten, 10.0f);
  ASSERT_EQ(record->entries, 1u);
  EXPECT_EQ(record->entry[0], &box->Faces());
  EXPECT_EQ(box->Faces().corner.x, -100.0f);
  SetTime(2048 + 34);
  EXPECT_TRUE(box->CustomDraw(&draw, nullptr)) << "a new frame gives four again";
}

// A frame moves the box's particles by their velocity (cells per 60 Hz frame) times the frame's
// step in 60ths of a second, however long the game has run; a second update in the same frame
// does nothing.
TEST_F(ParticleBoxTest, AFrameStepsByItsOwnLengthLateInAGame) {
  ZParticleBox* box = NewBox("Drizzle", 6);
  box->m_vBaseVelocity = ZVec3{0.0f, -0.1f, 0.0f};  // units a frame: 0.001 of a cell
  Init(box);
  ASSERT_FLOAT_EQ(box->m_vBaseVelocity.y, -0.001f);
  std::vector<float> before;
  for (std::int32_t i = 0; i < box->m_nCount; ++i) before.push_back(box->ParticlePosition(i).y);
  const EngineTicks late = 3 * 3600 * 1024;
  SetTime(late, 64);  // 1/16 s: 3.75 frames at 60 Hz
  box->UpdateParticles();
  box->UpdateParticles();
  for (std::int32_t i = 0; i < box->m_nCount; ++i) {
    // A particle that crossed its cell's floor wrapped to the top.
    const float moved = std::fmod(before[std::size_t(i)] - box->ParticlePosition(i).y + 1.0f, 1.0f);
    EXPECT_NEAR(moved, 0.001f * 3.75f, 1e-5f) << i;
  }
}

TEST_F(ParticleBoxTest, ACellWithAZeroSideStaysEmptyAndDrawsNothing) {
  ZParticleBox* box = NewBox("Flat", 8);
  box->m_vCellSize = ZVec3{100.0f, 0.0f, 100.0f};
  ScopedLogCapture log;
  Init(box);
  EXPECT_TRUE(log.Contains("it stays empty"));
  EXPECT_EQ(box->m_nCount, 0);
  box->UpdateParticles();
  RecordingDraw draw;
  EXPECT_FALSE(box->CustomDraw(&draw, nullptr));
}

}  // namespace
}  // namespace vq::test
