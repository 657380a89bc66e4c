#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryEnvSamplerD3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryReflectorD3D.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScenePassTest.h"

namespace vq {
namespace {

using Sampler = ZRenderEntryEnvSamplerD3D;

struct Settings {
  std::uint32_t channel = 0;
  float far = 800.0f;
  std::uint32_t mode = 0;
};

class EnvSamplerTest : public test::ScenePassTest {
 protected:
  EnvSamplerTest() : ScenePassTest(geomclass::ZGROUP, {1}) {}

  void SetUp() override {
    ScenePassTest::SetUp();
    space.SetEntryTable(&draw->GetEntryTable());
    space.BeginFrame();
  }
  void TearDown() override {
    space.ResetWalk();
    space.ReleaseCache();
    ScenePassTest::TearDown();
  }

  ZBaseGeom* AddSampler(const char* name, const ZVec3& position, const Settings& s = {}) {
    auto* geom = static_cast<ZEnvSampler*>(root->CreateChildGeom(name, geomclass::ZEnvSampler.classConstant, 0));
    std::uint32_t far;
    std::memcpy(&far, &s.far, 4);
    const std::uint32_t data[7] = {s.channel, far, 0, 0x3F800000u, 0x00405060u, 1, s.mode};  // fog 0..1, room walk
    std::memcpy(geom->m_EnvSamplerData, data, sizeof data);
    geom->GetBaseGeom()->m_vPosition = position;
    return geom->GetBaseGeom();
  }
  Sampler* EntryOf(ZBaseGeom* record, ZRenderEntry* parent = nullptr) {
    return dynamic_cast<Sampler*>(draw->GetOrCreateEntry(record, parent));
  }
  // One frame of the sampler with the camera at `eye`: the faces it recorded (their index in
  // the channel's cube).
  std::vector<int> Frame(Sampler* sampler, const ZVec3& eye) {
    sys->m_lRenderFrameCount = ++m_nFrame;
    space.SetEye(eye);
    list.Reset();
    sampler->Render(&list, nullptr, &space, view.get(), nullptr);
    std::vector<int> faces;
    ZD3DSharedResources* shared = ZD3DSharedResources::Get();
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) {
      if (ZRenderOp(c->opcode) != ZRenderOp::SetRenderTarget) continue;
      const void* target = ZRenderCommandList::PayloadPointer(c, 0);
      int face = -1;
      for (int f = 0; f < 6; ++f)
        if (shared && target && target == shared->EnvironmentFace(int(sampler->GetChannel()), f)) face = f;
      faces.push_back(face);
    }
    return faces;
  }

  ZViewSpace space;
  std::uint32_t m_nFrame = 1000;
};

TEST_F(EnvSamplerTest, TheNearestSamplerOfAChannelIsActiveAndRendersOneFaceAFrame) {
  Sampler* east = EntryOf(AddSampler("east", {100.0f, 0.0f, 0.0f}));
  Sampler* west = EntryOf(AddSampler("west", {-100.0f, 0.0f, 0.0f}));
  ASSERT_NE(east, nullptr);
  ASSERT_NE(west, nullptr);
  ASSERT_NE(ZD3DSharedResources::Get(), nullptr);
  ASSERT_NE(ZD3DSharedResources::Get()->EnvironmentFace(0, 0), nullptr);
  // Equal distances: the one registered first stays active.
  EXPECT_EQ(Frame(east, {0.0f, 0.0f, 0.0f}), (std::vector<int>{0}));
  EXPECT_EQ(Sampler::GetActive(0), east);
  EXPECT_EQ(Frame(west, {0.0f, 0.0f, 0.0f}), (std::vector<int>{})) << "not active";
  EXPECT_EQ(Frame(east, {10.0f, 0.0f, 0.0f}), (std::vector<int>{1}));
  EXPECT_EQ(east->GetFacesLeft(), 4u);
  // The camera walks west: the west sampler takes over; back east, the east one starts again
  // with six faces left, continuing with its next face.
  EXPECT_EQ(Frame(west, {-50.0f, 0.0f, 0.0f}), (std::vector<int>{0}));
  EXPECT_EQ(Sampler::GetActive(0), west);
  EXPECT_EQ(Frame(east, {50.0f, 0.0f, 0.0f}), (std::vector<int>{2}));
  EXPECT_EQ(east->GetFacesLeft(), 5u);
  // Selection happens once a frame: within the frame the camera's moves change nothing.
  space.SetEye(ZVec3{-50.0f, 0.0f, 0.0f});
  list.Reset();
  west->Render(&list, nullptr, &space, view.get(), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(Sampler::GetActive(0), east);
}

TEST_F(EnvSamplerTest, AfterSixFacesTheUpdateModeDecides) {
  const struct {
    std::uint32_t mode;
    std::vector<int> faces;  // over nine frames
  } cases[] = {
      {Sampler::kRenderOnce, {0, 1, 2, 3, 4, 5}},
      {Sampler::kRefresh, {0, 1, 2, 3, 4, 5, 0, 1, 2}},
      {Sampler::kRefreshWithCharacters, {0, 1, 2, 3, 4, 5, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZBaseGeom* record = AddSampler("sampler", {0.0f, 0.0f, 0.0f}, {.channel = 2, .mode = c.mode});
    Sampler* sampler = EntryOf(record);
    ASSERT_NE(sampler, nullptr);
    std::vector<int> faces;
    for (int frame = 0; frame < 9; ++frame)
      for (int face : Frame(sampler, {0.0f, 0.0f, 0.0f})) faces.push_back(face);
    EXPECT_EQ(faces, c.faces);
    draw->ReleaseAllEntries();
    record->Delete();
  }
}

TEST_F(EnvSamplerTest, AFaceLooksAlongItsAxisWithItsUpVector) {
  // The sampler is turned a quarter about y: its local +x is the world's -z.
  ZBaseGeom* record = AddSampler("sampler", {10.0f, 20.0f, 30.0f}, {.channel = 1, .far = 500.0f, .mode = 1});
  record->m_mRotation = ZMat3{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  Sampler* sampler = EntryOf(record);
  ASSERT_NE(sampler, nullptr);
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    ASSERT_EQ(Frame(sampler, {10.0f, 20.0f, 30.0f}), (std::vector<int>{face}));
    const ZRenderCommandHeader* setView = nullptr;
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c))
      if (ZRenderOp(c->opcode) == ZRenderOp::SetView) setView = c;
    ASSERT_NE(setView, nullptr);
    const auto payload = ZRenderCommandList::ReadPayload<ZSetViewPayload>(setView);
    EXPECT_FLOAT_EQ(payload.fogEnd, 500.0f);
    EXPECT_EQ(payload.fogColour, 0x00405060u);
    // The face's direction, turned with the sampler, is the view's forward, its up the view's up.
    ZVec3 direction, up, worldDirection, worldUp;
    Sampler::FaceAxes(face, direction, up);
    ZMat3::RotateVec(worldDirection, direction, record->m_mRotation);
    ZMat3::RotateVec(worldUp, up, record->m_mRotation);
    const d3d9::Matrix v = reflection::ViewMatrix(payload.view);
    const auto toView = [&](const ZVec3& p) {
      const float in[4] = {p.x, p.y, p.z, 1.0f};
      ZVec3 out{};
      float* o = &out.x;
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 4; ++k) o[j] += in[k] * v.m[k][j];
      return out;
    };
    const ZVec3 ahead = toView(ZVec3{10.0f + 7.0f * worldDirection.x, 20.0f + 7.0f * worldDirection.y,
                                     30.0f + 7.0f * worldDirection.z});
    const ZVec3 above = toView(ZVec3{10.0f + worldUp.x, 20.0f + worldUp.y, 30.0f + worldUp.z});
    // The side axis: in a left-handed view up × forward points right (+x), never mirrored.
    ZVec3 worldRight;
    ZVec3::Cross(worldRight, worldUp, worldDirection);
    const ZVec3 right = toView(ZVec3{10.0f + 3.0f * worldRight.x, 20.0f + 3.0f * worldRight.y, 30.0f + 3.0f * worldRight.z});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, 7.0f, 1e-4f);
    EXPECT_NEAR(above.x, 0.0f, 1e-5f);
    EXPECT_NEAR(above.y, 1.0f, 1e-5f);
    EXPECT_NEAR(right.x, 3.0f, 1e-4f);
    EXPECT_NEAR(right.y, 0.0f, 1e-4f);
    EXPECT_NEAR(right.z, 0.0f, 1e-4f);
    // The look-at of the face, row vectors, takes the direction to +z and the up to +y.
    const d3d9::Matrix look = Sampler::LookAt(direction, up);
    EXPECT_NEAR(direction.x * look.m[0][2] + direction.y * look.m[1][2] + direction.z * look.m[2][2], 1.0f, 1e-6f);
    EXPECT_NEAR(up.x * look.m[0][1] + up.y * look.m[1][1] + up.z * look.m[2][1], 1.0f, 1e-6f);
  }
}

TEST_F(EnvSamplerTest, WhatMakesNoSamplerOrNoActiveOne) {
  ZBaseGeom* lamp = AddSampler("lamp", {0.0f, 0.0f, 0.0f});
  ZRenderEntry* reflector = nullptr;
  {
    ZGEOM* mirror = root->CreateChildGeom("mirror", geomclass::ZSTDOBJ.classConstant, 0);
    mirror->GetBaseGeom()->m_RenderPrim = prims.AddModel({}, nullptr, reflection::kFlagPlanar);
    reflector = draw->GetOrCreateEntry(mirror->GetBaseGeom(), nullptr);
    ASSERT_NE(reflector, nullptr);
    ASSERT_EQ(reflector->GetKind(), kRenderEntryReflector);
  }
  // Asked for by a reflector, the sampler gets no sampler entry (the plain geom factory
  // answers for it).
  ZRenderEntry* asked = draw->GetOrCreateEntry(lamp, reflector);
  ASSERT_NE(asked, nullptr);
  EXPECT_NE(asked->GetKind(), kRenderEntryEnvSampler);
  EXPECT_EQ(Sampler::GetRegisteredCount(0), 0);
  draw->RemoveEntryOfGeom(lamp, false);
  ZRenderEntry* cameraEntry = draw->GetOrCreateEntry(camera->GetBaseGeom(), nullptr);
  EXPECT_NE(EntryOf(lamp, cameraEntry), nullptr);
  // Settings out of range are refused, and the log says which sampler and why.
  std::string said;
  const LogSink previous = SetLogSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
  EXPECT_EQ(EntryOf(AddSampler("channel 4", {}, {.channel = 4})), nullptr);
  EXPECT_EQ(EntryOf(AddSampler("mode 3", {}, {.mode = 3})), nullptr);
  SetLogSink(previous);
  EXPECT_NE(said.find("\"channel 4\": channel 4 or update mode 0 is out of range"), std::string::npos) << said;
  EXPECT_NE(said.find("\"mode 3\": channel 0 or update mode 3 is out of range"), std::string::npos) << said;
  // A seventeenth sampler of a channel is never registered, so never active.
  std::vector<Sampler*> samplers;
  for (int i = 0; i < 17; ++i) {
    const std::string name = "s" + std::to_string(i);
    // The last one stands nearest to the camera.
    samplers.push_back(EntryOf(AddSampler(name.c_str(), {float(100 - i), 0.0f, 0.0f}, {.channel = 3})));
    ASSERT_NE(samplers.back(), nullptr);
  }
  EXPECT_EQ(Sampler::GetRegisteredCount(3), 16);
  EXPECT_FALSE(samplers[16]->IsRegistered());
  EXPECT_EQ(Frame(samplers[16], {0.0f, 0.0f, 0.0f}), (std::vector<int>{}));
  EXPECT_EQ(Sampler::GetActive(3), samplers[15]);
  // A sampler that goes leaves its channel; the active one goes with it.
  draw->ReleaseAllEntries();
  EXPECT_EQ(Sampler::GetRegisteredCount(3), 0);
  EXPECT_EQ(Sampler::GetActive(3), nullptr);
}

}  // namespace
}  // namespace vq
