/*
 * Lends the scene a message registry and level values for the fixture's lifetime, and steps its
 * event lists by hand.
 */
#include "tests/engine/eventsbase/attach/AttachTestScene.h"

#include "engine/eventsbase/attach/CTelePortList.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"

namespace vq::test {

AttachEventTest::AttachEventTest() {
  LinkAttachGeomToBone();
  LinkTeleportList();
  scene->SetMessageRegistry(&registry);
  scene->SetLevelValues(&levelValues);
  scene->SetInitStageCount(5);
}

AttachEventTest::~AttachEventTest() {
  // Both objects are members, destroyed before the base fixture, so the scene must drop its
  // pointers first.
  scene->SetLevelValues(nullptr);
  scene->SetMessageRegistry(nullptr);
}

void AttachEventTest::Frame() {
  scene->now += 34;
  scene->EventLists().Walk(scene->now, false, nullptr);
}

}  // namespace vq::test
