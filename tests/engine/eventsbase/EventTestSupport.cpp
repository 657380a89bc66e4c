/*
 * Runs scene events under repeatable conditions. The constructor installs a seeded random source
 * and a message registry before making the root; sinks then log messages while Frame steps the
 * clock and walks the event lists.
 */
#include "tests/engine/eventsbase/EventTestSupport.h"

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq::test {

std::vector<SinkEntry> MessageSink::log;

VQ_ROUTINE_CLASS(MessageSink, ZGEOM, TestMessageSink, 0, 0x20);

int MessageSink::OnMessage(std::uint16_t message, std::uint32_t data) {
  log.push_back({GetOwnerGeom()->GetName(), message, data});
  return 0;
}

namespace {
float NextUnit(void* self) {
  auto* state = static_cast<std::uint32_t*>(self);
  *state = *state * 1664525u + 1013904223u;
  // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays below 1.
  return float(*state >> 8) / float(1u << 24);
}
float NextSigned(void* self) { return NextUnit(self) * 2.0f - 1.0f; }
}  // namespace

EventSceneTest::EventSceneTest(SceneSizes sizes) : SceneTest(sizes) {
  random = ZMathRandomSource{&NextUnit, &NextSigned, &randomState};
  previousRandom = SetMathRandomSource(&random);
  // The log is static, so entries from an earlier test would otherwise remain.
  MessageSink::log.clear();
  scene->SetMessageRegistry(&registry);
  scene->SetInitStageCount(5);
  root = MakeRoot();
}

// Unhooks both pointers before the members they point to are destroyed.
EventSceneTest::~EventSceneTest() {
  scene->SetMessageRegistry(nullptr);
  SetMathRandomSource(previousRandom);
}

TestGeom* EventSceneTest::MakeSink(const char* name) {
  TestGeom* geom = MakeChild(name, root);
  Start(geom, Create<MessageSink>("TestMessageSink"));
  return geom;
}

void EventSceneTest::Frame(EngineTicks ticks) {
  scene->now += ticks;
  scene->EventLists().Walk(scene->now, false, nullptr);
}

void EventSceneTest::RunFor(float seconds, EngineTicks ticks) {
  // 1024 ticks make a second; whole frames can overshoot: 0.3 s gives 307, reached at 384 with
  // 128-tick frames.
  const EngineTicks end = scene->now + EngineTicks(seconds * 1024.0f);
  while (scene->now < end) Frame(ticks);
}

}  // namespace vq::test
