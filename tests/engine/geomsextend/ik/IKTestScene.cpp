/*
 * Builds the scene the IK tests run in and drives objects through it. The fixture's constructor
 * loads a small animation set, and MakeIK then hangs an object using that set below a hero group
 * and runs the init stages. After that, a test advances the object with Step or carries its state
 * to another object with Save and Load, both of which wrap the object in a temporary ObjectState.
 */
#include "tests/engine/geomsextend/ik/IKTestScene.h"

#include <gtest/gtest.h>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/serializerlib/RTPProperties.h"

namespace vq::test {

namespace ik_test_scene {
ZGeomClassEntry s_TestCharacter(kTestCharacterConstant,
                                ZGeomClassInfo("TestCharacter", sizeof(TestCharacter), "ZCTRLIKLNKOBJ",
                                               kTestCharacterConstant),
                                &CreateGeomOfClass<TestCharacter>);
}  // namespace ik_test_scene

ZGeomClassEntry& TestCharacter::StaticClassEntry() { return ik_test_scene::s_TestCharacter; }

int ProbeAction::events = 0;
int ProbeAction::ends = 0;
int ProbeAction::deleted = 0;
bool ProbeAction::begins = true;
bool ProbeAction::endsWithAnimation = false;

void ObjectState::Save(ISerializerStream* stream) {
  RTP::SaveProperties(stream, m_pObject->GetPropertyDescriptor(), m_pObject);
}

void ObjectState::Load(ISerializerStream* stream) {
  RTP::LoadProperties(stream, m_pObject->GetPropertyDescriptor(), m_pObject);
}

IKTest::IKTest(std::uint32_t eventBase) : LinkedTest(eventBase) {
  // The counters are static and outlive a fixture, so each test has to start by clearing them.
  ProbeAction::Reset();
  ZAnimResourceDesc d;
  d.animations.push_back(Plain("/Turn/Left_180_Quick", 10));
  d.animations.push_back(Plain("/Turn/Left_90_Quick", 10));
  d.animations.push_back(RootWalk("Walk", 11, 10.0f));
  d.nameTable.push_back({"/Turn/Left_180_Quick", 1});
  d.nameTable.push_back({"/Turn/Left_90_Quick", 2});
  d.nameTable.push_back({"Walk", 3});
  ZAnimResourceDesc::AnimationSet set;
  set.name = "Sets\\Hero";
  // The slot id matches the name table's number, and the last value indexes d.animations: "Walk"
  // is 3 in the table, so slot 3 plays animation 2.
  set.slots.push_back({1, {{0, 0}}});
  set.slots.push_back({2, {{0, 1}}});
  set.slots.push_back({3, {{0, 2}}});
  d.sets.push_back(set);
  LoadAnimations(d);
}

ZIKLNKOBJ* IKTest::MakeIK(std::int32_t classConstant, const ZMat3* heroRotation, const ZVec3* heroPosition,
                          const ZVec3* objectPosition) {
  hero = MakeGroup("Hero", root);
  // Placement needs both pointers; one given alone is ignored.
  if (heroRotation && heroPosition) hero->SetMatrixAndPosition(*heroRotation, *heroPosition);
  ZGEOM* geom = MakeGeomOf(classConstant, "Body");
  EXPECT_TRUE(geom && geom->IsKindOf<ZIKLNKOBJ>());
  // EXPECT_TRUE doesn't stop the function, so this return keeps the static_cast below from seeing
  // a null or unrelated object.
  if (!geom || !geom->IsKindOf<ZIKLNKOBJ>()) return nullptr;
  EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  if (objectPosition) geom->SetPosition(*objectPosition);
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  ZIKLNKOBJ* object = static_cast<ZIKLNKOBJ*>(geom);
  object->SetAnimationSet("Sets\\Hero");
  object->m_NameTable.Locate();  // as the scene load's PostLoad does
  scene->SetInitStageCount(5);
  hero->RunInitStages();
  return object;
}

void IKTest::Step(ZGEOM* object, EngineTicks ticks) {
  // The clock moves first so that the update runs at the new time.
  scene->now += ticks;
  object->OnFrameUpdate();
}

std::vector<std::uint8_t> IKTest::Save(ZGEOM* object) {
  ObjectState state(object);
  return SaveObjectState(state);
}

bool IKTest::Load(ZGEOM* object, const std::vector<std::uint8_t>& bytes) {
  ObjectState state(object);
  const bool streamOk = LoadObjectState(state, bytes);
  // Checked after the load, and only if the stream itself held.
  return streamOk && buffer->LastLoadSucceeded();
}

}  // namespace vq::test
