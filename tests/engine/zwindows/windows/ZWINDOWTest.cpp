#include "engine/zwindows/windows/ZWINDOW.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/windows/ZPANEL.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

namespace vq {
namespace {

// What the test controls heard, as "<name>:<kind>".
std::vector<std::string> g_Heard;

// A window group that hears every event and handles those of its mask.
class ListeningGroup : public ZWINGROUP {
  VQ_GEOM_CLASS(ListeningGroup)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E100150;

  bool HandleInput(ZWindowEvent& event) override {
    g_Heard.push_back(std::string(GetName()) + ":" + std::to_string(event.kind));
    return (event.kind & handles) != 0;
  }

  std::uint32_t handles = 0;
};

ZGeomClassEntry s_ListeningGroup(ListeningGroup::kClassConstant,
                                 ZGeomClassInfo("TestListeningGroup", sizeof(ListeningGroup), "ZWINGROUP",
                                                ListeningGroup::kClassConstant),
                                 &CreateGeomOfClass<ListeningGroup>);
ZGeomClassEntry& ListeningGroup::StaticClassEntry() { return s_ListeningGroup; }

class WindowTest : public test::WindowsTest {
 protected:
  WindowTest() {
    g_Heard.clear();
    scene->SetLevelValues(&levelValues);
    scene->SetLevelIntLookup(
        [this](const char* name, std::int32_t& value) { return levelValues.CopyValue(&value, 4, name, 0) == 4; });
    root = MakeRoot();
  }
  // The geoms go first: the manager's destructor still reads the level values.
  ~WindowTest() override { buffer.reset(); }
  template <class T>
  T* Make(const char* name, ZGROUP* parent, std::int32_t classConstant) {
    ZGEOM* geom = parent->CreateChildGeom(name, classConstant, 0);
    EXPECT_TRUE(geom && geom->IsKindOf<T>()) << name;
    return static_cast<T*>(geom);
  }
  bool Hidden(const ZGEOM* geom) const { return (geom->GetBaseGeom()->m_Flags & kGeomHidden) != 0; }
  static bool Send(ZGEOM* target, std::uint32_t kind) {
    ZWindowEvent event;
    event.target = GetRefFromGeom(target);
    event.kind = kind;
    SendWindowEvent(target, event);
    return event.handled;
  }

  CCom levelValues;
  ZGROUP* root = nullptr;
};

TEST_F(WindowTest, HidingMovesTheFocusOutsideAndDeactivatingDropsIt) {
  auto* windows = Make<ZWINDOWS>("windows", root, ZWINDOWS::kClassConstant);
  auto* window = Make<ZWINDOW>("window", windows, ZWINDOW::kClassConstant);
  auto* inside = Make<ZCONTROL>("inside", window, ZCONTROL::kClassConstant);
  auto* outside = Make<ZCONTROL>("outside", windows, ZCONTROL::kClassConstant);
  inside->m_Links[3] = Ref(outside);  // down: where the focus goes on from it
  window->SetDefaultFocus(inside);
  EXPECT_EQ(window->GetWindowManager(), windows);

  windows->SetFocus(inside);
  window->SetHidden(true);
  EXPECT_TRUE(Hidden(window));
  EXPECT_EQ(windows->GetFocus(), outside);
  // Shown again, its default focus takes the focus back.
  window->SetHidden(false);
  EXPECT_FALSE(Hidden(window));
  EXPECT_EQ(windows->GetFocus(), inside);

  // Deactivated: the focus inside is dropped, not moved; the window hides; not handled.
  EXPECT_FALSE(Send(window, 512));
  EXPECT_TRUE(Hidden(window));
  EXPECT_EQ(windows->GetFocus(), nullptr);
  // A focus outside the window stays where it is.
  windows->SetFocus(outside);
  EXPECT_FALSE(Send(window, 256));
  EXPECT_FALSE(Hidden(window));
  EXPECT_EQ(windows->GetFocus(), inside);  // the default focus, as the window shows
  windows->SetFocus(outside);
  EXPECT_FALSE(Send(window, 512));
  EXPECT_EQ(windows->GetFocus(), outside);
}

TEST_F(WindowTest, AWindowWithoutAManagerRemovesItselfAtItsSecondStage) {
  scene->SetInitStageCount(2);
  auto* group = Make<ZGROUP>("group", root, test::kTestGroupConstant);
  auto* lonely = Make<ZWINDOW>("lonely", group, ZWINDOW::kClassConstant);
  const ZGEOMREF ref = Ref(lonely);
  EXPECT_FALSE(lonely->RunInitStages());
  EXPECT_EQ(GetGeomFromRef(ref), nullptr);

  // With a manager, a window outside any window group joins it, and its default focus takes
  // the focus.
  auto* windows = Make<ZWINDOWS>("windows", root, ZWINDOWS::kClassConstant);
  auto* window = Make<ZWINDOW>("window", group, ZWINDOW::kClassConstant);
  auto* control = Make<ZCONTROL>("control", window, ZCONTROL::kClassConstant);
  control->m_nCtrlFlags = ZCONTROL::kCtrlVisible;  // a hidden control would give the focus up at its own stage
  window->SetDefaultFocus(control);
  ASSERT_TRUE(window->RunInitStages());
  EXPECT_EQ(window->GetBaseGeom()->GetParent(), windows->GetBaseGeom());
  EXPECT_EQ(windows->GetFocus(), control);
  // A window named to another manager by reference asks that one.
  window->m_WindowsRef = Ref(control);
  EXPECT_EQ(window->GetWindowManager(), nullptr);
}

TEST_F(WindowTest, APanelPassesWhatItIsSentToItsParent) {
  auto* windows = Make<ZWINDOWS>("windows", root, ZWINDOWS::kClassConstant);
  auto* holder = Make<ListeningGroup>("holder", windows, ListeningGroup::kClassConstant);
  auto* panel = Make<ZPANEL>("panel", holder, ZPANEL::kClassConstant);
  holder->handles = 128;
  EXPECT_TRUE(Send(panel, 128));
  EXPECT_FALSE(Send(panel, 4));
  EXPECT_EQ(g_Heard, (std::vector<std::string>{"holder:128", "holder:4"}));
}

}  // namespace
}  // namespace vq
