// Object actions take their values from a loaded scene's property data; values at their limits
// load or are refused with a message, and the level's controller is made with the first action.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/actions/ZMsgForward.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/enginedata/resources/ZResourceTreeWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

ZSceneProperty ActionPathsProp(const char* name, std::vector<std::string> paths) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kGeomPaths);
  p.paths = std::move(paths);
  return p;
}

ZSceneProperty ActionBoolProp(const char* name, bool on) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kBool);
  p.boolean = on;
  return p;
}

ZSceneControllerDesc ActionControllerDesc(const char* cls, std::vector<ZSceneProperty> properties) {
  ZSceneControllerDesc c;
  c.className = cls;
  c.properties = std::move(properties);
  return c;
}

// The player is the scene's "Yard\Hero", looked up when asked.
class HeroLinks final : public IEventGameLinks {
 public:
  // Installing the links hands back the ones that were there before. They are kept so that the
  // destructor can put them back for whatever runs next.
  HeroLinks() { m_pPrevious = SetEventGameLinks(this); }
  ~HeroLinks() override { SetEventGameLinks(m_pPrevious); }
  ZGEOMREF GetPlayerGeom(int index) const override {
    // Only index 0 has a player. The path search runs on each call, so the object can be made
    // before a scene is loaded and still answers after a second load.
    ZGEOM* hero = index == 0 ? FindGeomByScenePath("Yard/Hero") : nullptr;
    return GetRefFromGeom(hero);
  }
  ZGEOMREF GetRenderCamera() const override { return 0; }

 private:
  IEventGameLinks* m_pPrevious;
};

class ActionLoadTest : public test::SceneLoadTest {
 protected:
  ActionLoadTest() : SceneLoadTest("actions") { LinkStandardEvents(); }
  // Goes by the event name "Action" and then checks the class. A missing object or an event of
  // another class gives null, so a test should assert on the result before using it.
  ZAction* ActionOf(const char* path) {
    ZGEOM* geom = Find<ZGEOM>(path);
    return geom ? dynamic_cast<ZAction*>(geom->GetEventByName("Action")) : nullptr;
  }
  // As a member of the derived fixture it is destroyed before the base fixture's own members, so
  // the former links are back in place by then.
  HeroLinks links;
};

TEST_F(ActionLoadTest, ActionsAndForwardsReadTheirSceneValues) {
  ZSceneGeomDesc box = test::Geom("Box", 0x200002);
  // The class is written "ZGEOM_Action" here and plain "Action" on the next object. Both spellings
  // have to give an event that is found under the name "Action".
  box.controllers = {ActionControllerDesc(
      "ZGEOM_Action",
      {test::TextProp("m_sTextKey", "Actions/Open"), test::TextProp("m_eType", "AT_GENERIC"),
       test::TextProp("m_Message", "Ring"), ActionPathsProp("m_rTarget", {"Yard/Bell"}), test::IntProp("m_iValue", -1),
       test::IntProp("m_iValue2", 0), test::TextProp("m_HideMessage", "Hide"), test::TextProp("m_ShowMessage", "Show"),
       ActionPathsProp("m_rUserRef", {"Yard/Hero"})})};
  ZSceneGeomDesc hidden = test::Geom("Hidden", 0x200002);
  // No m_rTarget is given: with m_bTargetIsPlayer the target has to come from the game links. The
  // type and the second value are left out as well, which shows their defaults further down.
  hidden.controllers = {ActionControllerDesc("Action", {ActionBoolProp("m_bEnabled", false), ActionBoolProp("m_bTargetIsPlayer", true),
                                              test::TextProp("m_Message", "Ring")})};
  ZSceneGeomDesc bell = test::Geom("Bell", 0x200002);
  bell.controllers = {ActionControllerDesc("MsgForward", {ActionPathsProp("m_rForwardTo", {"Yard/Box"}), test::TextProp("m_Filter", "Ring")})};
  ZSceneDesc scene;
  // Box names Bell and Hero, which stand after it among the children, so a path has to resolve
  // even when its object comes later in the scene.
  scene.geoms = {test::Geom("Yard", 0x100001, {box, hidden, bell, test::Geom("Hero", 0x200002)})};
  ASSERT_TRUE(Load(scene));
  ZSceneServices& services = GetSceneServices();
  const ZGEOMREF hero = GetRefFromGeom(Find<ZGEOM>("Yard\\Hero"));

  ZAction* action = ActionOf("Yard\\Box");
  ASSERT_NE(action, nullptr);
  // The scene carries no texts, so the key serves both as the prompt and as the text id.
  EXPECT_STREQ(action->GetText(), "Actions/Open");
  EXPECT_STREQ(action->GetTextId(), "Actions/Open");
  EXPECT_EQ(action->m_eType, AT_GENERIC);
  EXPECT_EQ(action->m_Message, services.RegisterMessageName("Ring"));
  EXPECT_EQ(action->m_rTarget, GetRefFromGeom(Find<ZGEOM>("Yard\\Bell")));
  // The scene's signed -1 lands in an unsigned field and keeps its bits, which gives 0xFFFFFFFF.
  EXPECT_EQ(action->m_iValue, 0xFFFFFFFFu);
  // A zero written in the scene counts as a value: it replaces the default of 5 that the Hidden
  // object ends up with.
  EXPECT_EQ(action->m_iValue2, 0u);
  EXPECT_EQ(action->m_HideMessage, services.RegisterMessageName("Hide"));
  EXPECT_EQ(action->m_ShowMessage, services.RegisterMessageName("Show"));
  EXPECT_EQ(action->m_rUserRef, hero);
  EXPECT_TRUE(action->IsEnabled());
  EXPECT_TRUE(action->IsListOwner());

  ZAction* disabled = ActionOf("Yard\\Hidden");
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(disabled->IsEnabled()) << "stays disabled through the init";
  EXPECT_EQ(disabled->m_rTarget, hero) << "the target became the player";
  EXPECT_EQ(disabled->m_eType, AT_BUTTON);
  EXPECT_EQ(disabled->m_iValue2, 5u);

  ZActionController* controller = GetActionController(false);
  ASSERT_NE(controller, nullptr);
  // The master list counts objects rather than actions. Box and Hidden have one action each, so
  // both counts would be 2 here; the saved game test below tells them apart.
  EXPECT_EQ(controller->Master().Count(), 2);

  auto* forward = dynamic_cast<ZMsgForward*>(Find<ZGEOM>("Yard\\Bell")->GetEventByName("MsgForward"));
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->m_rForwardTo, GetRefFromGeom(Find<ZGEOM>("Yard\\Box")));
  EXPECT_EQ(forward->m_Filter, services.RegisterMessageName("Ring"));
}

TEST_F(ActionLoadTest, ValuesAtTheirLimitsLoadOrAreRefusedWithAMessage) {
  // Each row becomes an object named after its position, and the expected messages contain that
  // name ("Box0" to "Box2"). Inserting a row above them means renumbering the messages. Type 42 is
  // the last one accepted; 43 and -1 fall back to AT_BUTTON.
  const struct {
    const char* what;
    ZSceneProperty value;
    EActionType type;
    const char* log;
  } cases[] = {
      {"an unknown type name", test::TextProp("m_eType", "AT_NOPE"), AT_BUTTON, "\"AT_NOPE\" on \"Box0\" is not"},
      {"a type number past the last", test::IntProp("m_eType", 43), AT_BUTTON, "type 43 on \"Box1\" is not"},
      {"a negative type number", test::IntProp("m_eType", -1), AT_BUTTON, "type -1 on \"Box2\" is not"},
      {"the last type by number", test::IntProp("m_eType", 42), AT_LAST, nullptr},
      {"an empty text key", test::TextProp("m_sTextKey", ""), AT_BUTTON, nullptr},
      {"a text key too long to keep", test::TextProp("m_sTextKey", std::string(70000, 'k')), AT_BUTTON,
       "is too long to keep"},
  };
  ZSceneDesc scene;
  ZSceneGeomDesc yard = test::Geom("Yard", 0x100001);
  int i = 0;
  for (const auto& c : cases) {
    ZSceneGeomDesc box = test::Geom(("Box" + std::to_string(i++)).c_str(), 0x200002);
    box.controllers = {ActionControllerDesc("Action", {c.value})};
    yard.children.push_back(box);
  }
  scene.geoms = {yard};
  // The capture has to be running before the load, because the refusals are logged while the scene
  // is read.
  test::ScopedLogCapture capture;
  ASSERT_TRUE(Load(scene));
  i = 0;
  for (const auto& c : cases) {
    ZAction* action = ActionOf(("Yard\\Box" + std::to_string(i++)).c_str());
    ASSERT_NE(action, nullptr) << c.what;
    EXPECT_EQ(action->m_eType, c.type) << c.what;
    // Holds for each row: the type rows give no key, the empty key counts as none, and the 70000
    // character key is dropped whole instead of being cut short.
    EXPECT_EQ(action->GetText(), nullptr) << c.what;
    // Rows without an expected message are not checked for silence, only for their values.
    if (c.log) {
      EXPECT_TRUE(capture.Contains(c.log)) << c.what;
    }
  }
}

// The text key is looked up in the scene's locale texts by its path; a key without an entry
// stands for itself. The database is the system's, as in the game.
TEST_F(ActionLoadTest, TheTextKeyIsLocalisedFromTheScenesTexts) {
  // The fixture's own database goes first, so that the one installed in the system is the only one
  // alive during the test.
  db.reset();
  ZSceneSubsystems parts = recorder.All(false);
  auto* game = ZNEW ZEngineDataBase("actions", &parts);
  sys->SetEngineDataBase(game);
  ZResourceDesc open;
  open.name = "Open";
  open.hasText = true;
  open.text = "Open the door";
  // The folder and its entry together form the path "Actions/Open". Nothing is stored for
  // "Actions/Shut", which the gate uses to show the fallback.
  ZResourceDesc folder;
  folder.name = "Actions";
  folder.isFolder = true;
  folder.children = {open};
  ZSceneGeomDesc door = test::Geom("Door", 0x200002);
  door.controllers = {ActionControllerDesc("Action", {test::TextProp("m_sTextKey", "Actions/Open")})};
  ZSceneGeomDesc gate = test::Geom("Gate", 0x200002);
  gate.controllers = {ActionControllerDesc("Action", {test::TextProp("m_sTextKey", "Actions/Shut")})};
  ZSceneDesc scene;
  scene.geoms = {test::Geom("Yard", 0x100001, {door, gate})};
  scene.texts = {folder};
  ASSERT_TRUE(game->LoadScene("actions", test::Files(scene, "actions"))) << game->LastLoadError();
  auto actionOf = [](const char* path) {
    ZGEOM* geom = FindGeomByScenePath(path);
    return geom ? dynamic_cast<ZAction*>(geom->GetEventByName("Action")) : nullptr;
  };
  ZAction* action = actionOf("Yard/Door");
  ASSERT_NE(action, nullptr);
  EXPECT_STREQ(action->GetText(), "Open the door");
  EXPECT_STREQ(action->GetTextId(), "Actions/Open");
  ASSERT_NE(actionOf("Yard/Gate"), nullptr);
  EXPECT_STREQ(actionOf("Yard/Gate")->GetText(), "Actions/Shut");
  // An action made at run time goes through the same lookup: "Actions/Open" gives "Open the door",
  // on the very object whose loaded action had to keep its bare key.
  ZAction* made = SetupGeomAction(FindGeomByScenePath("Yard/Gate"), "Actions/Open", "Open", AT_OPENDOOR, 0, 0, 0, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetText(), "Open the door");
  // Takes the database out of the system while the parts it was built with are still in scope.
  sys->SetEngineDataBase(nullptr);
}

// A saved game restores the actions into the one controller of the level, with their flags.
TEST_F(ActionLoadTest, ASavedGameRestoresTheActionsIntoTheOneController) {
  ZSceneGeomDesc box = test::Geom("Box", 0x200002);
  // Two actions on one object and one on the other: three actions, but two entries in the
  // controller's master list.
  box.controllers = {ActionControllerDesc("Action", {test::TextProp("m_sTextKey", "Open")}),
                     ActionControllerDesc("Action", {test::TextProp("m_sTextKey", "Close")})};
  ZSceneGeomDesc crate = test::Geom("Crate", 0x200002);
  crate.controllers = {ActionControllerDesc("Action", {test::TextProp("m_eType", "AT_PICKUP")})};
  ZSceneDesc scene;
  scene.geoms = {test::Geom("Yard", 0x100001, {box, crate, test::Geom("Hero", 0x200002)})};
  ASSERT_TRUE(Load(scene));
  for (int frame = 1; frame <= 3; ++frame) test::TickFrame(*sys, *db, frame);
  // The scene data leaves this action enabled, so finding it disabled after the restore proves
  // that the flag came from the saved state.
  ActionOf("Yard\\Crate")->Disable();
  const auto countControllers = [] {
    int n = 0;
    ZGEOM* root = GetSceneServices().GetRootGeom();
    // Walks the whole tree below the root. NextDescendant moves r on and leaves it null after the
    // last node, which ends the loop.
    for (ZBaseGeom* r = root->GetBaseGeom(); r; root->NextDescendant(r))
      n += r->GetGeom() && std::string(r->GetGeom()->GetName()) == "ActionController";
    return n;
  };
  ASSERT_EQ(countControllers(), 1);
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));

  // The old database is destroyed before the new one is built, so that nothing found after the
  // restore can be left from the first run.
  db.reset();
  ZSceneSubsystems parts = recorder.All(false);
  db = std::make_unique<ZEngineDataBase>("actions", &parts);
  // The state has to be handed over before the load, which is when it is applied on top of the
  // same scene.
  db->SetStateToLoad(control, data);
  ASSERT_TRUE(Load(scene)) << db->LastLoadError();
  // A second controller would split the registered objects between two lists, and
  // GetActionController could answer with only one of them.
  EXPECT_EQ(countControllers(), 1);
  ZActionController* controller = GetActionController(false);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->Master().Count(), 2) << "the box and the crate";
  ZAction* open = ActionOf("Yard\\Box");
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->GetText(), "Open");
  EXPECT_EQ(open->GetList()->count, 2);
  // The master list holds the handle of the list's owner. Either of the box's two actions may be
  // the owner after the restore, so the handle is taken from whichever one it is.
  EXPECT_GE(controller->Master().Find(open->IsListOwner() ? open->GetRef() : open->m_rListOwner), 0);
  ZAction* pick = ActionOf("Yard\\Crate");
  EXPECT_EQ(pick->m_eType, AT_PICKUP);
  EXPECT_FALSE(pick->IsEnabled());
  // Further frames must neither drop the restored objects nor register them a second time.
  for (int frame = 4; frame <= 6; ++frame) test::TickFrame(*sys, *db, frame);
  EXPECT_EQ(GetActionController(false)->Master().Count(), 2);
}

}  // namespace
}  // namespace vq
