// The scene database over small packages written in memory: the tree and the values a load
// builds, load failures that leave no scene, the world tick with a TimeOutDelete, the scene
// state saved and loaded into a fresh database, path rules, progress and scene requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/enginedata/controllers/CTimeOutDelete.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

constexpr std::int32_t kGroupClassId = 0x100001;
constexpr std::int32_t kObjectClassId = 0x200002;
constexpr std::int32_t kCamera = 0x400003;
constexpr std::int32_t kOmniClassId = 0x800024;

using test::FloatProp;
using test::Geom;

// A geom class that takes its scene values and notes each as "key=value".
class PropertyGeom : public ZGEOM, public IScenePropertyTarget {
  VQ_GEOM_CLASS(PropertyGeom)
 public:
  void UpdateBounds() override {}
  void PreLoad(ISerializerStream*) override { noted.push_back("PreLoad"); }
  bool PostLoad(ISerializerStream*) override {
    noted.push_back("PostLoad");
    return true;
  }
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override {
    std::string v;
    switch (value.kind) {
      case ZPackedItem::kInt:
        v = std::to_string(value.integer);
        break;
      case ZPackedItem::kFloat:
        v = std::to_string(value.real);
        break;
      case ZPackedItem::kString:
        v = value.text;
        break;
      case ZPackedItem::kBlob:
        for (unsigned char c : value.text) v += std::to_string(c) + ".";
        break;
      default:
        v = "?";
        break;
    }
    noted.push_back(Key(stream, value.key) + "=" + v);
    return true;
  }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override {
    std::string v;
    for (const ZPackedItem& e : elements)
      v += (e.kind == ZPackedItem::kInt ? std::to_string(e.integer) : std::to_string(e.real)) + ",";
    noted.push_back(Key(stream, key) + "=[" + v + "]");
    return true;
  }
  std::vector<std::string> noted;

 private:
  static std::string Key(ISerializerStream& stream, std::int32_t key) {
    for (const char* name : {"m_iCount", "m_fScale", "m_sLabel", "m_Block", "m_aiIds", "m_afWeights"})
      if (stream.GetKeyId(name) == key) return name;
    return "?";
  }
};
constexpr std::int32_t kPropertyGeom = 0x7E200020;
ZGeomClassEntry s_PropertyGeom(kPropertyGeom,
                               ZGeomClassInfo("TestPropertyGeom", sizeof(PropertyGeom), "ZGEOM",
                                              kPropertyGeom),
                               &CreateGeomOfClass<PropertyGeom>);
ZGeomClassEntry& PropertyGeom::StaticClassEntry() { return s_PropertyGeom; }

// Room01 { Crate (TimeOutDelete after 1.5 s, and a controller nobody knows), Lamp,
// Shelf { Box } }, Camera01; values naming geoms by path.
ZSceneDesc TestScene() {
  ZSceneDesc s;
  ZSceneGeomDesc crate = Geom("Crate", kObjectClassId);
  ZSceneProperty pos;
  pos.name = "Position";
  pos.type = ZSceneProperty::kVec3;
  pos.vec[0] = 10;
  pos.vec[1] = 0;
  pos.vec[2] = 5;
  crate.properties.push_back(pos);
  ZSceneControllerDesc unknown;
  unknown.className = "NoSuchController";
  unknown.properties.push_back(FloatProp("m_fDelay", 9.0f));
  ZSceneControllerDesc timeout;
  timeout.className = "TimeOutDelete";
  timeout.properties.push_back(FloatProp("m_fDelay", 1.5f));
  crate.controllers = {unknown, timeout};
  s.geoms = {
      Geom("Room01", kGroupClassId, {crate, Geom("Lamp", kOmniClassId), Geom("Shelf", kGroupClassId, {Geom("Box", kObjectClassId)})}),
      Geom("Camera01", kCamera)};
  ZSceneDefine target;
  target.name = "Target";
  target.type = kDefineGeomPath;
  target.text = "Room01/Crate";
  ZSceneDefine patrol;
  patrol.name = "Patrol";
  patrol.type = kDefineGeomPaths;
  patrol.paths = {"Room01/Shelf/Box", "", "Room01/Nope"};
  ZSceneDefine gravity;
  gravity.name = "Gravity";
  gravity.type = kDefineFloats;
  gravity.floats = {0.f, -9.81f, 0.f};
  s.defines = {target, patrol, gravity};
  return s;
}

// "NAME CLASS" and the indentation of every line of a tree description.
std::vector<std::string> Outline(const std::string& tree) {
  std::vector<std::string> out;
  std::istringstream in(tree);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t space = line.find(' ', line.find_first_not_of(' '));
    space = line.find(' ', space + 1);
    out.push_back(line.substr(0, space));
  }
  return out;
}

// A renderer that hands the load calls to another one, so a test can change one step (a
// renderer that cannot be prepared, a counted draw pass) and keep the recorded rest.
class ForwardingRender : public ISceneRender {
 public:
  explicit ForwardingRender(ISceneRender& inner) : m_inner(inner) {}
  void SetSceneName(const char* name) override { m_inner.SetSceneName(name); }
  bool LoadTextures(const std::uint8_t* d, std::size_t n, std::string& e) override { return m_inner.LoadTextures(d, n, e); }
  bool LoadMaterials(const std::uint8_t* d, std::size_t n, std::size_t c, std::string& e,
                     const std::function<void(float)>& p) override {
    return m_inner.LoadMaterials(d, n, c, e, p);
  }
  void BeginPrimitives() override { m_inner.BeginPrimitives(); }
  std::size_t PreparePrimitives(const std::uint8_t* d, std::size_t n) override { return m_inner.PreparePrimitives(d, n); }
  void FinishPrimitives(std::size_t c) override { m_inner.FinishPrimitives(c); }
  void ResetGeometryMemory() override { m_inner.ResetGeometryMemory(); }
  void RemoveEntryOfGeom(ZBaseGeom* record) override { m_inner.RemoveEntryOfGeom(record); }
  void PurgeResource(std::uint32_t h) override { m_inner.PurgeResource(h); }
  void CreateFlatAreas(int n) override { m_inner.CreateFlatAreas(n); }
  void ReleaseScene() override { m_inner.ReleaseScene(); }

 protected:
  ISceneRender& m_inner;
};

class EngineDataBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    db = NewDataBase();
  }
  void TearDown() override {
    db.reset();
    sys.reset();
  }
  std::unique_ptr<ZEngineDataBase> NewDataBase() {
    ZSceneSubsystems parts = recorder.All(true);
    return std::make_unique<ZEngineDataBase>("t", &parts);
  }
  static ZScenePackageFiles Files(const ZSceneDesc& scene = TestScene()) { return test::Files(scene); }
  // Frames of 1/30 s of game time.
  void TickTo(int frame) {
    while (m_frame < frame) test::TickFrame(*sys, *db, ++m_frame);
  }
  ZGEOM* Find(const char* path) { return db->GetRoot() ? db->GetRoot()->FindByPath(path) : nullptr; }
  void ExpectNoScene(const std::string& label) {
    EXPECT_FALSE(db->IsSceneLoaded()) << label;
    EXPECT_EQ(db->GetRoot(), nullptr) << label;
    EXPECT_EQ(FindGeomBuffer(), nullptr) << label;
    EXPECT_EQ(FindSceneServices(), nullptr) << label;
  }

  ZRecordingSubsystems recorder;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<ZEngineDataBase> db;
  int m_frame = 0;
};

TEST_F(EngineDataBaseTest, LoadBuildsTheTreeValuesAndControllersAndFeedsEveryKind) {
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  EXPECT_EQ(Outline(db->DescribeTree()),
            (std::vector<std::string>{"ROOT ZROOM", "  Room01 ZGROUP", "    Crate ZSTDOBJ",
                                      "    Lamp ZOMNILIGHT", "    Shelf ZGROUP", "      Box ZSTDOBJ",
                                      "  Camera01 ZCAMERA", "  DefaultCam ZCAMERA"}));
  ZGEOM* crate = Find("Room01\\Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->m_pBaseGeom->m_vPosition.x, 10.0f);
  EXPECT_EQ(crate->m_pBaseGeom->m_vPosition.z, 5.0f);
  // The unknown controller is skipped with its data; the known one gets its own.
  ASSERT_EQ(crate->m_pEventList->m_List.Count(), 1);
  auto* timeout = dynamic_cast<CTimeOutDelete*>(GetEventFromRef(crate->m_pEventList->m_List.GetAt(0)));
  ASSERT_NE(timeout, nullptr);
  EXPECT_EQ(timeout->m_fDelay, 1.5f);

  const std::optional<ZLevelValue> target = db->FindLevelValue("target");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->refs, std::vector<ZGEOMREF>{GetRefFromGeom(crate)});
  const std::optional<ZLevelValue> patrol = db->FindLevelValue("Patrol");
  ASSERT_TRUE(patrol);
  EXPECT_EQ(patrol->refs, (std::vector<ZGEOMREF>{GetRefFromGeom(Find("Room01\\Shelf\\Box")), 0, 0}));
  EXPECT_EQ(db->FindLevelValue("Gravity")->floats, (std::vector<float>{0.f, -9.81f, 0.f}));

  const std::vector<std::string>& calls = recorder.Calls();
  for (const char* expected : {"render textures", "render begin primitives", "render primitives",
                               "render scene name \"t\"", "sound scene ready"}) {
    bool seen = false;
    for (const std::string& c : calls) seen = seen || c.rfind(expected, 0) == 0;
    EXPECT_TRUE(seen) << expected;
  }
  const std::vector<float>& shown = db->ShownProgress();
  ASSERT_FALSE(shown.empty());
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1] + 0.002f) << i;
  EXPECT_FLOAT_EQ(shown.back(), 0.4f);
}

// A package with a mandatory kind missing or damaged does not load, and leaves no scene; the
// next good package loads.
TEST_F(EngineDataBaseTest, GeomsReadThemselvesAndAClassThatTakesValuesGetsEveryValueArrayAndBlob) {
  ZSceneGeomDesc g = Geom("Taker", kPropertyGeom);
  auto prop = [](const char* name, ZSceneProperty::Type type) {
    ZSceneProperty p;
    p.name = name;
    p.type = type;
    return p;
  };
  ZSceneProperty position = prop("Position", ZSceneProperty::kVec3);
  position.vec[0] = 7;
  ZSceneProperty count = prop("m_iCount", ZSceneProperty::kInt);
  count.integer = -3;
  ZSceneProperty label = prop("m_sLabel", ZSceneProperty::kString);
  label.text = "tag";
  ZSceneProperty block = prop("m_Block", ZSceneProperty::kBlob);
  block.text = std::string("\x01\x00\xff", 3);
  ZSceneProperty ids = prop("m_aiIds", ZSceneProperty::kInts);
  ids.ints = {4, 5};
  ZSceneProperty weights = prop("m_afWeights", ZSceneProperty::kFloats);
  weights.floats = {0.5f};
  g.properties = {position, count, label, block, ids, weights, FloatProp("m_fScale", 2.0f)};
  ZSceneDesc scene;
  scene.geoms = {Geom("Plain", kObjectClassId), g};
  scene.geoms[0].properties = {count, block, ids};  // a class that takes nothing skips them all
  ZScenePackageFiles files = Files(scene);
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  auto* taker = static_cast<PropertyGeom*>(Find("Taker"));
  ASSERT_NE(taker, nullptr);
  ASSERT_TRUE(taker->IsKindOf(&s_PropertyGeom));
  EXPECT_EQ(taker->noted, (std::vector<std::string>{
                              "PreLoad", "m_iCount=-3", "m_sLabel=tag", "m_Block=1.0.255.", "m_aiIds=[4,5,]",
                              "m_afWeights=[0.500000,]", "m_fScale=2.000000", "PostLoad"}));
  ZVec3 at;
  taker->GetWorldPosition(at);
  EXPECT_EQ(at.x, 7.0f);  // the load sets the position itself
  ASSERT_NE(Find("Plain"), nullptr);
}

TEST_F(EngineDataBaseTest, GeomsReadTheLevelsNamedIntegersThroughTheSceneServices) {
  ZSceneDesc scene = TestScene();
  ZSceneDefine colour;
  colour.name = "CameraBackgroundColor";
  colour.type = kDefineInts;
  colour.ints = {0x102030};
  scene.defines.push_back(colour);
  ZSceneDefine huge;
  huge.name = "Huge";
  huge.type = kDefineFloats;
  huge.floats = {1e30f};
  scene.defines.push_back(huge);
  ZSceneDefine low = huge;
  low.name = "Low";
  low.floats = {-1e30f};
  scene.defines.push_back(low);
  ZSceneDefine nan = huge;
  nan.name = "NotANumber";
  nan.floats = {std::nanf("")};
  scene.defines.push_back(nan);
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  ASSERT_NE(FindSceneServices(), nullptr);
  std::int32_t v = 0;
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("cameraBackgroundColor", v));
  EXPECT_EQ(v, 0x102030);
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("Gravity", v));  // a float value, truncated
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("Huge", v));  // beyond the range: saturated
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("Low", v));
  EXPECT_EQ(v, INT32_MIN);
  v = 7;
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("NotANumber", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(FindSceneServices()->FindLevelInt("NoSuchValue", v));
  // A geom path reads as the geom's reference, a list of them as its first.
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("Target", v));
  EXPECT_EQ(ZGEOMREF(v), GetRefFromGeom(Find("Room01\\Crate")));
  EXPECT_TRUE(FindSceneServices()->FindLevelInt("Patrol", v));
  EXPECT_EQ(ZGEOMREF(v), GetRefFromGeom(Find("Room01\\Shelf\\Box")));
}

TEST_F(EngineDataBaseTest, MissingOrDamagedKindsFailTheLoadAndLeaveNoScene) {
  struct Case {
    const char* label;
    ZSceneDataKind kind;
    const char* ext;
    bool remove;  // else cut to half
  };
  const Case cases[] = {
      {"no sup", ZSceneDataKind::kSup, "sup", true},   {"no tex", ZSceneDataKind::kTex, "tex", true},
      {"no buf", ZSceneDataKind::kBuf, "buf", true},   {"no prm", ZSceneDataKind::kPrm, "prm", true},
      {"no gms", ZSceneDataKind::kGms, "gms", true},   {"no prp", ZSceneDataKind::kPrp, "prp", true},
      {"cut gms", ZSceneDataKind::kGms, "gms", false}, {"cut prp", ZSceneDataKind::kPrp, "prp", false},
      {"cut buf", ZSceneDataKind::kBuf, "buf", false},
  };
  for (const Case& c : cases) {
    ZScenePackageFiles files = Files();
    if (c.remove) {
      files.Remove(c.kind);
    } else {
      files.Mutable(c.kind).resize(files.Get(c.kind).size() / 2);
    }
    EXPECT_FALSE(db->LoadScene("t", std::move(files))) << c.label;
    EXPECT_NE(db->LastLoadError().find(std::string("scene \"t\", kind ") + c.ext), std::string::npos)
        << c.label << ": " << db->LastLoadError();
    ExpectNoScene(c.label);
  }
  EXPECT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  EXPECT_NE(Find("Room01\\Shelf\\Box"), nullptr);
}

// More controllers than the scene has event handles: the load fails and leaves no scene
// rather than going on without the controllers that found no room.
TEST_F(EngineDataBaseTest, ControllersBeyondTheEventHandlesFailTheLoad) {
  ZSceneDesc scene = TestScene();
  ZSceneGeomDesc& lamp = scene.geoms[0].children[1];
  ZSceneControllerDesc timeout;
  timeout.className = "TimeOutDelete";
  lamp.controllers.assign(kEventSlots + 8, timeout);
  test::ScopedLogCapture log;
  EXPECT_FALSE(db->LoadScene("t", Files(scene)));
  EXPECT_NE(db->LastLoadError().find("the controller \"TimeOutDelete\" could not be made"), std::string::npos)
      << db->LastLoadError();
  EXPECT_TRUE(log.Contains("all 8192 event handles are in use"));
  ExpectNoScene("too many controllers");
  lamp.controllers.resize(8);
  EXPECT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
}

TEST_F(EngineDataBaseTest, TimeOutDeleteRemovesItsGeomAfterItsDelayOfGameTime) {
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  TickTo(44);
  EXPECT_NE(Find("Room01\\Crate"), nullptr);
  TickTo(46);
  EXPECT_EQ(Find("Room01\\Crate"), nullptr);
  EXPECT_NE(Find("Room01\\Lamp"), nullptr);
}

// The delay is scene data: one below zero or not a number acts at the first frame, and one
// whose deadline lies past the range of game ticks never acts (the frames' game time has moved
// on first, so that the sum itself would overflow).
TEST_F(EngineDataBaseTest, TimeOutDeleteTakesAnyDelayTheSceneGives) {
  struct Case {
    float delay;
    bool gone;
  } cases[] = {{-5.0f, true}, {std::nanf(""), true}, {1e30f, false}, {2.0971e6f, false}, {0.0f, true}};
  for (const Case& c : cases) {
    ZSceneDesc scene = TestScene();
    scene.geoms[0].children[0].controllers[1].properties[0].vec[0] = c.delay;
    db.reset();
    db = NewDataBase();
    sys->Timer().m_lGameTicks = 1 << 20;
    ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
    sys->Timer().m_lGameTicks += 1;
    db->Tick(1);
    sys->Timer().m_lGameTicks += 1 << 20;
    db->Tick(1);
    EXPECT_EQ(Find("Room01\\Crate") == nullptr, c.gone) << c.delay;
    sys->Timer().m_lGameTicks = 0;
  }
}

// Positions are scene data: a lamp far out (it widens the root's index bounds) and a moving
// crate past the float range or not a number load and tick; the index keeps them outside its grid.
TEST_F(EngineDataBaseTest, FarFlungGeomsLoadIntoTheIndex) {
  for (float far : {-4e37f, 3e38f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    ZSceneDesc scene = TestScene();
    ZSceneGeomDesc& crate = scene.geoms[0].children[0];
    crate.flags |= kGeomDynamic;
    crate.properties[0].vec[2] = far;
    ZSceneProperty lampPosition = crate.properties[0];
    scene.geoms[0].children[1].properties.push_back(lampPosition);
    db.reset();
    db = NewDataBase();
    ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
    TickTo(m_frame + 2);
    EXPECT_NE(Find("Room01\\Lamp"), nullptr) << far;
  }
}

// The state saved before and after the crate goes loads into a fresh database as the same
// scene: the same geoms, references, positions, events and values; a pending TimeOutDelete
// keeps its deadline.
TEST_F(EngineDataBaseTest, SavedStateLoadsIntoAFreshDatabaseAsTheSameScene) {
  for (int frames : {30, 70}) {
    db = NewDataBase();
    m_frame = 0;
    ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
    TickTo(frames - 1);
    Find("Room01\\Shelf\\Box")->SetPosition(ZVec3{7, 8, 9});  // the state, not the package
    TickTo(frames);                                           // the geom control re-places the box
    const std::string before = db->DescribeTree();
    ASSERT_NE(before.find("pos=7,8,9"), std::string::npos);
    std::vector<std::uint8_t> control, data;
    ASSERT_TRUE(db->SaveSceneState(control, data));
    db.reset();
    db = NewDataBase();
    db->SetStateToLoad(control, data);
    ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
    EXPECT_EQ(db->DescribeTree(), before) << frames;
    EXPECT_EQ(db->FindLevelValue("Target")->refs.size(), 1u);
    EXPECT_EQ(sys->GameTicks(), frames * 1024 / 30) << "the clocks come back";
    if (frames == 30) {
      TickTo(44);
      EXPECT_NE(Find("Room01\\Crate"), nullptr);
      TickTo(46);
      EXPECT_EQ(Find("Room01\\Crate"), nullptr) << "the restored controller keeps its deadline";
    }
  }
}

// A record's transform-changed mark is part of its saved flag word. Loading sets it on the
// records it places, and re-placing a loaded child marks a group whose bounds it widens (here a
// group whose bounds are empty); the loaded records still carry every mark as saved.
TEST_F(EngineDataBaseTest, ALoadedStateKeepsTheTransformMarksItWasSavedWith) {
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  TickTo(5);
  ZBaseGeom* shelf = Find("Room01\\Shelf")->GetBaseGeom();
  shelf->m_vCenter = shelf->m_vSize = ZVec3{0, 0, 0};
  shelf->m_fRadius = 0.0f;
  ZGROUP* root = db->GetRoot();
  for (ZBaseGeom* record = root->m_pBaseGeom; record; root->NextDescendant(record))
    record->m_Flags &= ~kGeomTransformDirty;
  Find("Room01\\Crate")->GetBaseGeom()->m_Flags |= kGeomTransformDirty;
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  db.reset();
  db = NewDataBase();
  db->SetStateToLoad(control, data);
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  EXPECT_EQ(Find("Room01\\Shelf")->GetBaseGeom()->m_Flags & kGeomTransformDirty, 0u);
  EXPECT_NE(Find("Room01\\Crate")->GetBaseGeom()->m_Flags & kGeomTransformDirty, 0u);
  EXPECT_GT(Find("Room01\\Shelf")->GetBaseGeom()->m_fRadius, 0.0f) << "the load widened the shelf";
}

TEST_F(EngineDataBaseTest, DamagedSavedStateFailsTheLoadCleanly) {
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  db.reset();
  for (int which = 0; which < 2; ++which) {
    std::vector<std::uint8_t> c = control, d = data;
    std::vector<std::uint8_t>& hit = which == 0 ? c : d;
    hit.resize(hit.size() / 2);
    db = NewDataBase();
    db->SetStateToLoad(c, d);
    EXPECT_FALSE(db->LoadScene("t", Files())) << which;
    ExpectNoScene(which == 0 ? "cut control stream" : "cut data stream");
  }
}

TEST(EngineDataBasePaths, RequestedNamesBecomeScenePaths) {
  struct Case {
    const char* name;
    const char* folder;
    const char* current;
    const char* path;
    const char* project = "";
  };
  const Case cases[] = {
      {"levels\\m01", "SCENES", "SCENES\\menu.zip", "SCENES\\levels\\m01.zip"},
      {"levels\\m01", "SCENES", "SCENES\\menu.gms", "SCENES\\levels\\m01.gms"},
      {"scenes\\m01.gms", "SCENES", "", "scenes\\m01.gms"},  // already in the folder
      {"m01.gms", "P:", "", "P:m01.gms"},
      {"C:\\x\\m01.gms", "SCENES", "", "C:\\x\\m01.gms"},
      {"m01.gms", "", "", "m01.gms"},
      {"D:\\x\\m01.zip", "SCENES", "", "D:\\x\\m01.zip"},
      {"demo.zip", "SCENES", "", "SCENES\\demo.zip"},
      {"SCENES\\demo.zip", "SCENES", "", "SCENES\\demo.zip"},  // a path made here before: a reload
      {"scenes/levels/m01.zip", "SCENES", "", "scenes/levels/m01.zip"},
      {"SCENESX\\demo.zip", "SCENES", "", "SCENES\\SCENESX\\demo.zip"},
      // Names already in the scenes folder below the project path: the folder is not joined
      // again, only the project path goes in front.
      {"SCENES\\Mine", "/p/SCENES", "x.zip", "/p/SCENES\\Mine.zip", "/p/"},
      {"scenes\\Mine.gms", "/p/SCENES", "", "/p/scenes\\Mine.gms", "/p/"},
      {"SCENESX\\Mine", "/p/SCENES", "x.zip", "/p/SCENES\\SCENESX\\Mine.zip", "/p/"},
      {"Mine", "/p/SCENES", "x.zip", "/p/SCENES\\Mine.zip", "/p/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZEngineDataBase::MakeScenePath(c.name, c.folder, c.current, c.project), c.path) << c.name;
}

TEST_F(EngineDataBaseTest, ProgressShowsOnlyGrowthAboveTwoThousandthsAndNeverForStageSix) {
  EXPECT_EQ(db->ReportLoadProgress(6, "", 1.0f), 0.0f);
  EXPECT_TRUE(db->ShownProgress().empty());
  EXPECT_FLOAT_EQ(db->ReportLoadProgress(2, "", 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(db->ReportLoadProgress(2, "", 0.51f), 0.25f) << "0.001 more is not shown";
  EXPECT_FLOAT_EQ(db->ReportLoadProgress(5, "", 0.5f), 0.65f);
  EXPECT_EQ(db->ShownProgress(), (std::vector<float>{0.25f, 0.65f}));
}

// Requests are carried out by OpenScene: the last name of a frame wins; a change without a
// name closes a loaded scene and quits, and does nothing without one.
// A reload first has a renderer prepared and every sound stopped, then opens the scene again
// at once; a renderer that cannot be prepared (it throws) does not stop the reload.
TEST_F(EngineDataBaseTest, AReloadPreparesARendererStopsTheSoundsAndOpensTheSceneAgain) {
  class ThrowingRender final : public ForwardingRender {
   public:
    using ForwardingRender::ForwardingRender;
    void CreateRenderer() override {
      m_inner.CreateRenderer();
      throw std::runtime_error("no device");
    }
  };
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(Files(), "good", error)) << error;
  for (bool throwing : {false, true}) {
    ThrowingRender render(recorder);
    ZSceneSubsystems parts = recorder.All(true);
    if (throwing) parts.render = &render;
    db = std::make_unique<ZEngineDataBase>("t", &parts);
    db->SetNextScene("good.zip");
    db->OpenScene();
    ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
    recorder.ClearCalls();
    test::ScopedLogCapture log;
    db->ReloadScene();
    EXPECT_TRUE(db->IsSceneLoaded()) << throwing << ": " << db->LastLoadError();
    const auto& calls = recorder.Calls();
    const auto at = [&](const char* line) { return std::find(calls.begin(), calls.end(), line) - calls.begin(); };
    ASSERT_LT(at("render create renderer"), std::ptrdiff_t(calls.size())) << throwing;
    EXPECT_LT(at("render create renderer"), at("sound stop all")) << throwing;
    EXPECT_LT(at("sound stop all"), at("sound stop scene")) << throwing << ": the sounds stop before the scene goes";
    EXPECT_LT(at("sound stop scene"), at("render textures 0")) << throwing;
    EXPECT_EQ(log.Contains("the renderer could not be prepared"), throwing);
    db.reset();  // before the renderer it was given goes
  }
}

// Texture data the renderer refuses fails the load, named by the scene and the kind.
TEST_F(EngineDataBaseTest, RefusedTextureDataFailsTheLoad) {
  class RefusingRender final : public ForwardingRender {
   public:
    using ForwardingRender::ForwardingRender;
    bool LoadTextures(const std::uint8_t*, std::size_t, std::string& error) override {
      error = "texture-table slot 3: damaged";
      return false;
    }
  };
  RefusingRender render(recorder);
  ZSceneSubsystems parts = recorder.All(true);
  parts.render = &render;
  db = std::make_unique<ZEngineDataBase>("t", &parts);
  EXPECT_FALSE(db->LoadScene("t", Files()));
  EXPECT_NE(db->LastLoadError().find("scene \"t\", kind tex: texture-table slot 3: damaged"), std::string::npos)
      << db->LastLoadError();
  ExpectNoScene("refused textures");
  db.reset();
}

// Every drawn frame reaches the renderer's draw pass once, after the world update; the frames
// that draw nothing (the first two after a load, a tick without drawing) do not.
TEST_F(EngineDataBaseTest, DrawnFramesReachTheRenderersDrawPass) {
  class CountingRender final : public ForwardingRender {
   public:
    using ForwardingRender::ForwardingRender;
    void DrawFrame() override { ++frames; }
    int frames = 0;
  };
  CountingRender render(recorder);
  ZSceneSubsystems parts = recorder.All(true);
  parts.render = &render;
  db = std::make_unique<ZEngineDataBase>("t", &parts);
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  int ticks = 0;
  while (db->GetCountdown() > 0 && ticks < 10) {
    db->Tick(1);
    ++ticks;
  }
  ASSERT_GT(ticks, 0);
  EXPECT_EQ(render.frames, 0) << "the frames after a load draw nothing";
  db->Tick(1);
  EXPECT_EQ(render.frames, 1);
  db->Tick(0);
  EXPECT_EQ(render.frames, 1);
  db->Tick(1);
  EXPECT_EQ(render.frames, 2);
  db.reset();  // before the renderer it was given goes
}

// A tool's appendix adds its lines under each geom's line, knowing the geom and its depth.
TEST_F(EngineDataBaseTest, TreeAppendixGoesUnderEachGeom) {
  ASSERT_TRUE(db->LoadScene("t", Files())) << db->LastLoadError();
  const std::string tree = db->DescribeTree([](const ZGEOM& geom, int depth, std::string& out) {
    if (!geom.IsKindOf<ZGROUP>()) return;
    out.append(std::size_t(depth + 1) * 2, ' ');
    out += "group of depth " + std::to_string(depth) + "\n";
  });
  // Without the appendix's lines the tree is the plain one.
  std::string plain;
  for (std::size_t at = 0; at < tree.size();) {
    const std::size_t end = tree.find('\n', at) + 1;
    const std::string line = tree.substr(at, end - at);
    if (line.find("group of depth") != line.find_first_not_of(' ')) plain += line;
    at = end;
  }
  EXPECT_EQ(plain, db->DescribeTree());
  const std::size_t room = tree.find("  Room01 ZGROUP");
  const std::size_t shelf = tree.find("    Shelf ZGROUP");
  ASSERT_NE(room, std::string::npos);
  ASSERT_NE(shelf, std::string::npos);
  EXPECT_EQ(tree.find("    group of depth 1\n", room), tree.find('\n', room) + 1);
  EXPECT_EQ(tree.find("      group of depth 2\n", shelf), tree.find('\n', shelf) + 1);
  EXPECT_EQ(tree.find("group of depth 0"), tree.find('\n') + 3) << "the root is a group too";
}

// Through the file services (the game's way) a package's files are read by the names its
// scene path gives them, the project path cut off: SCENES/good.gms and so on. A package whose
// entries lack the scenes folder holds none of those names and does not load.
TEST_F(EngineDataBaseTest, ThroughTheFileServicesAPackageIsReadByItsScenePathsNames) {
  ZSysFileWintel fileServices;
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(Files(), "good", error)) << error;
  ASSERT_TRUE(WriteScenePackageZip(Files(), "bare", "SCENES/bare.zip", error)) << error;
  db->SetNextScene("good.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_EQ(db->GetScenePath(), "SCENES\\good.zip");
  db->PrepareSceneChange();
  db->SetNextScene("bare.zip");
  db->OpenScene();
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_EQ(db->LastLoadError(), "scene \"bare\", kind sup: \"SCENES\\bare.sup\" is not in the package");
}

// Replacing a scene starts every pool's high-water mark again, so the marks speak of the
// scene that comes next.
TEST_F(EngineDataBaseTest, ReplacingASceneResetsThePoolsHighWaterMarks) {
  ZPoolAllocator* pool = &ZScheduledEvent::s_PoolAllocator;
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(Files(), "good", error)) << error;
  db->SetNextScene("good.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  void* block = pool->Alloc(4000);
  ASSERT_NE(block, nullptr);
  pool->Free(block);
  ASSERT_GE(pool->GetHighWaterMark(), 4000);
  db->SetNextScene("good.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_LT(pool->GetHighWaterMark(), 4000);
  EXPECT_GE(pool->GetHighWaterMark(), pool->GetBytesInUse());
}

TEST_F(EngineDataBaseTest, SceneRequestsOpenReplaceAndClose) {
  // Names are found in the scenes folder ("SCENES" below the working folder).
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(Files(), "good", error)) << error;
  db->PrepareSceneChange();
  db->OpenScene();
  ExpectNoScene("a nameless change with no scene");
  EXPECT_FALSE(sys->m_bQuitRequested);

  sys->m_iTextureResolution2 = 2;  // the configured resolution
  db->SetNextScene("missing.zip");
  db->SetNextScene("good.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_EQ(db->GetScenePath(), "SCENES\\good.zip");
  EXPECT_EQ(sys->m_iTextureResolution, 2);

  db->SetNextScene("missing.zip");
  db->OpenScene();
  ExpectNoScene("replaced by a package that is not there");
  EXPECT_NE(db->LastLoadError().find("kind zip"), std::string::npos) << db->LastLoadError();

  // A mission briefing (any letter case) loads at the lowest texture resolution.
  ASSERT_TRUE(folder.Add(Files(), "m01_PreMission", error)) << error;
  db->SetNextScene("m01_PreMission.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_EQ(sys->m_iTextureResolution, 0);

  db->SetNextScene("good.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded());
  EXPECT_EQ(sys->m_iTextureResolution, 2);
  db->PrepareSceneChange();
  db->OpenScene();
  ExpectNoScene("closed");
  EXPECT_TRUE(sys->m_bQuitRequested);
}

// A scene database seeds the game's random numbers from the cycle counter when it is made.
TEST(EngineDataBaseRandom, ANewDatabaseSeedsTheRandomNumbersFromTheCycleCounter) {
  class FixedCycles final : public ZSysInterface {
   public:
    FixedCycles() : ZSysInterface(nullptr) {}
    std::uint64_t GetCycleCount(const char*, int) override { return cycles; }
    std::uint64_t cycles = 0;
  } sys;
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  auto numbersAfterANewDatabase = [&](std::uint64_t cycles) {
    sys.cycles = cycles;
    sys.SetRandomSeed(1, __FILE__, __LINE__);
    ZEngineDataBase db("t", nullptr);
    std::vector<std::int32_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(sys.Random15(__FILE__, __LINE__));
    return out;
  };
  auto numbersFromSeed = [&](std::int32_t seed) {
    sys.SetRandomSeed(seed, __FILE__, __LINE__);
    std::vector<std::int32_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(sys.Random15(__FILE__, __LINE__));
    return out;
  };
  EXPECT_EQ(numbersAfterANewDatabase(0x12345678), numbersFromSeed(0x12345678));
  EXPECT_EQ(numbersAfterANewDatabase(0x9ABCDEF012345ull), numbersFromSeed(std::int32_t(0xDEF012345ull & 0xFFFFFFFFu)));
  EXPECT_NE(numbersAfterANewDatabase(7), numbersAfterANewDatabase(8));
}

}  // namespace
}  // namespace vq
