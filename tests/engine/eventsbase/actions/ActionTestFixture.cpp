#include "tests/engine/eventsbase/actions/ActionTestFixture.h"

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq::test {

namespace {

ZGeomClassEntry s_Character(kTestCharacterConstant,
                            ZGeomClassInfo("ZIKLNKOBJ", sizeof(TestCharacter), "ZSTDOBJ", kTestCharacterConstant),
                            &CreateGeomOfClass<TestCharacter>);
ZGeomClassEntry s_Controlled(kTestControlledConstant,
                             ZGeomClassInfo("ZCTRLIKLNKOBJ", sizeof(TestControlledCharacter), "ZIKLNKOBJ",
                                            kTestControlledConstant),
                             &CreateGeomOfClass<TestControlledCharacter>);
ZGeomClassEntry s_Player(kTestPlayerConstant,
                         ZGeomClassInfo("ZPlayer", sizeof(TestPlayerCharacter), "ZCTRLIKLNKOBJ", kTestPlayerConstant),
                         &CreateGeomOfClass<TestPlayerCharacter>);
ZGeomClassEntry s_Item(kTestItemConstant, ZGeomClassInfo("ZItem", sizeof(TestItemGeom), "ZSTDOBJ", kTestItemConstant),
                       &CreateGeomOfClass<TestItemGeom>);

}  // namespace

ZGeomClassEntry& TestCharacter::StaticClassEntry() { return s_Character; }
ZGeomClassEntry& TestControlledCharacter::StaticClassEntry() { return s_Controlled; }
ZGeomClassEntry& TestPlayerCharacter::StaticClassEntry() { return s_Player; }
ZGeomClassEntry& TestItemGeom::StaticClassEntry() { return s_Item; }

// One log for all characters, derived ones included, so entries keep the order in which messages
// arrived across characters.
std::vector<CharacterEntry> TestCharacter::log;

// Records range and placing messages, and answers CanOperateObject by writing into the asker's
// question; the return value is 0 in each case.
int TestCharacter::OnMessage(std::uint32_t message, std::uint32_t data) {
  auto name = [](ZGEOMREF ref) {
    const ZGEOM* g = GetGeomFromRef(ref);
    return std::string(g ? g->GetName() : "?");
  };
  if (actionmsg::Is(message, actionmsg::MSG_ENTERITEMRANGE)) {
    log.push_back({GetName(), "enter", name(data)});
  } else if (actionmsg::Is(message, actionmsg::MSG_LEAVEITEMRANGE)) {
    log.push_back({GetName(), "leave", name(data)});
  } else if (actionmsg::Is(message, actionmsg::PlaceItem2)) {
    const ZAction* action = GetActionFromRef(data);
    log.push_back({GetName(), "place", action ? action->GetOwnerGeom()->GetName() : "?"});
  } else if (actionmsg::Is(message, actionmsg::CanOperateObject)) {
    // The payload holds a pointer to the question, hence the double indirection; setting allowed
    // through it is how the answer gets back.
    ZCanOperateObject* const* question = ZMessagePayload<ZCanOperateObject*>::Resolve(data);
    const ZAction* action = question ? GetActionFromRef((*question)->action) : nullptr;
    if (!action) return 0;
    ZVec3 here;
    GetWorldPosition(here);
    // Logged before the distance test, so a refused question is recorded too.
    if (logAsked) log.push_back({GetName(), "asked", action->GetOwnerGeom()->GetName()});
    // Sets allowed but never clears it. A distance equal to reach still counts, while a reach of
    // -1 refuses everything, as no distance is negative.
    if (action->GetOwnerGeom()->DistanceToPoint(here) <= reach) (*question)->allowed = 1;
  }
  return 0;
}

ActionSceneTest::ActionSceneTest(SceneSizes sizes) : EventSceneTest(sizes) {
  LinkObjectActions();
  ZMessageIdList::GetList().ResolveAll(this);
  scene->SetLevelValues(&levelValues);
  scene->SetEventStage(5);  // a running scene: new events run at once
  TestCharacter::log.clear();
}

// The buffer goes first, while ids and level values are still in place. The scene must drop its
// pointer here because levelValues, a member of this class, is destroyed before the base fixture.
ActionSceneTest::~ActionSceneTest() {
  buffer.reset();
  ZMessageIdList::GetList().ResetAll();
  scene->SetLevelValues(nullptr);
}

// Attaches and positions the geom before its init stages run, so they see it in its final place.
ZGEOM* ActionSceneTest::Place(const char* name, float x, std::int32_t classConstant) {
  ZGEOM* geom = MakeGeomOf(classConstant, name);
  if (!geom) return nullptr;
  EXPECT_TRUE(root->AddChild(geom->m_pBaseGeom, 0));
  MoveTo(geom, x);
  EXPECT_TRUE(geom->RunInitStages());
  return geom;
}

void ActionSceneTest::MoveTo(ZGEOM* geom, float x) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  geom->SetMatrixAndPosition(identity, ZVec3{x, 0.0f, 0.0f});
}

// Text and type are set before Start, so the action already has them when it begins.
ZAction* ActionSceneTest::AddAction(ZGEOM* geom, const char* text, std::int32_t type, const char* textId) {
  auto* action = Create<ZAction>("ZGEOM_Action");
  if (!action) return nullptr;
  action->SetText(text, textId);
  action->m_eType = EActionType(type);
  return Start(geom, action);
}

// Looks for the evaluator by its owner's reference. The result is -1 without a controller, without
// an evaluator for that owner, or when the action is not in its list.
int ActionSceneTest::BandOf(ZGEOM* owner, ZAction* action) {
  ZActionController* controller = Controller();
  if (!controller) return -1;
  for (int i = 0; i < controller->EvaluatorCount(); ++i) {
    const ZActionEvaluator& e = controller->Evaluator(i);
    if (e.m_rOwner != Ref(owner)) continue;
    const int index = e.Find(action->GetRef());
    return index < 0 ? -1 : e.BandOf(index);
  }
  return -1;
}

std::vector<CharacterEntry> ActionSceneTest::TakeLog() {
  std::vector<CharacterEntry> out;
  // Swapping with an empty vector clears the log, so each call returns just what was added since
  // the last.
  out.swap(TestCharacter::log);
  return out;
}

}  // namespace vq::test
