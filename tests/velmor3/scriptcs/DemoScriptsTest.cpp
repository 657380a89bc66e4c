// The demo's script module (velmor3/scriptcs/demo/DemoScripts.cpp) on the script layer's test
// scene, with natives that answer geom positions and record what the scripts ask for.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "engine/zstdlib/zscriptc/ZScriptState.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

namespace vq {
namespace {

using scripttest::TestHost;

// The geoms of the patrol: its actor, its arbiter and three waypoints along x.
constexpr std::uint32_t kActor = 1, kArbiter = 2, kWaypoints[] = {11, 12, 13};

std::vector<std::uint32_t> g_Asked;  // geoms whose position a script asked for
std::vector<float> g_WalkedTo;       // x of every walk an actor was sent on

void FakeGeomGetWorldPosition(ZVec3* out, std::uint32_t geom) {
  g_Asked.push_back(geom);
  const std::map<std::uint32_t, float> x = {{11, 100.0f}, {12, 200.0f}, {13, 300.0f}};
  const auto it = x.find(geom);
  *out = ZVec3{it == x.end() ? 0.0f : it->second, 0.0f, 0.0f};
}
std::int32_t FakeActorWalkTo(std::uint32_t, float x, float, float, float, std::int32_t, std::int32_t) {
  g_WalkedTo.push_back(x);
  return 2;
}
void Nothing() {}

struct DemoScriptsTest : ::testing::Test {
  void SetUp() override {
    for (ScriptNative& slot : natives) slot = Nothing;
    natives[466] = reinterpret_cast<ScriptNative>(&FakeGeomGetWorldPosition);
    natives[235] = reinterpret_cast<ScriptNative>(&FakeActorWalkTo);
    SetScriptNativeTable(natives);
    scripttest::g_FakeCycleStep = 0;
    SetScriptCycleCounter(scripttest::FakeCycleCounter);
    ASSERT_TRUE(LoadScriptModule(scripttest::ModulePath("vqdemo").c_str()));
    g_Asked.clear();
    g_WalkedTo.clear();
  }
  void TearDown() override {
    host.reset();
    SetScriptCycleCounter(nullptr);
    while (GetScriptModuleUsers() > 0) UnloadScriptModule();
    SetScriptNativeTable(nullptr);
  }
  scripttest::TestEvent* AddPatrol() {
    scripttest::TestParameters params;
    params.refs = {kActor, kArbiter, kWaypoints[0], kWaypoints[1], kWaypoints[2]};
    return host->AddEvent("demo_patrol", kActor, &params);
  }

  ScriptNative natives[kScriptNativeCount];
  std::unique_ptr<TestHost> host = std::make_unique<TestHost>();
};

// The patrol's locals come back from a saved game; a waypoint index that names none of its
// three starts the round afresh instead of reading past them.
TEST_F(DemoScriptsTest, APatrolRestoredWithAWaypointThatIsNoneStartsItsRoundAgain) {
  for (std::int32_t target : {3, -1, 1000000}) {
    SCOPED_TRACE(target);
    host = std::make_unique<TestHost>();
    g_WalkedTo.clear();
    ASSERT_NE(AddPatrol(), nullptr);
    host->Pump();
    ASSERT_EQ(g_WalkedTo, std::vector<float>{100.0f}) << "off to the first waypoint";
    ZScriptStateSaver saver;
    saver.Collect(*host->m_Events[0]);
    ZScriptStateBuffer saved;
    saver.Save(*host->m_Events[0], saved);

    // The saved frame's second local is the waypoint the actor heads for.
    std::vector<std::uint8_t> bytes = saved.Bytes();
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    std::size_t at = 4 + 12 * std::size_t(count), frame = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t size = 0, kind = 0;
      std::memcpy(&size, &bytes[4 + 12 * i], 4);
      std::memcpy(&kind, &bytes[8 + 12 * i], 4);
      if (kind == kScriptBlockFrame) frame = at;
      if (kind != kScriptBlockInterior) at += size;
    }
    ASSERT_NE(frame, 0u);
    std::memcpy(&bytes[frame + sizeof(ScriptFrame) + 4], &target, 4);

    host = std::make_unique<TestHost>();
    ZScriptStateBuffer in(bytes.data(), bytes.size());
    ZScriptStateLoader loader;
    ASSERT_TRUE(loader.Restore(*host->AddEmptyEvent("demo_patrol", kActor), in));
    loader.Finish();
    g_Asked.clear();
    g_WalkedTo.clear();
    host->Advance(1024);  // past the poll's wait
    host->Pump();
    for (std::uint32_t geom : g_Asked) EXPECT_TRUE(geom == kActor || geom == kWaypoints[0]) << geom;
    EXPECT_EQ(g_WalkedTo, std::vector<float>{100.0f}) << "off to the first waypoint again";
  }
}

}  // namespace
}  // namespace vq
