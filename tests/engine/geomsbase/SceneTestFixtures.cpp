/*
 * Supplies the test geom classes, the recording routine class and the scene that tests build on.
 * The class entries are static objects, and the SceneTest constructor finalises the registries
 * before it creates a buffer, since geoms are made by looking up their class constant. The Make
 * helpers build on MakeGeomOf and attach the result to a parent when one is given. Two free
 * functions write an object's state to bytes and read it back.
 */
#include "tests/engine/geomsbase/SceneTestFixtures.h"

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq::test {

namespace {

ZGeomClassEntry s_TestGeom(kTestGeomConstant,
                           ZGeomClassInfo("TestGeom", sizeof(TestGeom), "ZSTDOBJ", kTestGeomConstant),
                           &CreateGeomOfClass<TestGeom>);
ZGeomClassEntry s_TestGroup(kTestGroupConstant,
                            ZGeomClassInfo("TestGroup", sizeof(TestGroup), "ZGROUP", kTestGroupConstant),
                            &CreateGeomOfClass<TestGroup>);
ZGeomClassEntry s_TestSkipSave(kTestSkipSaveConstant,
                               ZGeomClassInfo("TestSkipSaveGroup", sizeof(TestSkipSaveGroup),
                                              "ZSkipSaveGroup", kTestSkipSaveConstant),
                               &CreateGeomOfClass<TestSkipSaveGroup>);
// Has a size of 0 and no create function, so the registry knows the class but has no code to build
// it with.
ZGeomClassEntry s_TestCodeless(kTestCodelessConstant,
                               ZGeomClassInfo("TestCodeless", 0, "ZSTDOBJ", kTestCodelessConstant), nullptr);

}  // namespace

ZGeomClassEntry& TestGeom::StaticClassEntry() { return s_TestGeom; }
ZGeomClassEntry& TestGroup::StaticClassEntry() { return s_TestGroup; }
ZGeomClassEntry& TestSkipSaveGroup::StaticClassEntry() { return s_TestSkipSave; }

std::vector<std::string> RecordingEvent::log;

VQ_ROUTINE_CLASS(RecordingEvent, ZGEOM, TestRecording, 7, 0x20);

SceneTest::SceneTest(SceneSizes sizes) {
  EXPECT_TRUE(FinaliseSceneClassRegistries());
  // The log is static and shared by all recording events, so entries from an earlier test must be
  // cleared.
  RecordingEvent::log.clear();
  scene = std::make_unique<TestSceneContext>();
  buffer =
      std::make_unique<ZGeomBuffer>(sizes.recordBytes, sizes.geomBytes, sizes.listBytes, sizes.eventBase);
}

SceneTest::~SceneTest() {
  // The buffer goes first, so that a scene context still exists while its contents are torn down.
  buffer.reset();
  scene.reset();
}

ZGEOM* SceneTest::MakeGeomOf(std::int32_t classConstant, const char* name) {
  ZBaseGeom* record = buffer->CreateGeom(name, classConstant, nullptr);
  // Records a failure without stopping the test, so null still reaches the caller, and the other
  // helpers check for it before attaching anything.
  EXPECT_NE(record, nullptr);
  return record ? record->m_pGeom : nullptr;
}

TestGeom* SceneTest::MakeGeom(const char* name) {
  return static_cast<TestGeom*>(MakeGeomOf(kTestGeomConstant, name));
}

ZGROUP* SceneTest::MakeGroup(const char* name, ZGROUP* parent, std::int32_t classConstant) {
  ZGEOM* geom = MakeGeomOf(classConstant, name);
  EXPECT_TRUE(geom && geom->IsKindOf(&geomclass::ZGROUP));
  auto* group = static_cast<ZGROUP*>(geom);
  // Without a parent the group stays unattached, which is what MakeRoot relies on.
  if (group && parent) {
    EXPECT_TRUE(parent->AddChild(group->m_pBaseGeom, 0));
  }
  return group;
}

TestGeom* SceneTest::MakeChild(const char* name, ZGROUP* parent) {
  TestGeom* geom = MakeGeom(name);
  if (geom && parent) {
    EXPECT_TRUE(parent->AddChild(geom->m_pBaseGeom, 0));
  }
  return geom;
}

ZGROUP* SceneTest::MakeRoot() {
  ZGROUP* root = MakeGroup("ROOT");
  scene->SetRootGeom(root);
  return root;
}

RecordingEvent* SceneTest::MakeEvent(ZGEOM* owner, const std::string& name, int stage) {
  auto* event = static_cast<RecordingEvent*>(FindRoutClass(GetRoutClassRegistry(), kRecordingFull)->Create());
  EXPECT_NE(event, nullptr);
  if (!event) return nullptr;
  // Named before attaching and advancing, because each log entry starts with the name.
  event->name = name;
  EXPECT_TRUE(owner->AttachEvent(event));
  // A negative stage leaves the event attached but not started. Otherwise callers must use the
  // pointer returned here, as advancing runs the event's own methods.
  if (stage >= 0) return static_cast<RecordingEvent*>(AdvanceEventToStage(event, stage, true));
  return event;
}

std::vector<std::uint8_t> SaveObjectState(ZSerializable& object) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  out.BeginField(out.GetKeyId("Object"), kFieldObject);
  out.SerializeObject(object);
  out.EndField(kFieldObject);
  // Finish has to come before the bytes are read from the sink.
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

bool LoadObjectState(ZSerializable& object, const std::vector<std::uint8_t>& bytes) {
  VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  // The key, field type and order of calls must mirror SaveObjectState.
  in.BeginField(in.GetKeyId("Object"), kFieldObject);
  in.SerializeObject(object);
  in.EndField(kFieldObject);
  // Returned instead of expected, so the caller decides whether a rejected stream is a failure.
  return in.Finish();
}

}  // namespace vq::test
