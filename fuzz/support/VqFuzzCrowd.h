// The crowd fuzz input: kind (u8) | payload.
//   kind 0: a crowd grid block. One that loads carries a crowd of 64 people (its area half a
//           metre a cell), who walk, panic, die in an explosion and under a line test, and
//           whose state is saved and loaded back.
//   kind 1: a crowd's saved state (the packed object stream of a saved game, channel 1),
//           loaded into a crowd of 24 on the fixed grid of CrowdSaveGrid, which then runs.
//   kinds 2 and up are free for the crowd's draw data.
// The seed writer saves crowds with the same scene, so the seeds load.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq::fuzz {

enum CrowdInputKind : std::uint8_t { kCrowdGrid = 0, kCrowdSave = 1 };
constexpr std::uint32_t kCrowdGridPersons = 64;
constexpr std::uint32_t kCrowdSavePersons = 24;

// The grid crowds of kind 1 stand on: 24 x 16 cells with a wall, a lane and a circle.
inline std::vector<std::uint8_t> CrowdSaveGrid() {
  ZHFlowGridDesc g;
  g.width = 24;
  g.height = 16;
  std::vector<bool> open(24 * 16, true);
  for (int z = 4; z < 12; ++z) open[std::size_t(12 + z * 24)] = false;
  g.cells = MakeHFlowCells(24, 16, open, {});
  g.visibilityWidth = 24;
  g.visibilityHeight = 16;
  g.visibility.assign(3 * 16, 0);
  g.lightWidth = g.paradeWidth = 24;
  g.lightHeight = g.paradeHeight = 16;
  g.lightMap.assign(24 * 16, 1);
  g.paradeMap.assign(24 * 16, ZHFlowGrid::kOffRoute);
  for (int x = 0; x < 24; ++x) g.paradeMap[std::size_t(x + 2 * 24)] = 0;
  g.circles.push_back({ZVec3{100.0f, 100.0f, 0.0f}, 30.0f});
  return WriteHFlowGrid(g);
}

// One scene with one crowd on a grid block (the scene's data); the crowd is null when the grid
// does not load.
class CrowdScene {
 public:
  CrowdScene(const std::uint8_t* grid, std::size_t size, std::uint32_t persons)
      : m_Block(grid, grid + size),
        m_Buffer(std::make_unique<ZGeomBuffer>(64 * kBaseGeomStride, 0x20000, 0x1000, 0x4000)) {
    m_Scene.SetSceneDataBlock(m_Block.data(), std::uint32_t(m_Block.size()));
    ZBaseGeom* record = m_Buffer->CreateGeom("Crowd", ZHFlow::kClassConstant, nullptr);
    if (!record) return;
    auto* flow = static_cast<ZHFlow*>(record->m_pGeom);
    std::string error;
    ZHFlowGrid probe;
    if (probe.Load(m_Block.data(), std::uint32_t(m_Block.size()), error)) {
      flow->m_fWidth = float(probe.Width()) * 0.5f;
      flow->m_fDepth = float(probe.Height()) * 0.5f;
    }
    flow->m_bGridSet = true;
    flow->m_nPersonCount = persons;
    flow->OnInitStage0();
    flow->OnInitStage1();
    if (!flow->GetGrid()) return;
    for (int i = 0; i < ZHFlow::kSpeedEntries; ++i) flow->SetSpeed(i, 0.05f * float(1 + (i & 7)));
    m_pFlow = flow;
  }
  ~CrowdScene() { m_Buffer.reset(); }

  ZHFlow* Flow() const { return m_pFlow; }

  // Frames of play: walking, a shot, an explosion, people making way.
  double Run(int frames) {
    ZHFlow& flow = *m_pFlow;
    double sum = 0.0;
    flow.SetPlayerGridPosition(ZVec3{float(flow.GetGrid()->Width()) * 0.5f, 0.0f, 1.0f});
    for (int f = 0; f < frames; ++f) {
      flow.StepScheduler(1.0f / 30.0f);
      flow.SeparatePersons();
      flow.RebuildSpatialHash();
    }
    ZLineTest shot;
    shot.start = ZVec3{-flow.m_fWidth * 50.0f, 0.0f, 100.0f};
    shot.segment = ZVec3{flow.m_fWidth * 100.0f, 0.0f, 0.0f};
    if (flow.LineTest(shot)) sum += shot.fraction;
    flow.Explode(ZVec3{0.0f, 0.0f, 0.0f}, 200.0f);
    for (const ZHFlowInstance& p : flow.Persons()) {
      ZHFlow::ZStateBase* state = flow.GetState(p.m_State);
      ZHFlowDrawInstance instance{};
      if (state) state->FillInstance(flow, const_cast<ZHFlowInstance&>(p), instance);
      sum += p.m_X + p.m_Z + p.m_Height + p.m_Heading + instance.position.x;
    }
    return sum;
  }

  // The crowd's saved state and loading one; true when the stream took it.
  std::vector<std::uint8_t> Save() {
    test::VectorSink sink;
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
    out.BeginField(out.GetKeyId("Object"), kFieldObject);
    out.SerializeObject(*m_pFlow);
    out.EndField(kFieldObject);
    out.Finish();
    return sink.bytes;
  }
  bool Load(const std::uint8_t* data, std::size_t size) {
    test::VectorSource src(std::vector<std::uint8_t>(data, data + size));
    ZPackedInput in(&src, nullptr);
    in.BeginField(in.GetKeyId("Object"), kFieldObject);
    in.SerializeObject(*m_pFlow);
    in.EndField(kFieldObject);
    return in.Finish() && m_Buffer->LastLoadSucceeded();
  }

 private:
  ZSceneContext m_Scene;
  std::vector<std::uint8_t> m_Block;
  std::unique_ptr<ZGeomBuffer> m_Buffer;
  ZHFlow* m_pFlow = nullptr;
};

}  // namespace vq::fuzz
