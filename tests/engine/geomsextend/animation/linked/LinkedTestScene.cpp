/*
 * Builds animation descriptions, skeletons and characters in memory for the linked-object tests,
 * and stands in for the sound engine with one that logs its calls. The fixture's constructor sets
 * up the skeleton prim, the renderer and the scene root. A test then usually describes animations,
 * loads them as the database, makes a character and steps time with ticks. The sound recorder
 * works from its map of live instances, so a released or faded instance is unknown to later flag
 * queries.
 */
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq::test {

namespace {
ZGeomClassEntry s_RecordingLinked(kRecordingLinkedConstant,
                                  ZGeomClassInfo("RecordingLinked", sizeof(RecordingLinked), "ZLNKOBJ",
                                                 kRecordingLinkedConstant),
                                  &CreateGeomOfClass<RecordingLinked>);
}  // namespace

ZGeomClassEntry& RecordingLinked::StaticClassEntry() { return s_RecordingLinked; }

// Numbers count up from 100 and are not reused after a release, so log lines stay unambiguous: the
// first call with sound 5 logs "start 5 -> 100". A new instance starts with flags 0x8.
std::uint32_t RecordingSound::CreateInstance(ZGEOM*, std::int32_t sound, const ZMat3*, const ZVec3&) {
  const std::uint32_t instance = m_nNext++;
  flags[instance] = 0x8;
  log.push_back("start " + std::to_string(sound) + " -> " + std::to_string(instance));
  return instance;
}

// For an instance that is not live this returns false and leaves `out` untouched.
bool RecordingSound::GetInstanceFlags(std::uint32_t instance, std::uint32_t& out) const {
  auto it = flags.find(instance);
  if (it == flags.end()) return false;
  out = it->second;
  return true;
}

void RecordingSound::ChangeInstanceFlags(std::uint32_t instance, std::uint32_t set, std::uint32_t clear) {
  auto it = flags.find(instance);
  // Clearing comes last, so a bit in both masks ends up clear: 0x8 with set 0x3 and clear 0x1
  // gives 0xA.
  if (it != flags.end()) it->second = (it->second | set) & ~clear;
}

void RecordingSound::SetInstanceStartOffset(std::uint32_t instance, float seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "offset %u %.2f", instance, double(seconds));
  log.push_back(text);
}

void RecordingSound::ReleaseInstance(std::uint32_t instance) {
  flags.erase(instance);
  log.push_back("release " + std::to_string(instance));
}

// The instance goes at once, whatever fade time is asked for; only the log tells a fade from a
// release.
void RecordingSound::FadeOutInstance(std::uint32_t instance, float) {
  flags.erase(instance);
  log.push_back("fade " + std::to_string(instance));
}

bool RecordingSound::GetSpeechWindow(const std::uint8_t*& start, std::size_t& size) const {
  start = speechWindow.data();
  size = speechWindow.size();
  return true;
}

// Null unless the test has entered an offset for the instance in `speechAt`.
const std::uint8_t* RecordingSound::GetInstanceSpeechData(std::uint32_t instance) const {
  auto it = speechAt.find(instance);
  return it == speechAt.end() ? nullptr : speechWindow.data() + it->second;
}

ZAnimResourceDesc::Animation RootWalk(const std::string& name, int frames, float step, std::uint32_t flags,
                                      std::uint32_t flags2) {
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.flags = flags;
  a.flags2 = flags2;
  a.rawBones = {Animation::kRootBone};
  // Each key is an identity quaternion followed by a position. Frame 0 stays at the origin, so 3
  // frames with step 2 put z at 0, 2 and 4.
  for (int f = 0; f < frames; ++f) a.rawKeys.insert(a.rawKeys.end(), {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, step * float(f)});
  return a;
}

std::unique_ptr<ZSkeletonPrim> SmallSkeleton(int bones) {
  auto s = std::make_unique<ZSkeletonPrim>();
  s->channelTable.fill(255);
  for (int b = 0; b < bones; ++b) {
    ZBoneDefinition d{};
    const ZVec3 offset{0.0f, b == 0 ? 0.0f : 10.0f, 0.0f};
    // The root's missing parent is -1 here but 255 in the byte-sized `parents` list.
    d.parent = b - 1;
    d.boxSize = {5.0f, 5.0f, 5.0f};
    std::snprintf(d.name, sizeof d.name, "Bone%d", b);
    d.channel = b == 1 ? 0 : (b == 2 ? 5 : 255);  // standard ids: the pelvis and the head
    d.hitZone = std::uint8_t(b == 1 ? 1 : (b == 2 ? 2 : 0));
    s->definitions.push_back(d);
    ZMatPos rest;
    ZMat3::SetIdentity(rest.rot);
    rest.pos = offset;
    s->restTransforms.push_back(rest);
    s->defaultPose.push_back({{0.0f, 0.0f, 0.0f, 1.0f}, offset});
    s->parents.push_back(b == 0 ? 255 : std::uint8_t(b - 1));
    ZMat3 orientation;
    ZMat3::SetIdentity(orientation);
    s->orientations.push_back(orientation);
    // The table maps a channel back to its bone, 255 meaning none: with three bones, entry 0 holds
    // 1 and entry 5 holds 2.
    if (d.channel != 255) s->channelTable[d.channel] = std::uint8_t(b);
  }
  return s;
}

ZAnimResourceDesc::Animation Plain(const std::string& name, int frames, std::uint32_t flags2) {
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.flags2 = flags2;
  return a;
}

ZAnimResourceDesc SetOf(const std::string& setName, const std::vector<ZAnimResourceDesc::Animation>& animations) {
  ZAnimResourceDesc d;
  ZAnimResourceDesc::AnimationSet set;
  set.name = setName;
  for (std::size_t i = 0; i < animations.size(); ++i) {
    d.animations.push_back(animations[i]);
    d.nameTable.push_back({animations[i].name, std::int16_t(i + 1)});
    // Ids and slots count from 1, while the slot's entry holds the index from 0: the second
    // animation has id 2, slot 2 and index 1.
    set.slots.push_back({std::int16_t(i + 1), {{0, std::uint16_t(i)}}});
  }
  d.sets.push_back(set);
  return d;
}

LinkedTest::LinkedTest(std::uint32_t eventBase) : SceneTest(SceneSizes{64 * kBaseGeomStride, 0x10000, 0x1000, eventBase}) {
  LinkLinkedObjects();
  skeletonPrim = render.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
  renderer = std::make_unique<test::LinkedRenderer>(render.prims);
  root = MakeRoot();
}

// Drops the renderer before the database, the reverse of what member destruction would do.
LinkedTest::~LinkedTest() {
  renderer.reset();
  db.reset();
}

// A failed assertion leaves only this function, so the calling test runs on unless it checks for
// fatal failures.
void LinkedTest::LoadAnimations(const ZAnimResourceDesc& desc) {
  std::string error;
  ASSERT_TRUE(WriteAnimResource(desc, &anm, &error)) << error;
  db = std::make_unique<ZAnimDataBase>();
  ASSERT_TRUE(db->LoadResource(anm.data(), anm.size(), &error)) << error;
}

// A `prim` of 0 selects the standard skeleton. The prim and stage count are set before the init
// stages run, first the group's, then the object's. Each call points `hero` at its new group.
ZLNKOBJ* LinkedTest::MakeCharacter(int stages, const char* name, std::int32_t classConstant, std::uint32_t prim) {
  hero = MakeGroup("Hero", root);
  ZGEOM* geom = MakeGeomOf(classConstant, name);
  EXPECT_TRUE(geom && geom->IsKindOf<ZLNKOBJ>());
  if (!geom) return nullptr;
  EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(prim ? prim : skeletonPrim);
  scene->SetInitStageCount(stages);
  hero->RunInitStages();
  geom->RunInitStages();
  return static_cast<ZLNKOBJ*>(geom);
}

void LinkedTest::Tick(ZLNKOBJ* object, float seconds) {
  // The clock runs at 1024 ticks a second and moves before the update, so the object sees the new
  // time. The added half rounds to the nearest tick.
  scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
  object->OnFrameUpdate();
}

}  // namespace vq::test
