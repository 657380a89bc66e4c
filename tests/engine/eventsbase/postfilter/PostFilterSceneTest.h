// A scene for the post-filter events: message ids resolved by name, the renderer's in-memory
// post filters, a resource table holding a palette bank (resource 500, row r = MakePalette(r))
// and the parameter sets a test adds, the level's defines, and a camera carrying the
// PostFilter event.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/vqtool/render/VqPostFilterRecorder.h"
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/eventsbase/RecordingResourceTable.h"
#include "tests/engine/eventsbase/postfilter/PostFilterTestSupport.h"

namespace vq::test {

class PostFilterSceneTest : public AnimEventTest {
 protected:
  static constexpr std::uint32_t kBank = 500;
  static constexpr std::int32_t kDefaultSet = 600;

  void SetUp() override {
    AnimEventTest::SetUp();
    LinkPostFilterEvent();
    table.resources[kBank] = MakePaletteBank(120);
    defaults = EmptySet();
    AddSet(kDefaultSet, defaults);
    levelInts["PostFilterPalettes"] = std::int32_t(kBank);
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      const auto it = levelInts.find(name);
      if (it == levelInts.end()) return false;
      value = it->second;
      return true;
    });
  }
  void AddSet(std::int32_t id, const ZPostFilterParameterSet& set) { table.resources[std::uint32_t(id)] = SetBytes(set); }
  ZCAMERA* MakeCamera(const char* name) {
    auto* camera = static_cast<ZCAMERA*>(MakeGeomOf(geomclass::ZCAMERA.classConstant, name));
    EXPECT_TRUE(root->AddChild(camera->GetBaseGeom(), 0));
    EXPECT_TRUE(root->RunInitStages());
    return camera;
  }
  // A camera with a running PostFilter event whose default set is `set`.
  ZPostFilterEvent* StartCamera(ZCAMERA* camera, std::int32_t set = kDefaultSet) {
    return Attach<ZPostFilterEvent>(camera, "PostFilter", [&](ZPostFilterEvent* e) { e->m_DefaultSetId = set; });
  }
  void Send(ZGEOM* geom, const char* message, std::uint32_t data) {
    geom->HandleMessage(messages.Id(message), data, nullptr);
  }
  VqPostFilterRecorder* Filter(ZGEOM* camera) { return draw.Find(GetRefFromGeom(camera)); }

  RecordingResourceTable table;
  VqPostFilterDrawRecorder draw;
  ZPostFilterParameterSet defaults;
  std::map<std::string, std::int32_t> levelInts;
};

}  // namespace vq::test
