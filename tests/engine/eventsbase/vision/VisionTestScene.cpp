/*
 * Builds the scene the vision tests run in and records the sight messages that seers receive. The
 * constructor installs a repeatable random source, empties the shared log and makes a room the
 * scene root. StartVision then puts the vision event on a list geom below that root, and the Make
 * helpers add seers, things and rooms. Each Frame moves the clock and walks the event lists, after
 * which a test reads the log or asks Sees, which needs StartVision to have run.
 */
#include "tests/engine/eventsbase/vision/VisionTestScene.h"

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZLIST.h"

namespace vq::test {

// One log serves all sinks, so it keeps the order of messages across seers.
std::vector<SightEntry> SightSink::log;

VQ_ROUTINE_CLASS(SightSink, ZGEOM, TestSightSink, 0, 0x20);

int SightSink::OnMessage(std::uint16_t message, std::uint32_t data) {
  const char* name = GetOwnerGeom()->GetName();
  if (message == ZCheckVisible::kMsgSeen || message == ZCheckVisible::kMsgLost) {
    const ZSightMessage* sight = ZMessagePayload<ZSightMessage>::Resolve(data);
    EXPECT_NE(sight, nullptr);
    // EXPECT_NE does not leave the function, so the pointer is tested again before use.
    if (sight) {
      EXPECT_EQ(sight->unused[0], 0u);
      EXPECT_EQ(sight->unused[1], 0u);
      log.push_back({name, message, sight->seeable, true});
    }
  } else if (message == ZCheckVisible::kMsgMarkSeen) {
    const ZMarkSightMessage* mark = ZMessagePayload<ZMarkSightMessage>::Resolve(data);
    EXPECT_NE(mark, nullptr);
    if (mark) log.push_back({name, message, std::uint32_t(mark->index), false});
  }
  return 0;
}

namespace {
// The state wraps at 32 bits. Its upper 24 bits are divided by 2^24, which a float holds exactly,
// so the result is at least 0 and below 1.
float VisionNextUnit(void* self) {
  auto* state = static_cast<std::uint32_t*>(self);
  *state = *state * 1664525u + 1013904223u;
  return float(*state >> 8) / float(1u << 24);
}
float VisionNextSigned(void* self) { return VisionNextUnit(self) * 2.0f - 1.0f; }

SceneSizes VisionSizes() {
  SceneSizes sizes;
  sizes.recordBytes = 1024 * kBaseGeomStride;
  sizes.geomBytes = 1u << 20;
  sizes.listBytes = 1u << 14;
  sizes.eventBase = 0x20000;
  return sizes;
}
}  // namespace

VisionTest::VisionTest() : SceneTest(VisionSizes()) {
  // The state belongs to the fixture and starts at 777, so each test draws the same sequence
  // whatever ran before it.
  random = ZMathRandomSource{&VisionNextUnit, &VisionNextSigned, &randomState};
  previousRandom = SetMathRandomSource(&random);
  SightSink::log.clear();
  scene->SetInitStageCount(5);
  root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
  scene->SetRootGeom(root);
}

VisionTest::~VisionTest() {
  ZGEOM::DeleteGeom(root);
  // The installed source is a member of this object, so it must be replaced before the object goes
  // away.
  SetMathRandomSource(previousRandom);
}

ZCheckVisible* VisionTest::StartVision(bool rooms) {
  auto* list = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "Vision"));
  root->AddChild(list->GetBaseGeom(), 0);
  EXPECT_TRUE(root->RunInitStages());
  auto* event = static_cast<ZCheckVisible*>(FindRoutClass(GetRoutClassRegistry(), "CheckVisible")->Create());
  EXPECT_NE(event, nullptr);
  EXPECT_TRUE(list->AttachEvent(event));
  // The pointer returned here is the one kept, and the 5 matches the stage count set in the
  // constructor.
  vision = static_cast<ZCheckVisible*>(AdvanceEventToStage(event, 5, true));
  EXPECT_EQ(g_CheckVisible, vision);
  // With cells of 250 units, 4000 units make 16 cells along x and z.
  if (!rooms) vision->SetGridExtent(ZVec3{0.0f, -100.0f, 0.0f}, ZVec3{4000.0f, 400.0f, 4000.0f});
  return vision;
}

TestGeom* VisionTest::MakeLooker(const char* name, const ZVec3& position, const ZVec3& direction, bool sink) {
  TestGeom* geom = MakeChild(name, root);
  // The eye looks along local (0, 0, -1): the forward row points away from `direction`.
  const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  ZMat3 m;
  // Only x and z count: direction (3, 9, 4) has length 5 and gives (-0.6, 0, -0.8). A purely
  // vertical direction would divide by zero.
  m.row0 = ZVec3{-direction.x / length, 0.0f, -direction.z / length};
  m.row1 = ZVec3{0.0f, 1.0f, 0.0f};
  ZVec3::Cross(m.row2, m.row1, m.row0);
  geom->GetBaseGeom()->SetMatrixAndPosition(m, position);
  // Without a sink the geom can still be a seer, but its messages do not reach the log.
  if (sink) {
    EXPECT_TRUE(geom->RunInitStages());
    auto* event = FindRoutClass(GetRoutClassRegistry(), "TestSightSink")->Create();
    EXPECT_TRUE(geom->AttachEvent(event));
    AdvanceEventToStage(event, 5, true);
  }
  return geom;
}

TestGeom* VisionTest::MakeThing(const char* name, const ZVec3& position) {
  TestGeom* geom = MakeChild(name, root);
  geom->GetBaseGeom()->SetPosition(position);
  return geom;
}

ZROOM* VisionTest::MakeRoom(const char* name, ZGROUP* parent, const ZVec3& centre, const ZVec3& half) {
  auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
  parent->AddChild(room->GetBaseGeom(), 0);
  room->GetBaseGeom()->SetPosition(centre);
  room->GetBaseGeom()->m_vCenter = ZVec3{0.0f, 0.0f, 0.0f};
  // The size field takes half extents: a half of 500 makes a room 1000 units wide around its
  // centre.
  room->GetBaseGeom()->m_vSize = half;
  return room;
}

void VisionTest::Frame(EngineTicks ticks) {
  scene->now += ticks;
  scene->EventLists().Walk(scene->now, false, nullptr);
}

// Here seeable is an index into the seer's sight table, not a geom reference as in the log. A geom
// that is no seer sees nothing.
bool VisionTest::Sees(const ZGEOM* seer, int seeable) const {
  const int s = vision->FindSeer(seer);
  return s >= 0 && (vision->GetSeerEntry(s).sight[seeable] & 0x80) != 0;
}

}  // namespace vq::test
