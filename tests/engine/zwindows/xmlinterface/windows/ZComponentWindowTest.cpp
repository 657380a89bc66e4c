// Component windows: a browser column whose buttons show their sub-windows beside it, and the
// back action that walks down the sub-window stack before the window itself may close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/xmlinterface/windows/MenuWindowTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::FakeElement;

class ComponentWindowTest : public test::MenuWindowTest {
 protected:
  ComponentWindowTest() {
    title = MakeElement("title");
    title->linkable = false;
    audio = MakeElement("audio");
    audio->linkName = "AudioPage";
    video = MakeElement("video");
    video->linkName = "VideoPage";
    window = MakeWindow<ZComponentWindow>("Component", "Options", {"BrowserX", "30", "BrowserY", "50"});
    window->ReadChild("Header", MakeGroup("Header", {title}));
    window->ReadChild("Browser", MakeGroup("Browser", {audio, video}));
    audioPage = MakePage("AudioPage", &volume);
    videoPage = MakePage("VideoPage", &gamma);
    MakePage("Advanced", &advanced);
  }
  ZStandardWindow* MakePage(const char* name, FakeElement** element) {
    ZStandardWindow* page = MakeWindow<ZStandardWindow>("Standard", name);
    *element = MakeElement((std::string(name) + ".item").c_str());
    page->ReadChild("GuiElement", *element);
    return page;
  }
  void Show() { window->CreateViews(nullptr, true, menu, true); }

  FakeElement *title, *audio, *video, *volume, *gamma, *advanced;
  ZComponentWindow* window;
  ZStandardWindow *audioPage, *videoPage;
};

TEST_F(ComponentWindowTest, ShowingLaysOutTheColumnsAndTheFirstBrowserButtonsPage) {
  Show();
  EXPECT_EQ(title->shownX, 0.0f);
  EXPECT_EQ(title->shownY, 0.0f);
  EXPECT_EQ(audio->shownX, 30.0f);
  EXPECT_EQ(audio->shownY, 50.0f);
  EXPECT_EQ(video->shownY, 73.0f);
  EXPECT_EQ(Link(video, kFocusDown), audio->button);  // the browser column wraps

  // The default focus is sought in the browser; the first button's page opens beside it
  // without taking the focus.
  EXPECT_EQ(audio->focusCalls, std::vector<bool>{false});
  EXPECT_EQ(window->GetActiveSubwindow(), audioPage);
  EXPECT_NE(volume->button, nullptr);
  EXPECT_TRUE(volume->focusCalls.empty());
  EXPECT_EQ(audio->linkedOpened, 1);
  EXPECT_FALSE(window->m_bSubwindowHasFocus);
}

TEST_F(ComponentWindowTest, MovingTheFocusOntoABrowserButtonOpensItsPageAtOnce) {
  Show();
  EXPECT_TRUE(window->OnFrame(audio->MakeButtonId(0)));
  EXPECT_EQ(volume->creates, 1) << "the page shown stays as it is";

  EXPECT_TRUE(window->OnFrame(video->MakeButtonId(0)));
  EXPECT_EQ(window->GetActiveSubwindow(), videoPage);
  EXPECT_EQ(window->GetFirstSubwindow(), videoPage);
  EXPECT_EQ(volume->button, nullptr);
  EXPECT_NE(gamma->button, nullptr);
  EXPECT_TRUE(gamma->focusCalls.empty());
  EXPECT_FALSE(window->m_bSubwindowHasFocus);
  // While the focus is in the browser no button shows its page as selected.
  EXPECT_EQ(video->ticks.back(), false);
  EXPECT_EQ(title->ticks.size(), 2u);
}

TEST_F(ComponentWindowTest, BackReturnsThroughTheSubwindowsToTheBrowserButtonBeforeClosing) {
  Show();
  window->OnFrame(video->MakeButtonId(0));
  // The video button's action moves the focus into its page.
  window->OpenSubwindow("VideoPage", video, true, false);
  EXPECT_EQ(gamma->creates, 1) << "the page shown is not built again";
  EXPECT_EQ(gamma->focusCalls, std::vector<bool>{false});
  EXPECT_TRUE(window->OnFrame(gamma->MakeButtonId(0)));
  EXPECT_TRUE(window->m_bSubwindowHasFocus);
  EXPECT_EQ(video->ticks.back(), true);
  EXPECT_EQ(audio->ticks.back(), false);

  // A deeper page from inside the page.
  window->OpenSubwindow("Advanced", gamma, true, false);
  EXPECT_EQ(window->GetActiveSubwindow()->GetName(), std::string("Advanced"));
  EXPECT_EQ(window->GetFirstSubwindow(), videoPage);
  EXPECT_EQ(gamma->button, nullptr);
  EXPECT_NE(advanced->button, nullptr);

  // Back: the page below is shown again and takes the focus.
  EXPECT_TRUE(window->HandleBack());
  EXPECT_EQ(window->GetActiveSubwindow(), videoPage);
  EXPECT_EQ(advanced->button, nullptr);
  ASSERT_NE(gamma->button, nullptr);
  EXPECT_EQ(gamma->focusCalls.size(), 2u);

  // Back: the focus returns to the page's browser button; the page stays shown.
  video->focusCalls.clear();
  EXPECT_TRUE(window->HandleBack());
  EXPECT_EQ(video->focusCalls, std::vector<bool>{true});
  EXPECT_FALSE(window->m_bSubwindowHasFocus);
  EXPECT_NE(gamma->button, nullptr);

  // Only now may the window itself close.
  EXPECT_FALSE(window->HandleBack());
}

TEST_F(ComponentWindowTest, ANinthSubwindowIsShownButNotKept) {
  Show();
  std::vector<FakeElement*> items;
  for (int i = 0; i < 9; ++i) {
    FakeElement* item = nullptr;
    MakePage(("Page" + std::to_string(i)).c_str(), &item);
    items.push_back(item);
  }
  window->OpenSubwindow("Page0", audio, true, true);
  for (int i = 1; i < 9; ++i) window->OpenSubwindow(("Page" + std::to_string(i)).c_str(), items[i - 1], true, false);
  EXPECT_EQ(window->m_nSubwindows, ZComponentWindow::kMaxSubwindows);
  EXPECT_EQ(window->GetActiveSubwindow()->GetName(), std::string("Page7"));
  EXPECT_NE(items[8]->button, nullptr) << "the ninth is shown";
  EXPECT_EQ(items[7]->button, nullptr);

  // Back from the ninth shows the top of the stack again.
  EXPECT_TRUE(window->HandleBack());
  EXPECT_EQ(items[8]->button, nullptr);
  EXPECT_NE(items[7]->button, nullptr);
  EXPECT_EQ(window->m_nSubwindows, ZComponentWindow::kMaxSubwindows);

  // Closing leaves no views behind.
  window->DestroyViews(nullptr, true);
  for (FakeElement* e : items) EXPECT_EQ(e->button, nullptr) << e->GetName();
  for (FakeElement* e : {title, audio, video}) EXPECT_EQ(e->button, nullptr) << e->GetName();
  EXPECT_EQ(window->GetActiveSubwindow(), nullptr);
  EXPECT_FALSE(window->m_bViewsBuilt);
}

TEST_F(ComponentWindowTest, AnUnknownPageOpensNothing) {
  Show();
  window->OpenSubwindow("NoSuchPage", audio, true, false);
  EXPECT_EQ(window->GetActiveSubwindow(), audioPage);
  EXPECT_NE(volume->button, nullptr);
  window->OpenSubwindow("Options", audio, true, false);  // itself
  EXPECT_EQ(window->GetActiveSubwindow(), audioPage);
}

TEST_F(ComponentWindowTest, APageThatLeadsBackToAWindowOnScreenIsNotShownTwice) {
  // A component page whose own first page is the window that shows it.
  FakeElement* back = MakeElement("back");
  back->linkName = "Options";
  auto* loop = MakeWindow<ZComponentWindow>("Component", "Loop");
  loop->ReadChild("Browser", MakeGroup("Browser", {back}));
  Show();
  test::ScopedLogCapture log;
  window->OpenSubwindow("Loop", audio, true, false);
  EXPECT_EQ(window->GetActiveSubwindow(), loop);
  EXPECT_NE(back->button, nullptr);
  EXPECT_EQ(loop->GetActiveSubwindow(), nullptr);
  EXPECT_EQ(audio->creates, 1) << "the window's own views are not built again";
  EXPECT_TRUE(log.Contains("\"Options\", which is shown already"));
  window->DestroyViews(nullptr, true);
  EXPECT_EQ(back->button, nullptr);
  EXPECT_EQ(audio->button, nullptr);
}

TEST_F(ComponentWindowTest, AComponentListKeepsAtMost44Elements) {
  std::vector<IGUIElement*> group;
  for (int batch = 0; batch < 3; ++batch) {
    group.clear();
    for (int i = 0; i < 16; ++i) group.push_back(MakeElement(("b" + std::to_string(batch * 16 + i)).c_str()));
    window->ReadChild("Browser", MakeGroup("Browser", group));
  }
  EXPECT_EQ(window->m_Browser.count, 44);
  EXPECT_EQ(window->m_Browser.elements[0], audio);
}

TEST_F(ComponentWindowTest, UpdateReachesHeaderBrowserAndTopPage) {
  Show();
  window->UpdateElements();
  for (FakeElement* e : {title, audio, video, volume}) EXPECT_EQ(e->reverts, 1) << e->GetName();
  EXPECT_EQ(gamma->reverts, 0);
}

TEST_F(ComponentWindowTest, RefreshLaysTheBrowserOutAgainWithItsActiveElements) {
  Show();
  video->active = false;
  window->Refresh();
  EXPECT_EQ(audio->creates, 2);
  EXPECT_EQ(video->button, nullptr);
  EXPECT_EQ(window->m_ActiveBrowser.count, 1);
  EXPECT_EQ(Link(audio, kFocusDown), audio->button);
  // The page beside the browser is left alone while the focus is not on the browser.
  EXPECT_EQ(volume->creates, 1);
  EXPECT_NE(volume->button, nullptr);
}

// With the focus on a browser button, a refresh lays the browser out again, gives the focus back
// to that button, and builds the page beside it again without handing the focus over.
TEST_F(ComponentWindowTest, RefreshWithTheFocusOnABrowserButtonKeepsItAndRebuildsItsPage) {
  // The menu system tells the window which element has the focus: the window manager's
  // focused button carries the element's id.
  LinkXMLGUISystem();
  auto* windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
  auto* menuWindow =
      static_cast<ZWINDOW*>(windows->CreateChildGeom("menuWindow", ZWINDOW::kClassConstant, 0));
  ASSERT_TRUE(windows && menuWindow);
  menuWindow->m_WindowsRef = Ref(windows);
  auto* system =
      static_cast<ZXMLGUISystem*>(FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem")->Create());
  ASSERT_TRUE(menuWindow->AttachEvent(system));
  system->SetElements(registry.get());
  registry->SetGUISystem(system);

  Show();
  window->OnFrame(video->MakeButtonId(0));
  ASSERT_EQ(window->GetActiveSubwindow(), videoPage);
  ASSERT_EQ(gamma->creates, 1);
  video->button->SetCommand(video->MakeButtonId(0));
  windows->SetFocus(video->button);
  ASSERT_EQ(system->GetFocusedElement(), video);
  video->focusCalls.clear();

  window->Refresh();
  EXPECT_EQ(video->creates, 2);
  EXPECT_EQ(audio->creates, 2);
  EXPECT_EQ(video->focusCalls, std::vector<bool>{true}) << "the focus goes back to the browser button";
  EXPECT_EQ(windows->GetFocus(), menuWindow) << "after the menu system's activation";
  EXPECT_EQ(window->GetActiveSubwindow(), videoPage);
  EXPECT_EQ(window->m_nSubwindows, 1);
  EXPECT_EQ(gamma->creates, 2) << "the page is built again";
  EXPECT_NE(gamma->button, nullptr);
  EXPECT_TRUE(gamma->focusCalls.empty()) << "without the focus";
  EXPECT_FALSE(window->m_bSubwindowHasFocus);
  registry->SetGUISystem(nullptr);
}

}  // namespace
}  // namespace vq
