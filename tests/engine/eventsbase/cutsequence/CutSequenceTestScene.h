// A scene for the cut-sequence tests: the animation-event scene with the standard events and
// cut sequences linked, game links that record camera modes, subtitles and the hiding of the
// picture-in-picture view, the level's
// integer values from `levelInts`, the renderer's cameras and the start queue emptied around
// each test, and geoms under the root that log what they receive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq::test {

class CutSequenceScene : public AnimEventTest {
 protected:
  struct Links final : IEventGameLinks {
    Links() { previous = SetEventGameLinks(this); }
    ~Links() override { SetEventGameLinks(previous); }
    ZGEOMREF GetPlayerGeom(int) const override { return 0; }
    ZGEOMREF GetRenderCamera() const override { return 0; }
    int GetPlayerCameraMode() const override { return modes.empty() ? 0 : modes.back(); }
    void PushPlayerCameraMode(int mode) override { modes.push_back(mode); }
    void PopPlayerCameraMode() override { modes.pop_back(); }
    void SetPictureInPictureHidden(bool hidden) override { pipCalls.push_back(hidden); }
    bool ShowSubtitle(const char* text, float seconds, bool active) override {
      subtitles.push_back({text ? text : "(none)", seconds, active});
      return true;
    }
    struct Subtitle {
      std::string text;
      float seconds;
      bool active;
    };
    std::vector<int> modes;
    std::vector<Subtitle> subtitles;
    std::vector<bool> pipCalls;  // true: hide, false: show
    IEventGameLinks* previous = nullptr;
  };

  void SetUp() override {
    AnimEventTest::SetUp();
    LinkStandardEvents();
    LinkCutSequences();
    GetRenderCameras().Clear();
    GetCutSequenceQueue().Clear();
    MessageSink::log.clear();
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      auto it = levelInts.find(name);
      if (it == levelInts.end()) return false;
      value = it->second;
      return true;
    });
  }
  void TearDown() override {
    GetRenderCameras().Clear();
    GetCutSequenceQueue().Clear();
  }
  // A geom of the class under the root.
  template <class T>
  T* MakeUnderRoot(std::int32_t classConstant, const char* name) {
    auto* geom = static_cast<T*>(MakeGeomOf(classConstant, name));
    EXPECT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    return geom;
  }
  // A geom under the root that logs what it receives.
  ZGEOM* MakeSink(const char* name) {
    ZGEOM* geom = MakeChild(name, root);
    Attach<MessageSink>(geom, "TestMessageSink", nullptr);
    return geom;
  }
  void Send(ZGEOM* geom, const char* message, std::uint32_t data) {
    geom->HandleMessage(messages.Id(message), data, nullptr);
  }
  // Updates of 41 ticks of 1/1024 s: just over a 25th of a second each.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame(41);
  }
  // What the sink geom received, in order.
  std::vector<SinkEntry> Received(const ZGEOM* geom) {
    std::vector<SinkEntry> out;
    for (const SinkEntry& e : MessageSink::log) {
      if (e.geom == geom->GetName()) out.push_back(e);
    }
    return out;
  }
  std::vector<std::uint32_t> ReceivedIds(const ZGEOM* geom) {
    std::vector<std::uint32_t> out;
    for (const SinkEntry& e : Received(geom)) out.push_back(e.message);
    return out;
  }
  std::uint32_t Id(const char* name) { return messages.Id(name); }

  Links links;
  std::map<std::string, std::int32_t> levelInts;
};

}  // namespace vq::test
