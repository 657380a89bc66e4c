// The demo scene through a saved game: the state saved while the gate's visitor walks, the fan
// turns and the door swings, and while the level script watches the barrel (before and after
// the barrel is put away), loaded into a fresh scene database, saves to the same bytes, and
// the restored scene runs on as the one that was saved. The level script runs from the demo's
// own module.
//
// Live particles and the run of an emitter are not part of a saved game (the scene's random
// state is): a restored scene starts its particles afresh, and the random numbers they draw
// from then on differ from the saved run's. So the chimney is kept still where the whole
// scene is compared frames after the restore, and the gate alone where it smokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision/ZSceneCollision.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/scripts/ZScriptC.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "engine/varev/rigidbody/ZRigidBodyPoolManager.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzRender.h"
#include "fuzz/support/VqFuzzScene.h"
#include "fuzz/support/VqFuzzState.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/DemoScenePackage.h"
#include "tools/vqtool/render/VqLightLists.h"

namespace vq {
namespace {

struct SavedState {
  std::vector<std::uint8_t> control, data;
  bool operator==(const SavedState&) const = default;
};

// The demo package; with `still`, the chimney's emitter does not start; with `twoLanterns`,
// a second lantern ("Lantern2", its pieces "LanternPieces2") hangs where the first does.
ZScenePackageFiles DemoFiles(bool still = false, bool twoLanterns = false) {
  ZSceneDesc desc;
  std::string error;
  const std::string path = test::SourceDir() + "/demo/scenes/demo.scene";
  EXPECT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, desc, error)) << error;
  if (twoLanterns) {
    std::vector<ZSceneGeomDesc> copies;
    for (const ZSceneGeomDesc& geom : desc.geoms)
      if (geom.name == "Lantern" || geom.name == "LanternPieces") copies.push_back(geom);
    EXPECT_EQ(copies.size(), 2u) << "the demo has a lantern and its pieces";
    for (ZSceneGeomDesc& copy : copies) {
      copy.name += "2";
      for (ZSceneControllerDesc& controller : copy.controllers)
        for (ZSceneProperty& p : controller.properties)
          for (std::string& target : p.paths)
            if (target == "LanternPieces") target = "LanternPieces2";
      desc.geoms.push_back(copy);
    }
  }
  bool found = false;
  const std::function<void(std::vector<ZSceneGeomDesc>&)> startChimney = [&](std::vector<ZSceneGeomDesc>& geoms) {
    for (ZSceneGeomDesc& geom : geoms) {
      startChimney(geom.children);
      if (geom.name != "Chimney") continue;
      for (ZSceneProperty& p : geom.properties) {
        if (p.name != "AutoStart") continue;
        p.boolean = !still;
        found = true;
      }
    }
  };
  startChimney(desc.geoms);
  EXPECT_TRUE(found) << "the chimney starts by itself";
  // A running cut sequence is not part of a saved game: the opening would play on in the
  // saved scene and stand still in the restored one, so it does not start here.
  bool opening = false;
  for (ZSceneGeomDesc& geom : desc.geoms) {
    if (geom.name != "OpeningPlayer") continue;
    for (ZSceneControllerDesc& controller : geom.controllers) {
      for (ZSceneProperty& p : controller.properties) {
        if (p.name != "m_bStartAtOnce") continue;
        p.boolean = false;
        opening = true;
      }
    }
  }
  EXPECT_TRUE(opening) << "the opening starts by itself";
  // The corner's crowd: the plays of its animation sets are not part of a saved game, and a play
  // that ends draws the next clip with the scene's random numbers, so a restored crowd draws them
  // at other frames than the saved one (its people themselves run on as saved, compared below):
  // the still scene has no crowd either.
  if (still) {
    const auto room = std::find_if(desc.geoms.begin(), desc.geoms.end(),
                                   [](const ZSceneGeomDesc& g) { return g.name == "Room01"; });
    EXPECT_NE(room, desc.geoms.end()) << "the demo has its warehouse";
    if (room != desc.geoms.end()) {
      const auto before = room->children.size();
      std::erase_if(room->children, [](const ZSceneGeomDesc& g) { return g.name == "Dock"; });
      EXPECT_EQ(room->children.size(), before - 1) << "the demo has a crowd in its corner";
    }
  }
  ZScenePackageFiles files;
  EXPECT_TRUE(WriteScenePackageFiles("Demo", desc, files, error)) << error;
  return files;
}

// A geom's saved-game state (its record, its events, a group's subtree) on its own.
std::vector<std::uint8_t> GeomState(ZEngineDataBase& db, const char* path) {
  test::VectorSink sink;
  ZGEOM* geom = db.GetRoot()->FindByPath(path);
  EXPECT_NE(geom, nullptr) << path;
  if (!geom) return {};
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  out.BeginField(out.GetKeyId("Geom"), kFieldObject);
  out.SerializeObject(*geom);
  out.EndField(kFieldObject);
  EXPECT_TRUE(out.Finish());
  return std::move(sink.bytes);
}

class VqDemoSaveStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LinkScriptC();
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    sys.SetVariable("OverrideScriptPath", VQ_DEMO_SCRIPT_DIR);
  }
  // Frame `frame` of 1/30 s.
  void Tick(ZEngineDataBase& db, int frame) { fuzz::TickSceneFrame(sys, db, frame); }
  static SavedState Save(ZEngineDataBase& db) {
    SavedState s;
    EXPECT_TRUE(db.SaveSceneState(s.control, s.data));
    return s;
  }
  // Runs frames `first`..`last`, saves once more (a restored scene is saved before it runs on,
  // so the scene it is compared with is too) and returns the saved state of the geom at `path`.
  std::vector<std::uint8_t> RunOnToGeomState(ZEngineDataBase& db, int first, int last, const char* path) {
    for (int f = first; f <= last; ++f) Tick(db, f);
    Save(db);
    return GeomState(db, path);
  }
  // Clocks, cycle counter and random seed pinned as the saved-state fuzz target pins them.
  fuzz::PinnedSystem sys;
};

TEST_F(VqDemoSaveStateTest, AStateLoadedBackSavesTheSameAndTheSceneRunsOnTheSame) {
  // Before the visitor reaches the trigger and while the script waits its second, while the
  // door swings and the barrel's clock runs, and after the barrel was put away (its script
  // then rests with it).
  for (const bool still : {true, false}) {
    for (const int saveAt : {10, 25, 40, 70}) {
      SCOPED_TRACE("saved at frame " + std::to_string(saveAt) + (still ? ", chimney still" : ""));
      fuzz::ScopedRuntimeComponents runtime;
      SavedState saved, later;
      std::vector<std::uint8_t> gateLater, crowdLater;
      sys.Pin();
      {
        ZEngineDataBase db("Demo");
        ASSERT_TRUE(db.LoadScene("Demo", DemoFiles(still))) << db.LastLoadError();
        for (int f = 1; f <= saveAt; ++f) Tick(db, f);
        saved = Save(db);
        for (int f = saveAt + 1; f <= saveAt + 30; ++f) Tick(db, f);
        later = Save(db);
        gateLater = GeomState(db, "Gate");
        if (!still) crowdLater = GeomState(db, "Room01\\Dock");
      }
      sys.Pin();
      ZEngineDataBase db("Demo");
      db.SetStateToLoad(saved.control, saved.data);
      ASSERT_TRUE(db.LoadScene("Demo", DemoFiles(still))) << db.LastLoadError();
      EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
      for (int f = saveAt + 1; f <= saveAt + 30; ++f) Tick(db, f);
      const SavedState restoredLater = Save(db);
      if (still) {
        EXPECT_TRUE(restoredLater == later) << "the restored scene ran apart from the one saved";
      }
      EXPECT_TRUE(GeomState(db, "Gate") == gateLater) << "the gate ran apart from the one saved";
      if (!still) {
        EXPECT_TRUE(GeomState(db, "Room01\\Dock") == crowdLater) << "the crowd ran apart from the one saved";
      }
    }
  }
}

// The walker as the game runs it: its skin from the game's render module, its animations
// from the animation database.
struct WalkerRig {
  WalkerRig() {
    g_pRenderModule = &render;
    previous = InstallSceneAnimation(&animations);
    LinkLinkedObjects();
  }
  ~WalkerRig() {
    InstallSceneAnimation(previous);
    g_pRenderModule = nullptr;
  }
  WalkerRig(const WalkerRig&) = delete;
  WalkerRig& operator=(const WalkerRig&) = delete;
  ZRenderWintelD3DDll render;
  ZSceneAnimationDataBase animations;
  ISceneAnimation* previous = nullptr;
};

// The horizontal angle (degrees) between where the walker's head faces (from the head bone to
// the middle of its eyes) and the direction from its head to the geom.
float HeadAngleTo(ZIKLNKOBJ& body, ZGEOMREF target) {
  const ZSkeletonPrim* skeleton = body.GetSkeleton();
  const int head = body.GetHeadBone();
  const auto bone = [&](const char* name) {
    for (int i = 0; skeleton && i < skeleton->BoneCount(); ++i)
      if (std::strcmp(skeleton->definitions[std::size_t(i)].name, name) == 0) return i;
    return -1;
  };
  const int eyeL = bone("xtra_Eye_L");
  const int eyeR = bone("xtra_Eye_R");
  ZMat3 r;
  ZVec3 h, l, e;
  if (head < 0 || eyeL < 0 || eyeR < 0 || !body.GetBoneTransform(head, r, h) || !body.GetBoneTransform(eyeL, r, l) ||
      !body.GetBoneTransform(eyeR, r, e)) {
    ADD_FAILURE() << "no head or eyes";
    return 180.0f;
  }
  body.GetBaseGeom()->LocalToWorldPoint(h);
  body.GetBaseGeom()->LocalToWorldPoint(l);
  body.GetBaseGeom()->LocalToWorldPoint(e);
  ZVec3 at;
  GetGeomFromRef(target)->GetWorldPosition(at);
  const float fx = (l.x + e.x) * 0.5f - h.x, fz = (l.z + e.z) * 0.5f - h.z;
  const float tx = at.x - h.x, tz = at.z - h.z;
  return std::fabs(std::atan2(fx * tz - fz * tx, fx * tx + fz * tz)) * 57.29578f;
}

// The same for the body's own facing (its local -z).
float BodyAngleTo(ZIKLNKOBJ& body, ZGEOMREF target) {
  ZVec3 origin{0.0f, 0.0f, 0.0f}, ahead{0.0f, 0.0f, -1.0f};
  body.GetBaseGeom()->LocalToWorldPoint(origin);
  body.GetBaseGeom()->LocalToWorldDirection(ahead);
  ZVec3 at;
  GetGeomFromRef(target)->GetWorldPosition(at);
  const float tx = at.x - origin.x, tz = at.z - origin.z;
  return std::fabs(std::atan2(ahead.x * tz - ahead.z * tx, ahead.x * tx + ahead.z * tz)) * 57.29578f;
}

ZIKLNKOBJ* Walker(ZEngineDataBase& db) {
  ZGEOM* body = db.GetRoot()->FindByPath("Room01\\Walker\\Body");
  EXPECT_TRUE(body && body->IsKindOf<ZIKLNKOBJ>());
  return body && body->IsKindOf<ZIKLNKOBJ>() ? static_cast<ZIKLNKOBJ*>(body) : nullptr;
}

// The demo's walker through a saved game. Saved mid-walk, loaded back, it saves the same bytes
// and walks on as the one saved.
TEST_F(VqDemoSaveStateTest, AWalkingCharacterLoadedBackSavesTheSameAndWalksOn) {
  WalkerRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  SavedState saved;
  std::vector<std::uint8_t> walkerLater;
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
    ZLNKOBJ* body = Walker(db);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->GetRenderEntry(), nullptr);
    body->m_bMetaKeyCallBacks = true;
    ASSERT_NE(body->PlayAnimationById(1, playflags::kLoop, 0.0f, -1.0f, 1.0f), nullptr);
    for (int f = 1; f <= 20; ++f) Tick(db, f);
    saved = Save(db);
    walkerLater = RunOnToGeomState(db, 21, 40, "Room01\\Walker");
  }
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    db.SetStateToLoad(saved.control, saved.data);
    ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
    ASSERT_NE(Walker(db)->GetChannel(0)->m_pHeader, nullptr);
    const SavedState again = Save(db);
    EXPECT_TRUE(again.control == saved.control);
    EXPECT_TRUE(again.data == saved.data) << "a state loaded back saves to other bytes";
    EXPECT_TRUE(RunOnToGeomState(db, 21, 40, "Room01\\Walker") == walkerLater)
        << "the walker walked apart from the one saved";
  }
}

// The demo's package with its light lists, as `vqtool scene build` writes it.
ZScenePackageFiles LitDemoFiles() {
  ZSceneDesc desc;
  std::string error;
  const std::string path = test::SourceDir() + "/demo/scenes/demo.scene";
  EXPECT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, desc, error)) << error;
  EXPECT_TRUE(tool::CompileLightLists(desc, error)) << error;
  ZScenePackageFiles files;
  EXPECT_TRUE(WriteScenePackageFiles("Demo", desc, files, error)) << error;
  return files;
}

// Records with a light list whose light-list-changed mark a drawn frame has taken off.
int DrawnLitRecords(ZEngineDataBase& db) {
  int drawn = 0;
  ZGROUP* root = db.GetRoot();
  for (ZBaseGeom* record = root->m_pBaseGeom; record; root->NextDescendant(record))
    if ((record->m_LightWord & kLightListIdMask) && !(record->m_Flags & kGeomLightListChanged)) ++drawn;
  return drawn;
}

// The demo with its light lists drawn through the game's render module on the null device, as
// the game draws it: its effect files from the demo's project folder, its views started after
// the load, the visibility walk finding the rooms through the scene's collision world. A drawn
// frame takes the light-list-changed marks off the records whose light lists it fetched, and a
// load puts them back. A state saved after drawn frames, loaded back, saves to the same bytes.
TEST_F(VqDemoSaveStateTest, ADrawnStateLoadedBackSavesTheSame) {
  struct DrawnRig {
    explicit DrawnRig(fuzz::PinnedSystem& sys) : files(ProjectAt(sys, test::SourceDir() + "/demo")), render(sys) {
      previous = InstallSceneAnimation(&animations);
      previousCollision = InstallSceneCollision(&collision);
      LinkLinkedObjects();
    }
    ~DrawnRig() {
      InstallSceneCollision(previousCollision);
      InstallSceneAnimation(previous);
    }
    static std::unique_ptr<ZSysFileWintel> ProjectAt(fuzz::PinnedSystem& sys, const std::string& folder) {
      sys.SetProjectFolder(folder.c_str());
      auto files = std::make_unique<ZSysFileWintel>();
      files->SetProjectPath(sys.GetProjectPath());
      return files;
    }
    std::unique_ptr<ZSysFileWintel> files;
    fuzz::NullDeviceRender render;
    ZSceneAnimationDataBase animations;
    ZSceneCollision collision;
    ISceneAnimation* previous = nullptr;
    ISceneCollision* previousCollision = nullptr;
  } rig(sys);
  fuzz::ScopedRuntimeComponents runtime;
  SavedState saved;
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", LitDemoFiles())) << db.LastLoadError();
    rig.render.StartViews();
    for (int f = 1; f <= 10; ++f) Tick(db, f);
    EXPECT_GT(DrawnLitRecords(db), 0) << "the frames drew no lit record";
    saved = Save(db);
    rig.render.StopViews();
  }
  sys.Pin();
  ZEngineDataBase db("Demo");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("Demo", LitDemoFiles())) << db.LastLoadError();
  EXPECT_EQ(DrawnLitRecords(db), 0) << "a load leaves every light list to fetch again";
  const SavedState again = Save(db);
  EXPECT_TRUE(again.control == saved.control);
  EXPECT_TRUE(again.data == saved.data) << "a drawn state loaded back saves to other bytes";
}

// The demo's script stops the walk after a second and a half, plays the stand once and then
// has the walker look at the shelf's box: the character follows the box from then on, its head
// turned toward it, and a game saved then restores it following the box.
TEST_F(VqDemoSaveStateTest, TheWalkerStandsThenFollowsTheShelfBoxThroughASave) {
  WalkerRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  SavedState saved;
  ZGEOMREF box = 0;
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
    box = GetRefFromGeom(db.GetRoot()->FindByPath("Room01\\Shelf\\Box"));
    ASSERT_NE(box, 0u);
    ZIKLNKOBJ* body = Walker(db);
    ASSERT_NE(body, nullptr);
    int frame = 1;
    for (; frame <= 50; ++frame) Tick(db, frame);
    EXPECT_EQ(body->GetHeadTarget().GetGeom(), 0u) << "it looks at nothing while it walks and stands";
    const float before = HeadAngleTo(*body, box);
    const float bodyBefore = BodyAngleTo(*body, box);
    for (; frame <= 120; ++frame) Tick(db, frame);
    EXPECT_EQ(body->GetHeadTarget().GetGeom(), box);
    EXPECT_TRUE(body->m_Active & ZIKLNKOBJ::kActiveFollowGeom);
    const float after = HeadAngleTo(*body, box);
    const float bodyAfter = BodyAngleTo(*body, box);
    // The head turns toward the box (as far as the look-at reaches); the body stays as it stood.
    EXPECT_LT(after, before - 30.0f);
    EXPECT_NEAR(bodyAfter, bodyBefore, 1.0f);
    EXPECT_LT(after, bodyAfter - 30.0f);
    saved = Save(db);
  }
  sys.Pin();
  ZEngineDataBase db("Demo");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
  ZIKLNKOBJ* body = Walker(db);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), box);
  EXPECT_TRUE(body->m_Active & ZIKLNKOBJ::kActiveFollowGeom);
}

// What the demo's rigid bodies need: the game's render module (the meshes their shapes are
// taken from) and the scene's collision world (the ground they land on), while it lives.
struct PhysicsRig {
  PhysicsRig() {
    g_pRenderModule = &render;
    InstallSceneCollision(&collision);
  }
  ~PhysicsRig() {
    InstallSceneCollision(nullptr);
    g_pRenderModule = nullptr;
  }
  PhysicsRig(const PhysicsRig&) = delete;
  PhysicsRig& operator=(const PhysicsRig&) = delete;
  ZRenderWintelD3DDll render;
  ZSceneCollision collision;
};

ZVec3 WorldPosition(ZEngineDataBase& db, const char* path) {
  ZVec3 p{0.0f, 0.0f, 0.0f};
  ZGEOM* geom = db.GetRoot()->FindByPath(path);
  EXPECT_NE(geom, nullptr) << path;
  if (geom) geom->GetWorldPosition(p);
  return p;
}

// The demo's walker, its walk stopped by the script, stands in its stand pose: both feet on the
// ground it walked on, the pelvis a leg's length above them, not frozen in mid-stride.
TEST_F(VqDemoSaveStateTest, TheWalkerStandsOnBothFeet) {
  WalkerRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  sys.Pin();
  ZEngineDataBase db("Demo");
  ASSERT_TRUE(db.LoadScene("Demo", test::DemoScenePackageFiles())) << db.LastLoadError();
  ZIKLNKOBJ* body = Walker(db);
  ASSERT_NE(body, nullptr);
  const ZSkeletonPrim* skeleton = body->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  const auto boneY = [&](const char* name) {
    for (int i = 0; i < skeleton->BoneCount(); ++i) {
      ZMat3 r;
      ZVec3 p;
      if (std::strcmp(skeleton->definitions[std::size_t(i)].name, name) != 0) continue;
      if (!body->GetBoneTransform(i, r, p)) break;
      body->GetBaseGeom()->LocalToWorldPoint(p);
      return p.y;
    }
    ADD_FAILURE() << "no bone " << name;
    return 0.0f;
  };
  // The script stops the walk at 1.5 s and plays the stand; it stands on from 2.5 s.
  for (int frame = 1; frame <= 120; ++frame) {
    Tick(db, frame);
    if (frame < 80 || frame % 20 != 0) continue;
    SCOPED_TRACE("frame " + std::to_string(frame));
    const float ground = WorldPosition(db, "Room01\\Walker").y;
    EXPECT_NEAR(boneY("Foot_L"), ground, 1.0f);
    EXPECT_NEAR(boneY("Foot_R"), ground, 1.0f);
    EXPECT_NEAR(boneY("Pelvis") - ground, 84.0f, 2.0f);
  }
}

// The world positions of the lantern's pieces.
std::vector<ZVec3> PiecePositions(ZEngineDataBase& db) {
  std::vector<ZVec3> out;
  ZGEOM* group = db.GetRoot()->FindByPath("LanternPieces");
  EXPECT_TRUE(group && group->IsKindOf<ZGROUP>());
  if (!group || !group->IsKindOf<ZGROUP>()) return out;
  for (ZBaseGeom* c = static_cast<ZGROUP*>(group)->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZVec3 p{0.0f, 0.0f, 0.0f};
    if (ZGEOM* piece = c->GetGeom()) piece->GetWorldPosition(p);
    out.push_back(p);
  }
  return out;
}

// The demo's tall crate knocked by a shot and its lantern broken into falling pieces, saved
// while both are on their way: loaded back, the scene saves the same bytes, and the crate and
// the pieces fall on and come to rest where the ones saved do: the crate on its side, further
// along the shot, the pieces on the ground below where the lantern hung.
TEST_F(VqDemoSaveStateTest, AKnockedCrateAndFallingPiecesLoadBackAndComeToRest) {
  PhysicsRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  const auto send = [](ZEngineDataBase& db, const char* path, const char* message, std::uint32_t data) {
    ZGEOM* geom = db.GetRoot()->FindByPath(path);
    ASSERT_NE(geom, nullptr) << path;
    geom->HandleMessage(eventvalues::MessageId(message), data, nullptr);
  };
  constexpr int kHitAt = 10, kSaveAt = 14, kRestAt = 150;
  SavedState saved;
  std::vector<std::uint8_t> crateLater, piecesLater;
  ZVec3 crateSaved{}, crateRest{};
  std::vector<ZVec3> piecesSaved, piecesRest;
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", DemoFiles(true))) << db.LastLoadError();
    for (int f = 1; f <= kHitAt; ++f) Tick(db, f);
    EXPECT_NEAR(WorldPosition(db, "Room01\\TallCrate").x, 60.0f, 0.01f) << "the crate stands until it is hit";
    EXPECT_NEAR(WorldPosition(db, "Room01\\TallCrate").y, 0.0f, 0.01f);
    // The guard's shot: along -x at the height its pistol fires at.
    ZProjectileHitInfo hit;
    hit.test.segment = ZVec3{-80.0f, 0.0f, 0.0f};
    hit.test.hitPoint = ZVec3{75.0f, 69.0f, -96.0f};
    ZMessagePayload<ZProjectileHitInfo> payload(hit);
    send(db, "Room01\\TallCrate", "ProjectileHit", payload.Handle());
    send(db, "Lantern", "Activate", 0);
    for (int f = kHitAt + 1; f <= kSaveAt; ++f) Tick(db, f);
    crateSaved = WorldPosition(db, "Room01\\TallCrate");
    piecesSaved = PiecePositions(db);
    saved = Save(db);
    for (int f = kSaveAt + 1; f <= kRestAt; ++f) Tick(db, f);
    crateRest = WorldPosition(db, "Room01\\TallCrate");
    piecesRest = PiecePositions(db);
    crateLater = GeomState(db, "Room01\\TallCrate");
    piecesLater = GeomState(db, "LanternPieces");
  }
  EXPECT_LT(crateSaved.x, 55.0f) << "the shot knocks the crate along it";
  EXPECT_LT(crateRest.x, crateSaved.x - 50.0f);
  // On its side, its base's middle half its 30 units across above the ground.
  EXPECT_NEAR(crateRest.y, 15.0f, 3.0f);
  ASSERT_EQ(piecesRest.size(), 8u);
  for (std::size_t i = 0; i < piecesRest.size(); ++i) {
    EXPECT_LT(piecesSaved[i].y, 70.0f + 10.0f) << "piece " << i << " falls";
    EXPECT_NEAR(piecesRest[i].y, 9.0f, 3.0f) << "piece " << i << " lies on the ground";
    EXPECT_NEAR(piecesRest[i].x, -230.0f, 30.0f) << i;
    EXPECT_NEAR(piecesRest[i].z, -96.0f, 30.0f) << i;
  }
  sys.Pin();
  ZEngineDataBase db("Demo");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("Demo", DemoFiles(true))) << db.LastLoadError();
  EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
  const ZVec3 crateLoaded = WorldPosition(db, "Room01\\TallCrate");
  EXPECT_NEAR(crateLoaded.x, crateSaved.x, 0.01f);
  EXPECT_NEAR(crateLoaded.y, crateSaved.y, 0.01f);
  const std::vector<ZVec3> piecesLoaded = PiecePositions(db);
  ASSERT_EQ(piecesLoaded.size(), piecesSaved.size());
  for (std::size_t i = 0; i < piecesLoaded.size(); ++i) EXPECT_NEAR(piecesLoaded[i].y, piecesSaved[i].y, 0.01f) << i;
  for (int f = kSaveAt + 1; f <= kRestAt; ++f) Tick(db, f);
  const ZVec3 rest = WorldPosition(db, "Room01\\TallCrate");
  EXPECT_NEAR(rest.x, crateRest.x, 0.01f) << "the restored crate came to rest elsewhere";
  EXPECT_NEAR(rest.y, crateRest.y, 0.01f);
  const std::vector<ZVec3> pieces = PiecePositions(db);
  ASSERT_EQ(pieces.size(), piecesRest.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_NEAR(pieces[i].x, piecesRest[i].x, 0.01f) << i;
    EXPECT_NEAR(pieces[i].y, piecesRest[i].y, 0.01f) << i;
  }
  EXPECT_TRUE(GeomState(db, "Room01\\TallCrate") == crateLater) << "the restored crate ran apart from the one saved";
  EXPECT_TRUE(GeomState(db, "LanternPieces") == piecesLater) << "the restored pieces ran apart from the ones saved";
}

// The pool slots the lantern's pieces hold (their bodies' handles, 0xFFFF for none).
std::vector<std::uint16_t> PieceSlots(ZEngineDataBase& db) {
  std::vector<std::uint16_t> out;
  ZGEOM* group = db.GetRoot()->FindByPath("LanternPieces");
  if (!group || !group->IsKindOf<ZGROUP>()) return out;
  for (ZBaseGeom* c = static_cast<ZGROUP*>(group)->GetFirstChild(); c; c = c->GetNextSibling()) {
    const auto* body = c->GetGeom() ? dynamic_cast<CRigidBody*>(c->GetGeom()->GetEventByName("QRigidBody")) : nullptr;
    out.push_back(body ? body->GetPoolHandle() : CRigidBody::kNotPooled);
  }
  return out;
}

// With a second lantern whole the shard pool stays for the level, so the first lantern's
// pieces hold slots of it while they fall. Saved then and loaded back, the pieces hold the same
// slots, the pool is as it was (so eviction and release go on the same), and the loaded scene
// saves the same bytes.
TEST_F(VqDemoSaveStateTest, FallingPiecesHoldTheirPoolSlotsThroughASave) {
  PhysicsRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  constexpr int kBreakAt = 10, kSaveAt = 14;
  const ZScenePackageFiles files = DemoFiles(true, true);
  const auto pool = [] {
    ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance();
    ZRigidBodyPool* shards = pools ? pools->FindPool("ShardPool") : nullptr;
    EXPECT_NE(shards, nullptr);
    return shards ? std::vector<std::uint32_t>{shards->GetCapacity(), shards->GetFreeCount(), shards->GetCursor()}
                  : std::vector<std::uint32_t>{};
  };
  SavedState saved;
  std::vector<std::uint16_t> slots;
  std::vector<std::uint32_t> poolSaved;
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", files)) << db.LastLoadError();
    for (int f = 1; f <= kBreakAt; ++f) Tick(db, f);
    ZGEOM* lantern = db.GetRoot()->FindByPath("Lantern");
    ASSERT_NE(lantern, nullptr);
    lantern->HandleMessage(eventvalues::MessageId("Activate"), 0, nullptr);
    for (int f = kBreakAt + 1; f <= kSaveAt; ++f) Tick(db, f);
    slots = PieceSlots(db);
    poolSaved = pool();
    saved = Save(db);
  }
  ASSERT_EQ(slots.size(), 8u);
  for (std::uint16_t slot : slots) EXPECT_NE(slot, CRigidBody::kNotPooled) << "a falling piece holds a slot";
  ASSERT_EQ(poolSaved.size(), 3u);
  EXPECT_EQ(poolSaved[0] - poolSaved[1], 8u);

  sys.Pin();
  ZEngineDataBase db("Demo");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("Demo", files)) << db.LastLoadError();
  EXPECT_EQ(PieceSlots(db), slots);
  EXPECT_EQ(pool(), poolSaved);
  EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
}

// The actors of the state target's scene, one with its values at their limits (the largest
// render variant, the smallest scene value, an animation set the level lacks): the scene loads,
// its actors run, and a game saved then loads back and saves the same bytes.
TEST_F(VqDemoSaveStateTest, ActorsWithValuesAtTheirLimitsLoadRunAndSave) {
  WalkerRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  const std::vector<ZScenePackageFiles> scenes = fuzz::StateScenes(test::SourceDir());
  ASSERT_EQ(scenes.size(), 6u);
  SavedState saved;
  sys.Pin();
  {
    ZEngineDataBase db("fuzz");
    ASSERT_TRUE(db.LoadScene("fuzz", scenes[4])) << db.LastLoadError();
    ZGEOM* stray = db.GetRoot()->FindByPath("Hall\\Stray\\Body");
    ASSERT_TRUE(stray && stray->IsKindOf<ZActor>());
    auto* actor = static_cast<ZActor*>(stray);
    EXPECT_EQ(actor->m_RenderVariant, 0xFFFFFFFFu);
    EXPECT_EQ(actor->m_SceneValue, std::int32_t(-2147483647 - 1));
    EXPECT_STREQ(actor->GetAnimationSetName(), "Sets\\NoSuchSet");
    EXPECT_TRUE(actor->IsAlive());
    for (int f = 1; f <= 30; ++f) Tick(db, f);
    saved = Save(db);
  }
  sys.Pin();
  ZEngineDataBase db("fuzz");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("fuzz", scenes[4])) << db.LastLoadError();
  EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
}

// The demo package with its prim entry damaged: the prims are refused as a whole, so the
// characters (linked objects, which need theirs) leave the scene as it starts, and the lists
// that named them hold references that no longer name a geom. A state saved then loads back
// and saves to the same bytes.
TEST_F(VqDemoSaveStateTest, APackageWhosePrimsAreRefusedLoadsBackToTheSameState) {
  fuzz::StateWorld world(sys);
  fuzz::ScopedRuntimeComponents runtime;
  ZScenePackageFiles files = test::DemoScenePackageFiles();
  files.Mutable(ZSceneDataKind::kPrm).resize(8);
  SavedState saved;
  sys.Pin();
  {
    ZEngineDataBase db("Demo");
    ASSERT_TRUE(db.LoadScene("Demo", files)) << db.LastLoadError();
    EXPECT_EQ(db.GetRoot()->FindByPath("Room01\\Walker\\Body"), nullptr) << "a character without its prim stayed";
    ZGEOM* guards = db.GetRoot()->FindByPath("Guards");
    ASSERT_TRUE(guards && guards->IsKindOf<ZLIST>());
    const auto* list = static_cast<const ZLIST*>(guards);
    ASSERT_GT(list->GetCount(), 0);
    for (int i = 0; i < list->GetCount(); ++i)
      EXPECT_EQ(GetGeomFromRef(list->GetRefAt(i)), nullptr) << "the guards' list names a geom still there";
    world.render.StartViews();
    for (int f = 1; f <= 4; ++f) Tick(db, f);
    saved = Save(db);
    world.render.StopViews();
  }
  sys.Pin();
  ZEngineDataBase db("Demo");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("Demo", files)) << db.LastLoadError();
  const SavedState again = Save(db);
  EXPECT_TRUE(again.control == saved.control);
  EXPECT_TRUE(again.data == saved.data) << "a state loaded back saves to other bytes";
}

// The short names of the routines the characters' list carries, in list order.
std::vector<std::string> TrackListRoutines() {
  std::vector<std::string> names;
  ZLIST* list = ZLIST::s_pTrackLinkObjects;
  if (!list || !list->GetEventList()) return names;
  ZGeomEventList& events = list->GetEventList()->m_List;
  ZGeomEventListIterator it;
  for (events.Begin(it); ZEVENTREF ref = events.GetEvent(it); events.Next(it))
    if (ZEventBase* event = GetEventFromRef(ref); event && event->GetClassName()) names.push_back(event->GetClassName());
  return names;
}

// A damaged saved game of the item-actions scene in which the characters' list lists none of
// its routines (the events are in the save, listed by no geom, and the load deletes them)
// loads with the list carrying them again, the level's action controller among them; the game
// saved then loads back to the same bytes.
TEST_F(VqDemoSaveStateTest, ASavedGameWhoseListLostItsRoutinesLoadsWithThem) {
  WalkerRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  const std::vector<ZScenePackageFiles> scenes = fuzz::StateScenes(test::SourceDir());
  ASSERT_EQ(scenes.size(), 6u);
  const ZScenePackageFiles& itemActions = scenes[3];
  std::vector<std::string> carried;
  SavedState damaged;
  sys.Pin();
  {
    ZEngineDataBase db("fuzz");
    ASSERT_TRUE(db.LoadScene("fuzz", itemActions)) << db.LastLoadError();
    for (int f = 1; f <= 5; ++f) Tick(db, f);
    carried = TrackListRoutines();
    ASSERT_NE(std::find(carried.begin(), carried.end(), "ActionController"), carried.end());
    ZLIST* list = ZLIST::s_pTrackLinkObjects;
    for (const std::string& routine : carried) list->DetachEvent(list->GetEventByName(routine.c_str()));
    ASSERT_TRUE(TrackListRoutines().empty());
    damaged = Save(db);
  }
  SavedState saved;
  sys.Pin();
  {
    ZEngineDataBase db("fuzz");
    db.SetStateToLoad(damaged.control, damaged.data);
    ASSERT_TRUE(db.LoadScene("fuzz", itemActions)) << db.LastLoadError();
    EXPECT_EQ(TrackListRoutines(), carried);
    const ZActionController* controller = GetActionController(false);
    ASSERT_NE(controller, nullptr) << "the level runs without its action controller";
    EXPECT_EQ(controller->GetOwnerGeom(), ZLIST::s_pTrackLinkObjects);
    saved = Save(db);
  }
  sys.Pin();
  ZEngineDataBase db("fuzz");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("fuzz", itemActions)) << db.LastLoadError();
  EXPECT_EQ(TrackListRoutines(), carried);
  EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
}


// A damaged saved game of the item-actions scene whose characters' list lost its routines and
// the camera its event: the list's action controller is made again under another handle than
// the scene's own as it loads. That game saved and loaded back keeps the list's controller as
// the level's (no second controller is made for the objects that register first) and saves
// the same bytes.
TEST_F(VqDemoSaveStateTest, AControllerMadeAgainUnderAnotherHandleStaysTheLevelsThroughASave) {
  WalkerRig rig;
  fuzz::ScopedRuntimeComponents runtime;
  const std::vector<ZScenePackageFiles> scenes = fuzz::StateScenes(test::SourceDir());
  ASSERT_EQ(scenes.size(), 6u);
  const ZScenePackageFiles& itemActions = scenes[3];
  // The level's controller: on the characters' list, and no "ActionController" geom made.
  auto expectListController = [](ZEngineDataBase& db) {
    const ZActionController* controller = GetActionController(false);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetOwnerGeom(), ZLIST::s_pTrackLinkObjects);
    EXPECT_EQ(db.GetRoot()->FindByPath("ActionController"), nullptr) << "a second controller was made";
  };
  ZEVENTREF sceneController = 0;
  SavedState damaged;
  sys.Pin();
  {
    ZEngineDataBase db("fuzz");
    ASSERT_TRUE(db.LoadScene("fuzz", itemActions)) << db.LastLoadError();
    for (int f = 1; f <= 5; ++f) Tick(db, f);
    sceneController = GetActionController(false)->GetRef();
    ZLIST* list = ZLIST::s_pTrackLinkObjects;
    for (const std::string& routine : TrackListRoutines()) list->DetachEvent(list->GetEventByName(routine.c_str()));
    ZGEOM* camera = db.GetRoot()->FindByPath("DefaultCam");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetEventByName("PreviewCamera"), nullptr);
    camera->DetachEvent(camera->GetEventByName("PreviewCamera"));
    damaged = Save(db);
  }
  SavedState saved;
  sys.Pin();
  {
    ZEngineDataBase db("fuzz");
    db.SetStateToLoad(damaged.control, damaged.data);
    ASSERT_TRUE(db.LoadScene("fuzz", itemActions)) << db.LastLoadError();
    expectListController(db);
    ASSERT_NE(GetActionController(false)->GetRef(), sceneController) << "the controller kept the scene's handle";
    for (int f = 6; f <= 8; ++f) Tick(db, f);
    saved = Save(db);
  }
  sys.Pin();
  ZEngineDataBase db("fuzz");
  db.SetStateToLoad(saved.control, saved.data);
  ASSERT_TRUE(db.LoadScene("fuzz", itemActions)) << db.LastLoadError();
  expectListController(db);
  EXPECT_TRUE(Save(db) == saved) << "a state loaded back saves to other bytes";
}

}  // namespace
}  // namespace vq
