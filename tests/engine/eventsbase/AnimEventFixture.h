// A small scene for the animation events: the scene-layer fixture, message ids resolved by
// name, a counting random source, and geoms carrying extra init data written by
// BuildAnimExtraInitData and placed inside the scene's data block.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/keyanim/ZAnimExtraInitData.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

class SceneMessageIds final : public IMessageRegistry {
 public:
  SceneMessageIds() { ZMessageIdList::GetList().ResolveAll(this); }
  ~SceneMessageIds() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  std::uint16_t Id(const char* name) { return names.Register(name); }
  ZMessageNameRegistry names;
};

// Draws a fixed sequence and counts the draws.
struct CountingRandom {
  CountingRandom() { previous = SetMathRandomSource(&source); }
  ~CountingRandom() { SetMathRandomSource(previous); }
  static float Unit(void* self) {
    auto* r = static_cast<CountingRandom*>(self);
    ++r->draws;
    return r->next;
  }
  int draws = 0;
  float next = 0.25f;
  ZMathRandomSource source{&Unit, &Unit, this};
  const ZMathRandomSource* previous = nullptr;
};

class AnimEventTest : public SceneTest {
 protected:
  void SetUp() override {
    root = MakeRoot();
    scene->SetInitStageCount(5);
    block.assign(kPad, 0xEE);
    block.reserve(1 << 16);
  }
  // Places the extra init data in the scene data block and hands it to the geom. Every
  // geom's data is appended; the block must not move afterwards, so it is reserved big.
  void GiveExtraInitData(ZGEOM* geom, ZAnimExtraInitData data) {
    block.resize((block.size() + 3) & ~std::size_t(3), 0);
    const auto at = std::uint32_t(block.size());
    RelocateAnimExtraInitData(data.bytes, data.relocations, at);
    ASSERT_LE(block.size() + data.bytes.size() + kTail, block.capacity());
    block.insert(block.end(), data.bytes.begin(), data.bytes.end());
    block.insert(block.end(), kTail, 0xDD);  // bytes after it that belong to no geom
    scene->SetSceneDataBlock(block.data(), std::uint32_t(block.size()));
    geom->GetEventList()->m_pExtraInitData = block.data() + at;
  }
  static ZAnimExtraInitData Build(const ZKeyTrackDesc* keys, const ZParamTrackDesc* params) {
    ZAnimExtraInitData data;
    std::string error;
    EXPECT_TRUE(BuildAnimExtraInitData(keys, params, data, error)) << error;
    return data;
  }
  template <class T>
  T* Attach(ZGEOM* owner, const char* shortName, const std::function<void(T*)>& setup, int stage = 5) {
    auto* event = static_cast<T*>(FindRoutClass(GetRoutClassRegistry(), shortName)->Create());
    if (setup) setup(event);
    EXPECT_TRUE(owner->AttachEvent(event));
    return static_cast<T*>(AdvanceEventToStage(event, stage, true));
  }
  // One frame of dt ticks.
  void Frame(EngineTicks dt) {
    scene->now += dt;
    scene->EventLists().Walk(dt, false, nullptr);
  }
  // Frames of 1/16 s until the clock reaches 'seconds' after 'from'.
  void RunUntil(EngineTicks from, float seconds) {
    const EngineTicks end = from + EngineTicks(seconds * 1024.0f);
    while (scene->now + 64 <= end) Frame(64);
    if (scene->now < end) Frame(end - scene->now);
  }
  static constexpr std::size_t kPad = 16;
  static constexpr std::size_t kTail = 64;
  SceneMessageIds messages;
  CountingRandom random;
  ZGROUP* root = nullptr;
  std::vector<std::uint8_t> block;
};

}  // namespace vq::test
