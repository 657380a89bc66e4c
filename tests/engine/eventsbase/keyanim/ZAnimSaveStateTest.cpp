// Saved games of the key, parameter, texture and vertex animations: each restored event saves
// to the bytes it was saved with and goes on as the original does (SaveRestoreCheck.h).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/eventsbase/texanim/ZTextureAnim.h"
#include "engine/eventsbase/texanim/ZVertAnim.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/eventsbase/RecordingResourceTable.h"
#include "tests/engine/eventsbase/SaveRestoreCheck.h"

namespace vq {
namespace {

// Frames 0..20: along x and up, turning a quarter about y and back.
ZKeyTrackDesc WalkTrack() {
  // At the 10 frames a second used by the walk event below, the 20 frames last two seconds. First
  // and last keys are equal, so a looping run passes the wrap without a jump.
  ZKeyTrackDesc t;
  t.firstFrame = 0;
  t.lastFrame = 20;
  ZQuat turned;
  ZQuat::FromAxisAngle(turned, ZVec3{0, 1, 0}, 1.5707964f);
  t.rotationSamples = {0, 10, 20};
  t.rotations = {{0, 0, 0, 1}, turned, {0, 0, 0, 1}};
  t.positionSamples = {0, 10, 20};
  t.positions = {{0, 0, 0}, {30, 5, 0}, {0, 0, 0}};
  return t;
}

// Twenty frames of field of view from 1 to 2 radians and a clear colour that steps.
ZParamTrackDesc ViewTrack() {
  ZParamTrackDesc t;
  t.startFrame = 0;
  t.endFrame = 20;
  // The second channel carries colours as floats: 255 is 0x0000FF and 65280 is 0x00FF00, both
  // small enough for a float to hold exactly. The first channel runs evenly, so frame 10 gives
  // 1.5.
  t.channels = {{kParamChannelTagA, {{0, 1.0f}, {20, 2.0f}}}, {kParamChannelTagB, {{0, 255.0f}, {10, 65280.0f}}}};
  return t;
}

class ZAnimSaveStateTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkMatPosAnim();
    LinkParamAnim();
    LinkTextureAnim();
    LinkVertAnim();
    // The indices 5 and 6 are the mesh numbers that the screen and flag owners below are given, so
    // the table can answer for those meshes.
    table.textureFrames[5] = 10;
    table.vertexInfo[6] = {100, 2, 11};
  }
  void Check(const test::SaveRestoreCase& c) {
    // The time is read anew at each call, so a run of some seconds starts from wherever the scene
    // clock stands, not from the start of the case.
    test::CheckSaveRestore(c, scene->now, [this](float seconds) { RunUntil(scene->now, seconds); });
  }
  // A geom of `classConstant` under the root at (5, 0, 8), with the key track and channels.
  ZGEOM* Owner(std::int32_t classConstant, const char* name, std::uint32_t mesh = 0) {
    // The track data, the placement and the mesh are all set before the init stages run, and the
    // event is attached later by the case. A mesh of 0 means that the owner gets no render
    // primitive.
    ZGEOM* geom = MakeGeomOf(classConstant, name);
    EXPECT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    const ZKeyTrackDesc keys = WalkTrack();
    const ZParamTrackDesc params = ViewTrack();
    GiveExtraInitData(geom, Build(&keys, &params));
    ZMat3 r;
    ZMat3::SetIdentity(r);
    geom->SetMatrixAndPosition(r, {5.0f, 0.0f, 8.0f});
    if (mesh) geom->GetBaseGeom()->SetRenderPrim(mesh);
    EXPECT_TRUE(root->RunInitStages());
    return geom;
  }
  // The last frame the renderer was given for the owner.
  std::vector<float> LastFrame(const std::map<std::uint32_t, std::vector<float>>& set, ZGEOM* owner) {
    // Gives -1 when nothing was recorded for this owner. The single value is wrapped in a vector
    // because the readers of the cases return lists of floats.
    const auto it = set.find(Ref(owner));
    return {it == set.end() || it->second.empty() ? -1.0f : it->second.back()};
  }
  test::RecordingResourceTable table;
};

TEST_F(ZAnimSaveStateTest, EachAnimationRestoresToItsBytesAndGoesOnTheSame) {
  const std::uint16_t openDoor = messages.Id("OpenDoor");
  const std::uint16_t stop = messages.Id("StopAnim");
  const std::uint16_t pause = messages.Id("Pause");
  const std::uint16_t unpause = messages.Id("UnPause");
  // Owners and events are passed to the cases as makers, not as finished objects, so the check can
  // build them itself when it needs them.
  auto geom = [this](const char* name) { return Owner(test::kTestGeomConstant, name); };
  auto camera = [this](const char* name) { return Owner(geomclass::ZCAMERA.classConstant, name); };
  auto screen = [this](const char* name) { return Owner(geomclass::ZSTDOBJ.classConstant, name, 5); };
  auto flag = [this](const char* name) { return Owner(geomclass::ZSTDOBJ.classConstant, name, 6); };
  auto walk = [this](ZGEOM* owner) -> ZEventBase* {
    return Attach<ZMatPosAnim>(owner, "MatPosAnim", [](ZMatPosAnim* a) {
      a->m_fFps = 10.0f;
      // Updates otherwise depend on the owner being rendered, so the event is told to run
      // off-screen.
      a->m_bRunOffScreen = true;
      // The offset is drawn at random, so a restored event can match only if the offset survives
      // the save.
      a->m_ePhase = EAnimPhase::eRandom;
    });
  };
  auto door = [this, openDoor](ZGEOM* owner) -> ZEventBase* {
    return Attach<ZMatPosAnim>(owner, "MatPosAnim", [openDoor](ZMatPosAnim* a) {
      a->m_iStartMessage = openDoor;
      // The door stands still until "OpenDoor" arrives. It neither loops nor deletes its owner, so
      // a finished door is still there to be saved and compared.
      a->m_bStartPlaying = false;
      a->m_bLoop = false;
      a->m_bDeleteAtEnd = false;
    });
  };
  auto view = [this](ZGEOM* owner) -> ZEventBase* {
    return Attach<ZParamAnim>(owner, "ParamAnim", [](ZParamAnim* a) {
      a->m_fFps = 10.0f;
      a->m_bLoop = true;
      a->m_bRunOffScreen = true;
      // A start position other than 0 makes the restored run depend on this setting too.
      a->m_fStartPosition = 4.0f;
    });
  };
  auto texture = [this](ZGEOM* owner) -> ZEventBase* {
    return Attach<ZTextureAnim>(owner, "TextureAnim", [](ZTextureAnim* a) { a->m_fSpeed = 3.3f; });
  };
  auto vertex = [this](ZGEOM* owner) -> ZEventBase* {
    return Attach<ZVertAnim>(owner, "VertAnim", [](ZVertAnim* a) {
      a->m_fFps = 7.0f;
      a->m_bRunOffScreen = true;
    });
  };
  auto fieldOfView = [](ZGEOM* owner) {
    // The cast is unchecked, so this reader goes with the camera owner alone. The colour fits a
    // float exactly, which lets both values be compared as floats.
    const auto* c = static_cast<const ZCAMERA*>(owner);
    return std::vector<float>{c->GetFov(), float(c->m_lClearColor)};
  };
  auto textureFrame = [this](ZGEOM* owner) { return LastFrame(table.textureSet, owner); };
  auto vertexFrame = [this](ZGEOM* owner) { return LastFrame(table.vertexSet, owner); };

  // The two opening-door cases differ in their first time, 0.5 against 1.5 seconds, which catches
  // the door under way in one and finished in the other. For the looping track, 2.1 seconds is
  // more than its two-second round, so the run must pass the wrap. The paused case also brings an
  // "UnPause" step, since a paused event would otherwise have no further movement to compare.
  const test::SaveRestoreCase cases[] = {
      {"a key track that loops from a random phase", geom, walk, {}, 1.3f, 2.1f},
      {"a key track that was stopped", geom, walk,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(stop, 0, nullptr); }, 1.3f, 1.0f},
      {"a door that opens on its message", geom, door,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(openDoor, 0, nullptr); }, 0.5f, 1.0f},
      {"a door that has opened", geom, door,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(openDoor, 0, nullptr); }, 1.5f, 1.0f},
      {"a door that waits", geom, door, {}, 0.5f, 1.0f},
      {"parameter channels on a camera", camera, view, {}, 0.7f, 1.1f, fieldOfView},
      {"parameter channels paused", camera, view,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(pause, 0, nullptr); }, 0.7f, 1.1f, fieldOfView,
       {}, 1e-4f, false, [&](ZGEOM* owner) { owner->HandleMessage(unpause, 0, nullptr); }},
      {"a texture animation", screen, texture, {}, 0.9f, 0.8f, textureFrame},
      {"a vertex animation", flag, vertex, {}, 0.9f, 1.3f, vertexFrame},
  };
  for (const test::SaveRestoreCase& c : cases) Check(c);
}

}  // namespace
}  // namespace vq
