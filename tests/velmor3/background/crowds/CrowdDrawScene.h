// A crowd on a scene for the draw-side tests: a 32 x 32 grid over a 32 x 32 metre area (one
// cell = 100 units), templates whose clip and template data blocks lie in the scene data, a
// system interface whose render frame the test advances, and a draw list that records batches.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/modules/ZInstanceBatch.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/velmor3/background/crowds/CrowdTestClips.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"
#include "velmor3/background/crowds/animation/ZHFlowAnimCache.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"

namespace vq::test {

struct CrowdSystem : ZSysInterface {
  CrowdSystem() : ZSysInterface(nullptr) {}
};

struct RecordedBatch {
  std::uint32_t mesh;
  int level;
  std::vector<ZInstanceRecord> records;
};

class RecordingDrawList final : public ZDrawBufferSimple {
 public:
  void AddBatch(std::uint32_t material, const void* batch, const ZMat3&, const ZVec3&, int renderKind, int flag0,
                int) override {
    ASSERT_EQ(renderKind, kRenderKindInstances);
    const auto* b = static_cast<const ZInstanceBatch*>(batch);
    batches.push_back(RecordedBatch{material, flag0, std::vector<ZInstanceRecord>(b->first, b->first + b->count)});
  }
  int Count(std::uint32_t mesh) const {
    int n = 0;
    for (const RecordedBatch& b : batches)
      if (b.mesh == mesh) n += int(b.records.size());
    return n;
  }
  int Total() const {
    int n = 0;
    for (const RecordedBatch& b : batches) n += int(b.records.size());
    return n;
  }
  std::vector<RecordedBatch> batches;
};

class CrowdDrawTest : public SceneTest {
 protected:
  static constexpr int kCells = 32;

  CrowdDrawTest() : SceneTest(Sizes()) {
    sys = std::make_unique<CrowdSystem>();
    sys->SetRandomSeed(77, __FILE__, __LINE__);
    scene->SetInitStageCount(0);
    root = MakeRoot();
    data.reserve(1u << 20);  // opened blocks point into it: it must not move
  }
  ~CrowdDrawTest() override {
    root = nullptr;
    buffer.reset();
    ZHFlowAnimCache::Destroy();
  }
  static SceneSizes Sizes() {
    SceneSizes sizes;
    sizes.geomBytes = 0x40000;
    sizes.recordBytes = 128 * kBaseGeomStride;
    return sizes;
  }

  // Appends a block to the scene data; its offset.
  std::uint32_t AddData(const std::vector<std::uint8_t>& block) {
    if (data.empty()) data.assign(16, 0);  // offset 0 names no block
    while (data.size() % 4) data.push_back(0);
    const std::uint32_t offset = std::uint32_t(data.size());
    data.insert(data.end(), block.begin(), block.end());
    scene->SetSceneDataBlock(data.data(), std::uint32_t(data.size()));
    return offset;
  }

  // An all-open grid; `occluders` marks visibility-map cells (x, z) that block sight.
  std::uint32_t AddGrid(const std::vector<std::pair<int, int>>& occluders = {}) {
    ZHFlowGridDesc grid;
    grid.width = grid.height = kCells;
    grid.cells = MakeHFlowCells(kCells, kCells, std::vector<bool>(kCells * kCells, true), {});
    grid.visibilityWidth = grid.visibilityHeight = kCells;
    grid.visibility.assign(kCells / 8 * kCells, 0);
    for (auto [x, z] : occluders) grid.visibility[std::size_t(z * (kCells / 8) + x / 8)] |= std::uint8_t(1u << (x & 7));
    grid.lightWidth = grid.lightHeight = kCells;
    grid.lightMap.assign(kCells * kCells, 0);
    grid.paradeWidth = grid.paradeHeight = kCells;
    grid.paradeMap.assign(kCells * kCells, 0x80);
    return AddData(WriteHFlowGrid(grid));
  }

  // A template with meshes `mesh`, `mesh` + 1, `mesh` + 2 for its levels of detail.
  ZHFlowLnkObj* MakeTemplate(const char* name, std::uint32_t mesh, std::uint32_t clips,
                             const std::vector<ZHFlowAccessoryDesc>& accessories = {}) {
    auto* t = static_cast<ZHFlowLnkObj*>(MakeGeomOf(ZHFlowLnkObj::kClassConstant, name));
    EXPECT_NE(t, nullptr);
    root->AddChild(t->m_pBaseGeom, 0);
    t->m_pBaseGeom->m_RenderPrim = mesh;
    t->SetClipBlock(clips);
    t->SetTemplateData(AddData(WriteHFlowTemplateData(mesh + 1, mesh + 2, accessories)));
    return t;
  }

  // A crowd over the grid with the templates and `people` persons, initialised.
  ZHFlow* MakeCrowd(std::uint32_t grid, const std::vector<ZHFlowLnkObj*>& templates, std::uint32_t people,
                    std::int32_t cls = ZHFlow::kClassConstant, const std::function<void(ZHFlow&)>& before = {}) {
    auto* flow = static_cast<ZHFlow*>(MakeGeomOf(cls, "crowd"));
    EXPECT_NE(flow, nullptr);
    root->AddChild(flow->m_pBaseGeom, 0);
    flow->m_fWidth = flow->m_fDepth = float(kCells);
    flow->m_nGridOffset = grid;
    flow->m_bGridSet = true;
    flow->m_nPersonCount = people;
    for (ZHFlowLnkObj* t : templates) flow->m_arTemplates[flow->m_nTemplates++] = Ref(t);
    if (before) before(*flow);
    flow->OnInstanceCreated(0);
    flow->OnInitStage0();
    flow->OnInitStage1();
    return flow;
  }

  // Persons placed at the cells given (x, z), standing, template i % templates.
  void Place(ZHFlow& flow, const std::vector<std::pair<int, int>>& cells, int templates) {
    std::vector<ZHFlowInstance>& persons = flow.Persons();
    ASSERT_GE(persons.size(), cells.size());
    for (std::size_t i = 0; i < persons.size(); ++i) {
      ZHFlowInstance& p = persons[i];
      const auto [x, z] = cells[i % cells.size()];
      p.m_X = float(x) + 0.5f;
      p.m_Z = float(z) + 0.5f;
      p.m_Height = 0.0f;
      p.m_Template = std::uint8_t(i % std::size_t(templates));
      p.m_Accessory = ZHFlowInstance::kNoAccessory;
      p.m_State = ZHFlow::kStateStand;
      p.m_LastGroup = p.m_LastVariant = p.m_LastMode = 0;
      p.m_BlendTick = 0;
      p.m_Flags = 0;
    }
    flow.RebuildSpatialHash();
  }

  // A camera in the flow's frame at grid row -1 (100 units before the area), in the middle,
  // looking along the depth; `fovDegrees` across.
  static ZCameraView Camera(float fovDegrees, float far = 5000.0f) {
    ZCameraView view{};
    view.rotation.row0 = ZVec3{0.0f, 1.0f, 0.0f};
    view.rotation.row1 = ZVec3{0.0f, 0.0f, 1.0f};
    view.rotation.row2 = ZVec3{-1.0f, 0.0f, 0.0f};
    view.position = ZVec3{0.0f, -1650.0f, 170.0f};
    view.fov = fovDegrees * 3.14159265f / 180.0f;
    view.farClip = far;
    view.viewportAspect = 0.75f;
    return view;
  }

  void NextRenderFrame() { ++sys->m_lRenderFrameCount; }

  std::unique_ptr<CrowdSystem> sys;
  ZGROUP* root = nullptr;
  std::vector<std::uint8_t> data;
};

}  // namespace vq::test
