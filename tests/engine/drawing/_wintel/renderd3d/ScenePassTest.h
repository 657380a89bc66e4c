// A fixture for the scene passes' tests: the Direct3D module on the scripted null device, a
// scene whose root group (of the class the test names) holds a camera, a view of the renderer
// that is not listed in the draw object, and one recording material that every mesh draws
// with in the layers the test gives it. RecordPass records the camera's pass into `list`.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

// Camera flags with which the camera walks no rooms and its view space tests no planes: every
// object of the root group is visible to the camera (and to every reflection).
constexpr std::uint32_t kSeeTheWholeGroup = (1u << 16) | (1u << 21);

// A view of the renderer that is not listed in the draw object, with the post filter the test
// gives it.
class PassView final : public ZRenderViewBase {
 public:
  PassView(ZRender* render, IDraw* draw) : ZRenderViewBase(render, draw, 0, 1) {}
  void GiveFilter(ZPostFilter* filter) { SetPostFilter(filter); }
};

// One recorded command as a line of text: its name and the payload values a test checks.
inline std::string DescribeCommand(const ZRenderCommandHeader* c) {
  const std::uint32_t* p = ZRenderCommandList::Words(c);
  char text[96];
  switch (ZRenderOp(c->opcode)) {
    case ZRenderOp::DefaultStates: return "DefaultStates";
    case ZRenderOp::SetColorWriteEnable: return "ColourWrite " + std::to_string(p[0]);
    case ZRenderOp::SetRenderTarget: return "Target";
    case ZRenderOp::SetViewport:
      std::snprintf(text, sizeof text, "Viewport %u %u %u %u", p[0], p[1], p[2], p[3]);
      return text;
    case ZRenderOp::Clear:
      std::snprintf(text, sizeof text, "Clear %u %08x", p[0], p[1]);
      return text;
    case ZRenderOp::SetView: return "View";
    case ZRenderOp::DrawList: return "DrawList " + std::to_string(c->layer) + " " + std::to_string(c->length / 2);
    case ZRenderOp::SetForegroundMode: return "Foreground " + std::to_string(p[0]);
    case ZRenderOp::PushProjection: return "PushProjection";
    case ZRenderOp::SetProjection: return "Projection";
    case ZRenderOp::PopProjection: return "PopProjection";
    case ZRenderOp::PushRenderTarget: return "PushTarget";
    case ZRenderOp::PopRenderTarget: return "PopTarget";
    case ZRenderOp::RunPostFilter: return "PostFilter " + std::to_string(p[0]);
    case ZRenderOp::FullScreenFill:
      std::snprintf(text, sizeof text, "Fill %08x writes %u", p[0], p[1]);
      return text;
    case ZRenderOp::StretchRect: return "StretchRect";
    case ZRenderOp::SetStencilMark: return "StencilMark";
    case ZRenderOp::SetStencilRef: return "StencilRef " + std::to_string(p[0]);
    case ZRenderOp::TestStencilRef: return "TestStencil " + std::to_string(p[0]);
    case ZRenderOp::ClearDepth: return "ClearDepth";
    case ZRenderOp::InvertCullingOn: return "InvertCulling 1";
    case ZRenderOp::InvertCullingOff: return "InvertCulling 0";
    case ZRenderOp::EndStencil: return "EndStencil";
    default: return "op " + std::to_string(c->opcode);
  }
}

class ScenePassTest : public ScriptedRenderD3D {
 protected:
  // The root's class and the material layers the recording material draws.
  ScenePassTest(const ZGeomClassEntry& rootClass, std::initializer_list<int> layers)
      : m_RootClass(rootClass), m_Layers(layers) {}

  void SetUp() override {
    ScriptedRenderD3D::SetUp();
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    scene = std::make_unique<TestSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(256 * kBaseGeomStride, 1u << 20, 1u << 14, 0x4000);
    Start();
    ASSERT_NE(render, nullptr);
    draw = dynamic_cast<ZRenderDrawD3D*>(render->GetDraw());
    ASSERT_NE(draw, nullptr);
    root = static_cast<ZGROUP*>(buffer->CreateGeom("ROOT", m_RootClass.classConstant, nullptr)->m_pGeom);
    scene->SetRootGeom(root);
    camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", geomclass::ZCAMERA.classConstant, 0));
    view = std::make_unique<PassView>(render.get(), draw);
    for (int layer : m_Layers) material.SetBinderPair(layer, std::make_unique<ZRenderBinderListPair>());
    materials.mesh = &material;
    materials.sprite = &material;
    draw->SetMaterials(&materials);
  }
  void TearDown() override {
    if (draw) {
      draw->ReleaseAllEntries();
      draw->SetMaterials(nullptr);
    }
    view.reset();
    if (scene) scene->SetRootGeom(nullptr);
    buffer.reset();
    scene.reset();
    ScriptedRenderD3D::TearDown();
  }

  // Records the camera's pass in `space` (made ready for a frame) into `list`; the camera's
  // entry, null when none is made. The entries are made again from the materials as they are.
  ZRenderEntryCameraD3D* RecordCameraPass(ZViewSpace& space) {
    draw->ReleaseAllEntries();
    auto* entry = dynamic_cast<ZRenderEntryCameraD3D*>(draw->GetOrCreateEntry(camera->GetBaseGeom(), nullptr));
    EXPECT_NE(entry, nullptr);
    if (!entry) return nullptr;
    entry->Update();
    space.ResetWalk();
    space.BeginFrame();
    ZRenderEntryLists frameLists;
    ZRenderPassContext context;
    context.m_pFrameLists = &frameLists;
    list.Reset();
    entry->Render(&list, nullptr, &space, view.get(), &context);
    EXPECT_EQ(context.m_pLists, nullptr) << "the pass takes its lists off the context";
    return entry;
  }

  // Records the camera's pass in a fresh view space over the draw object's entries; its
  // commands as text, one line each.
  std::vector<std::string> RecordPassLines() {
    ZViewSpace space;
    space.SetEntryTable(&draw->GetEntryTable());
    RecordCameraPass(space);
    space.ResetWalk();
    space.ReleaseCache();
    std::vector<std::string> lines;
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) lines.push_back(DescribeCommand(c));
    return lines;
  }

  std::unique_ptr<TestSceneContext> scene;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZRenderDrawD3D* draw = nullptr;
  ZGROUP* root = nullptr;
  ZCAMERA* camera = nullptr;
  std::unique_ptr<PassView> view;
  EntryPrims prims;
  CallLog log;
  RecordingSubClass subClass{"sub", 1, log};
  RecordingMaterial material{"material", &subClass, 0, log};
  TwoMaterials materials;
  ZRenderCommandList list;

 private:
  const ZGeomClassEntry& m_RootClass;
  std::vector<int> m_Layers;
};

}  // namespace vq::test
