/*
 * Checks a texture scroller that works in one of two ways. With a material it hands over its
 * speeds and needs no frame updates; without one it computes an offset per frame and sends it to
 * the installed scroll renderer. RecordingScrollRender plays both parts and keeps what it
 * receives, so the tests compare whole lists of calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/eventsbase/routines/IScrollTextureRender.h"
#include "engine/eventsbase/routines/ZScrollTexture.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

struct Offset {
  std::uint32_t id;
  float u, v;
  // Compares floats exactly, which works here because the expected speeds and offsets are
  // multiples of 1/8 and have exact binary forms.
  bool operator==(const Offset&) const = default;
};

// Installs itself as the scroll renderer when constructed and puts the previous one back when
// destroyed, so a test leaves no dangling pointer behind.
class RecordingScrollRender final : public IScrollTextureRender, public IScrollMaterial {
 public:
  RecordingScrollRender() { m_pPrevious = SetScrollTextureRender(this); }
  ~RecordingScrollRender() override { SetScrollTextureRender(m_pPrevious); }
  bool SetTextureOffset(std::uint32_t id, float u, float v) override {
    // Refuses an id other than `transform`; a test changes that field to make the scroller's id 7
    // unknown.
    if (id != transform) return false;
    offsets.push_back({id, u, v});
    return true;
  }
  void SetScrollSpeed(float u, float v) override { speeds.push_back({0, u, v}); }
  std::uint32_t transform = 7;
  std::vector<Offset> offsets, speeds;

 private:
  IScrollTextureRender* m_pPrevious;
};

class ZScrollTextureTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkScrollTexture();
    wall = MakeChild("wall", root);
  }
  ZScrollTexture* Scroll(IScrollMaterial* material) {
    auto* scroll = Create<ZScrollTexture>("ScrollTexture");
    scroll->m_fSpeedU = 0.5f;
    scroll->m_fSpeedV = -0.25f;
    scroll->m_fBaseU = 0.75f;
    scroll->m_fPeriodU = 1.0f;
    scroll->m_TransformId = 7;
    scroll->m_pMaterial = material;
    return scroll;
  }
  RecordingScrollRender render;
  test::TestGeom* wall = nullptr;
};

TEST_F(ZScrollTextureTest, WithoutAMaterialItEndsAtInitAsOneFromAScene) {
  EXPECT_EQ(Start(wall, Scroll(nullptr)), nullptr);
}

TEST_F(ZScrollTextureTest, AMaterialGetsTheSpeedsAndZeroWhenStopped) {
  // Three entries are expected: the speeds at init, zeros from the stop message, and the speeds
  // again from the start message.
  ZScrollTexture* scroll = Start(wall, Scroll(&render));
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->m_ListFlags & kEventFrameUpdate, 0u);
  wall->HandleMessage(Id("MSG_StopAnimation"), 0, nullptr);
  wall->HandleMessage(Id("MSG_StartAnimation"), 0, nullptr);
  EXPECT_EQ(render.speeds, (std::vector<Offset>{{0, 0.5f, -0.25f}, {0, 0.0f, 0.0f}, {0, 0.5f, -0.25f}}));
}

// Driven frame by frame on an event that was never started: the transform's offsets.
TEST_F(ZScrollTextureTest, OffsetsWrapOnceIntoTheUnitRangeAndByThePeriod) {
  ZScrollTexture* scroll = Scroll(nullptr);
  // Attached but not started, since init would end a scroller that has no material, as the test
  // above shows. The frame updates are therefore called by hand.
  ASSERT_TRUE(wall->AttachEvent(scroll));
  for (int i = 0; i < 5; ++i) {
    scroll->OnFrameUpdate();
    // 512 ticks are half a second, so a step is 0.5 * 0.5 = 0.25 in u and -0.25 * 0.5 = -0.125 in
    // v.
    scene->now += 512;
  }
  // The first update measures no time. u: offset 0, 0, 0.25, 0.5, 0.75 plus base 0.75, wrapped
  // once (1.0 stays); v: offset 0, 0, -0.125, -0.25, -0.375, wrapped once.
  EXPECT_EQ(render.offsets, (std::vector<Offset>{{7, 0.75f, 0.0f}, {7, 0.75f, 0.0f}, {7, 1.0f, 0.875f},
                                                 {7, 0.25f, 0.75f}, {7, 0.5f, 0.625f}}));
  // An update sends the offset before adding the step, so the stored values are one step ahead of
  // those last sent: v went out from -0.375 and is now -0.5.
  EXPECT_EQ(scroll->m_fOffsetU, 0.0f) << "0.75 + 0.25 wrapped by the period of 1";
  EXPECT_EQ(scroll->m_fOffsetV, -0.5f) << "no period: no wrapping";
  // Taken beforehand because the event may be deleted during the update; the reference can still
  // be looked up afterwards, while `scroll` may not be used.
  const ZEVENTREF ref = scroll->GetRef();
  render.transform = 8;
  scroll->OnFrameUpdate();
  const ZEventBase* event = GetEventFromRef(ref);
  EXPECT_TRUE(!event || event->GetState() == kEventDead) << "no texture transform: the event ends";
}

}  // namespace
}  // namespace vq
