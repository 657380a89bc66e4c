// The window stack: opening, closing, rolling back, levels and overlays, the queue of waiting
// dialogs, the deferred requests and the input dispatch. The scene set-up (templates, level
// groups, cameras) is in ZXMLGUISystemSetup.cpp.
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZXMLGUISystem, ZWINDOW, ZXMLGUISystem, 0, 0x130, &ZXMLGUISystem::s_SceneValues);

// The body is empty on purpose: a call from elsewhere makes the linker take this object file, and
// with it the class registration above, even out of a static library.
void LinkXMLGUISystem() {}

namespace {

// The music and ambience the menus pause while a dialog shows and resume when it goes.
constexpr const char* kMenuMusic[] = {"CreditsMusic", "TitleMusic", "MissionBriefing", "TraningInfoAmbient",
                                      "PremissionAmbient"};
constexpr const char* kTitleMusic = "TitleMusic";
constexpr float kTitleMusicFadeSeconds = 3.0f;
// The overlay that darkens a covered level: the first frame template of this name.
constexpr const char* kOverlayTemplate = "MenuOverlay*";
// Used when no renderer tells the screen size.
constexpr float kDefaultScreenWidth = 640.0f;
constexpr float kDefaultScreenHeight = 480.0f;

// Both sizes fall back together: a renderer that reports 1024 by 0 gives 640 by 480, not 1024 by
// 480, so the caller gets a matching pair that is above zero.
void ScreenSize(float& width, float& height) {
  const ZRender* render = GetCurrentRender();
  width = render ? float(render->GetScreenWidth()) : 0.0f;
  height = render ? float(render->GetScreenHeight()) : 0.0f;
  if (width <= 0.0f || height <= 0.0f) {
    width = kDefaultScreenWidth;
    height = kDefaultScreenHeight;
  }
}

ZBUTTON* AsButton(ZGEOM* geom) { return geom && geom->IsKindOf<ZBUTTON>() ? static_cast<ZBUTTON*>(geom) : nullptr; }

const char* NameOf(const IWindowInterface* window) { return window ? window->GetName() : "(none)"; }

// Keeps the callback guard set for a scope; the outermost scope clears it and reports that
// the deferred requests may run.
class CallbackScope {
 public:
  explicit CallbackScope(bool& guard) : m_guard(guard), m_outer(!guard) { guard = true; }
  ~CallbackScope() {
    // A nested scope found the guard already set, so it leaves it set; clearing it here would let
    // requests run in the middle of the outer callback.
    if (m_outer) m_guard = false;
  }
  bool IsOuter() const { return m_outer; }

 private:
  // Held by reference, so the guarded flag must outlive the scope.
  bool& m_guard;
  bool m_outer;
};

}  // namespace

// The element registry is taken once, here, and is not owned; a later SetMenuElements does not by
// itself reach this object. With no registry the look-ups below find nothing. A saved focus of -1
// means that no button is to be focused again.
ZXMLGUISystem::ZXMLGUISystem() : m_pElements(FindMenuElements()) {
  for (std::int32_t& id : m_SavedFocus) id = -1;
}

namespace {
ZMenuElements* g_pMenuElements = nullptr;
}

// Hands back the registry that was set before, so that a caller can restore it. Ownership stays
// with the caller.
ZMenuElements* SetMenuElements(ZMenuElements* elements) {
  ZMenuElements* previous = g_pMenuElements;
  g_pMenuElements = elements;
  return previous;
}

ZMenuElements* FindMenuElements() { return g_pMenuElements; }

ZXMLGUISystem::~ZXMLGUISystem() = default;

// --- Small helpers

ZWINDOWS* ZXMLGUISystem::GetWindowManager() const {
  ZWINDOW* menu = GetOwnerGeom();
  return menu ? menu->GetWindowManager() : nullptr;
}

IWindowInterface* ZXMLGUISystem::FindWindowDef(const char* name) const {
  return m_pElements && name ? m_pElements->FindWindow(name) : nullptr;
}

// A button id carries both an element index and a sub-index; only the element index counts here,
// so all the buttons of one element lead to the same element.
IGUIElement* ZXMLGUISystem::FindElement(std::int32_t id) const {
  return m_pElements ? m_pElements->GetElementById(IGUIElement::GetButtonElementIndex(id)) : nullptr;
}

// The reference is resolved and its kind checked at every call, so callers must be ready for null,
// also for an index out of range.
ZCAMERA* ZXMLGUISystem::GetCamera(Camera which) const {
  if (which < 0 || which >= kCameraCount) return nullptr;
  ZGEOM* geom = GetGeomFromRef(m_Cameras[which]);
  return geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
}

// No window counts as the menu level, which lets OpenWindowDef ask for the level of an empty
// stack. TRC is tested first, so a window that is both TRC and dialog goes to the TRC level.
std::int32_t ZXMLGUISystem::GetWindowLevel(IWindowInterface* window) {
  if (!window) return kLevelMenu;
  if (window->IsTRC()) return kLevelTRC;
  return window->IsDialog() ? kLevelDialog : kLevelMenu;
}

IWindowInterface* ZXMLGUISystem::GetTopWindow() const { return m_nWindows > 0 ? m_Stack[m_nWindows - 1] : nullptr; }

// A window still waiting in the queue counts as open too, although nothing of it is on the screen.
bool ZXMLGUISystem::IsWindowOpen(const char* name) const {
  if (!name) return false;
  for (int i = 0; i < m_nWindows; ++i)
    if (std::strcmp(m_Stack[i]->GetName(), name) == 0) return true;
  for (int i = 0; i < m_nQueued; ++i)
    if (std::strcmp(m_Queued[i]->GetName(), name) == 0) return true;
  return false;
}

// Null when the focus is not on a button, and also when the button has no id (-1) or an id
// reserved for buttons that belong to no element.
IGUIElement* ZXMLGUISystem::GetFocusedElement() const {
  ZWINDOWS* manager = GetWindowManager();
  ZBUTTON* button = manager ? AsButton(manager->GetFocus()) : nullptr;
  if (!button) return nullptr;
  const std::int32_t id = button->GetCommand();
  if (id == -1 || IGUIElement::GetButtonElementIndex(id) == IGUIElement::kNoElementButton) return nullptr;
  return FindElement(id);
}

// --- Pausing and music

void ZXMLGUISystem::SetPaused(bool paused) {
  IMenuSystemLinks* links = FindMenuSystemLinks();
  if (!links) return;
  links->SetWorldPaused(paused);
  links->SetSoundPaused(paused);
}

void ZXMLGUISystem::ResumeMenuMusic(bool fade) {
  IMenuSystemLinks* links = FindMenuSystemLinks();
  if (!links) return;
  for (const char* name : kMenuMusic) {
    const bool title = std::strcmp(name, kTitleMusic) == 0;
    // Only the title music fades in, over 3 seconds, and only when asked to; the other names
    // resume at once with a fade of 0.
    links->SetMusicPaused(name, false, fade && title ? kTitleMusicFadeSeconds : 0.0f);
  }
}

void ZXMLGUISystem::PauseMenuMusic() {
  IMenuSystemLinks* links = FindMenuSystemLinks();
  if (!links) return;
  for (const char* name : kMenuMusic) links->SetMusicPaused(name, true, 0.0f);
}

// --- Levels and overlays

void ZXMLGUISystem::CreateOverlay(LevelRecord& record) {
  // A level has at most one overlay, so a second call changes nothing. Without a group to hang it
  // in or a builder to make it, the level simply stays undarkened.
  if (record.overlay || !record.group || !m_pViewBuilder) return;
  float width, height;
  ScreenSize(width, height);
  float x = 0.0f, y = 0.0f;
  if (m_nWindows > 1) {
    // OpenWindowDef has put the new window on the stack before it switches level, so the covered
    // window is the second from the top, not the top.
    IWindowInterface* below = m_Stack[m_nWindows - 2];
    if (GetWindowLevel(below) != kLevelMenu) {
      // A covered dialog is darkened over its own size only, from the origin of its group.
      width = below->m_W;
      height = below->m_H;
    } else {
      const ZVec3& position = record.group->GetBaseGeom()->m_vPosition;
      // The overlay is a child of the group, which ShowWindow may have moved. Taking the group's
      // position off puts the overlay back at the screen's origin: a group at (100, 50) gets its
      // overlay at (-100, -50).
      x = -position.x;
      y = -position.y;
    }
  } else {
    record.group->SetPosition(ZVec3{0.0f, 0.0f, 0.0f});
  }
  record.overlay = m_pViewBuilder->CreateFrameView(x, y, record.group, width, height, kOverlayTemplate);
}

void ZXMLGUISystem::ReleaseOverlay(LevelRecord& record) {
  if (!record.overlay) return;
  if (m_pViewBuilder) m_pViewBuilder->ReleaseFrameView(record.overlay);
  record.overlay = nullptr;
}

// Moves the input and the darkening to another level. It does not touch the window stack, but
// CreateOverlay reads the stack, so on the way up the covering window must already be pushed.
// Asking for the current level does nothing.
void ZXMLGUISystem::SwitchLevel(std::int32_t level) {
  if (level < kLevelMenu || level >= kLevels || level == m_nLevel) return;
  if (level > m_nLevel) {
    // Only the level being left is darkened; a level skipped on the way up gets no overlay. The
    // receivers of the covered level are kept, so they hear input again once it is uncovered.
    CreateOverlay(m_Levels[m_nLevel]);
    for (std::int32_t l = m_nLevel + 1; l <= level; ++l) m_Levels[l].receiverCount = 0;
  } else {
    // Every level left behind loses its receivers; the levels uncovered lose their overlays.
    for (std::int32_t l = m_nLevel; l > level; --l) {
      m_Levels[l].receiverCount = 0;
      ReleaseOverlay(m_Levels[l - 1]);
    }
  }
  m_nLevel = level;
  if (ZWINDOWS* manager = GetWindowManager()) manager->m_PickRoot = GetRefFromGeom(m_Levels[level].group);
}

// --- Showing and hiding windows

void ZXMLGUISystem::ShowWindow(IWindowInterface* window, bool firstOpen, ZWINGROUP* group) {
  // Places the window for the current screen size by moving its level's group, then builds its
  // views. The group may be null, in which case nothing is moved. firstOpen is false when a window
  // comes back after the one above it closed.
  float width, height, x, y;
  ScreenSize(width, height);
  window->ComputePosition(width, height, &x, &y);
  if (group) group->SetPosition(ZVec3{x, y, 0.0f});
  window->CreateViews(m_pViewBuilder, firstOpen, group, true);
  if (ZWINDOWS* manager = GetWindowManager()) {
    manager->RequestPick();
    manager->MarkTextsForRedraw();
  }
}

void ZXMLGUISystem::DestroyWindowViews(IWindowInterface* window, bool closing) {
  if (window) window->DestroyViews(m_pViewBuilder, closing);
}

// The queue holds plain pointers in order of arrival. False means the window was dropped: it will
// not be shown later unless it is opened again.
bool ZXMLGUISystem::QueueWindow(IWindowInterface* window) {
  if (m_nQueued >= kMaxQueued) {
    Log("Menu: the window %s cannot wait for the screen: %d windows wait already; it is dropped", NameOf(window),
        kMaxQueued);
    return false;
  }
  m_Queued[m_nQueued++] = window;
  return true;
}

// Becomes -1 when the focus is on anything but a button. OpenWindowDef saves the old value for the
// window being covered, so this must run after it, not before.
void ZXMLGUISystem::RecomputeFocusId() {
  m_nFocusId = -1;
  ZWINDOWS* manager = GetWindowManager();
  if (ZBUTTON* button = manager ? AsButton(manager->GetFocus()) : nullptr) m_nFocusId = button->GetCommand();
}

// --- Entering the menu

void ZXMLGUISystem::OpenMenu(const char* name, bool showCursor) {
  // Entering with nothing to show would stand the world still behind an empty menu that no
  // button can leave.
  if (m_nWindows == 0 && !FindWindowDef(name)) {
    Log("Menu: there is no window named \"%s\"; the menus are not entered", name ? name : "");
    return;
  }
  // Done only on entry from an empty stack. Repeating it would push the menu window and add its
  // listener again for a menu that is already up.
  if (m_nWindows == 0) {
    EnableFrameUpdate(true);
    ZWINDOW* menu = GetOwnerGeom();
    if (ZWINDOWS* manager = GetWindowManager()) {
      manager->EnableGeomUpdate(ZWINDOWS::kUpdateFlags);
      manager->PushWindow(menu);
      manager->AddListener(0x10000, 0, menu, 10.0f, false);
      IMenuSystemLinks* links = FindMenuSystemLinks();
      if (!links || !links->IsMouseSwitchOff()) manager->SetMouseEnabled(showCursor);
      manager->SetPulse(true);
    }
    if (!m_b3DBackground) SetPaused(true);
    if (ZWINDOWS* manager = GetWindowManager())
      if (ZCAMERA* camera = manager->GetCamera()) camera->Activate();
    if (!m_bShowBackground)
      if (ZCAMERA* background = GetCamera(kBackgroundCam)) background->SetHidden(true);
    for (Camera which : {kBackgroundCam, kDialogCam, kMenuCam, kTRCCam, kMouseCam})
      if (ZCAMERA* camera = GetCamera(which)) camera->Activate();
  }
  OpenWindow(name, true, false);
}

// --- Opening

void ZXMLGUISystem::OpenWindow(const char* name, bool push, bool reset) {
  // Inside a callback the stack must not change under the caller, so the request is noted for
  // ProcessDeferred. There is room for one open request: a second one in the same callback
  // replaces the first.
  if (m_bInCallback) {
    m_bOpenPending = true;
    m_OpenName = name ? name : "";
    m_bOpenPush = push;
    m_bOpenReset = reset;
    return;
  }
  // While this is set, RefreshTopWindow only notes its request; the refreshes asked for during the
  // opening then become a single one at the end, on whichever window is on top by then.
  m_bInOpen = true;
  if (!m_bReopen) m_bFreshOpen = true;
  IWindowInterface* window = FindWindowDef(name);
  if (!window) {
    Log("Menu: there is no window named \"%s\" to open", name ? name : "");
  } else {
    OpenWindowDef(window, push, reset);
  }
  RecomputeFocusId();
  m_bFreshOpen = false;
  m_bInOpen = false;
  if (m_bRefreshPending) {
    m_bRefreshPending = false;
    if (IWindowInterface* top = GetTopWindow()) top->Refresh();
  }
}

// The core of every opening: refuse, set pause and sound, clear what the window covers or
// replaces, update the stack, switch level, show. The stack has to be updated before SwitchLevel,
// because the overlay is sized from the window below the top.
void ZXMLGUISystem::OpenWindowDef(IWindowInterface* window, bool push, bool reset) {
  const std::int32_t level = GetWindowLevel(window);
  IWindowInterface* top = GetTopWindow();
  const std::int32_t topLevel = GetWindowLevel(top);
  // Refusals come first, so that a refused window changes nothing.
  if (top && topLevel == kLevelTRC && level != kLevelTRC) {
    Log("Menu: the window %s cannot open over the TRC window %s", window->GetName(), top->GetName());
    return;
  }
  // Checked only once the scene is set up; before that a window may open without a group, which
  // ShowWindow accepts.
  if (m_bSetUp && !m_Levels[level].group) {
    Log("Menu %s: the window %s cannot open: the menu has no %s group", GetOwnerGeom() ? GetOwnerGeom()->GetName() : "",
        window->GetName(), level == kLevelTRC ? "\"TRC\"" : level == kLevelDialog ? "\"Dialog\"" : "level");
    return;
  }
  // A reset empties the stack further down, so it always has room and is not refused here.
  if (push && !reset && m_nWindows >= kMaxWindows) {
    Log("Menu: the window %s cannot open: %d windows are open already", window->GetName(), kMaxWindows);
    return;
  }

  if (window->m_bPauseEngine) {
    if (!m_b3DBackground) SetPaused(true);
  } else if (m_bUnpauseOnLeave) {
    SetPaused(false);
  }
  if (IMenuSystemLinks* links = FindMenuSystemLinks()) {
    links->PlayInterfaceSound(kSoundOpen);
    ResumeMenuMusic(true);
    links->ReleaseLevelSound("TraningInfoDialog");
  }

  if (level == kLevelMenu) {
    if (ZWINDOWS* manager = GetWindowManager()) manager->SetFocus(GetOwnerGeom());
    if (top) {
      DestroyWindowViews(top, false);
      // A menu window does not open above a dialog: the dialog is taken off the stack and the menu
      // window under it, whose views were still up, loses them too. With Main and a dialog open,
      // pushing Options leaves Main, Options; without push it leaves only Options.
      if (topLevel != kLevelMenu) {
        SwitchLevel(kLevelMenu);
        --m_nWindows;
        if (IWindowInterface* below = GetTopWindow()) DestroyWindowViews(below, false);
      }
    }
  } else {
    if (top && topLevel == level) {
      // Two windows of one level above the menu are never shown together; the priority decides.
      // With 5 on the screen, a new 3 waits in the queue, a new 5 replaces the old window for
      // good, and a new 7 replaces it while the old one waits.
      if (top->GetTRCPriority() > window->GetTRCPriority()) {
        QueueWindow(window);
        PauseMenuMusic();
        return;
      }
      DestroyWindowViews(top, false);
      // The new window takes the stack place of the old one, so the depth and the focus saved for
      // the window below stay as they are.
      push = false;
      if (top->GetTRCPriority() < window->GetTRCPriority()) QueueWindow(top);
    }
    PauseMenuMusic();
  }

  if (reset) {
    m_nWindows = 0;
    for (LevelRecord& record : m_Levels) record.receiverCount = 0;
    push = true;
  }
  if (push || m_nWindows == 0) {
    // Entry n keeps the focus of window n - 1, the one being covered. With one window open its id
    // goes to entry 1; when the second closes, the count is 1 again and CloseWindow reads entry 1.
    if (m_nWindows > 0) m_SavedFocus[m_nWindows] = m_nFocusId;
    m_Stack[m_nWindows++] = window;
  } else {
    m_Stack[m_nWindows - 1] = window;
  }

  SwitchLevel(level);
  ShowWindow(window, true, m_Levels[level].group);
}

// --- Closing

void ZXMLGUISystem::CloseWindow(bool closeAll) {
  if (m_bInCallback) {
    m_bClosePending = true;
    m_bCloseAll = closeAll;
    return;
  }
  if (m_nWindows == 0) {
    if (m_nQueued == 0) return;
  } else {
    ResumeMenuMusic(false);
    IWindowInterface* closed = GetTopWindow();
    const std::int32_t closedLevel = GetWindowLevel(closed);
    DestroyWindowViews(closed, true);
    if (closeAll) {
      // With closeAll the registry is told of the bottom window alone, whose name must be read
      // before the count is set to 0.
      if (m_pElements) m_pElements->OnWindowClosed(m_Stack[0]->GetName());
      // Under a dialog or TRC window the next window still has its views up, so they must go as
      // well. Below a menu window they were already destroyed when it was covered.
      if (closedLevel != kLevelMenu && m_nWindows > 1) DestroyWindowViews(m_Stack[m_nWindows - 2], true);
      m_nWindows = 0;
      SwitchLevel(kLevelMenu);
    } else {
      if (m_pElements) m_pElements->OnWindowClosed(closed->GetName());
      --m_nWindows;
      if (IMenuSystemLinks* links = FindMenuSystemLinks()) links->PlayInterfaceSound(kSoundClose);
    }

    if (IWindowInterface* top = GetTopWindow()) {
      if (ZWINDOWS* manager = GetWindowManager()) manager->SetFocus(GetOwnerGeom());
      SwitchLevel(GetWindowLevel(top));
      // A window covered by a menu window lost its views and is built again; one covered by a
      // dialog kept them and only needs a refresh.
      if (closedLevel == kLevelMenu) {
        ShowWindow(top, false, m_Levels[kLevelMenu].group);
      } else {
        // Old requests are dropped first, so that what is pending afterwards was asked for by this
        // refresh. It runs at the end of the function, after any waiting window has opened.
        m_bOpenPending = m_bClosePending = m_bRollBackPending = false;
        CallbackScope guard(m_bInCallback);
        top->Refresh();
      }
      if (top->m_bPauseEngine) {
        if (!m_b3DBackground) {
          SetPaused(true);
          ResumeMenuMusic(false);
        }
      } else if (m_bUnpauseOnLeave) {
        SetPaused(false);
      }
      // The bound matters because the count indexes the array that OpenWindowDef fills before a
      // push; -1 leaves the focus on the menu window, where it was put above.
      m_nFocusId = m_nWindows < kMaxWindows ? m_SavedFocus[m_nWindows] : -1;
      if (m_nFocusId != -1)
        if (IGUIElement* element = FindElement(m_nFocusId)) element->SetFocus(true);
    } else if (closedLevel == kLevelTRC) {
      SwitchLevel(kLevelMenu);
    }
    if (ZWINDOWS* manager = GetWindowManager()) manager->RequestPick();
  }

  if (m_nWindows == 0 && m_nQueued == 0) LeaveMenu();

  if (m_nQueued > 0) {
    int best = 0;
    // The strict comparison lets the earliest of equal priorities win: with 2, 5, 5 waiting, the
    // second is taken. Closing the gap keeps the others in order of arrival, and frees a place in
    // case the opening has to queue a window.
    for (int i = 1; i < m_nQueued; ++i)
      if (m_Queued[i]->GetTRCPriority() > m_Queued[best]->GetTRCPriority()) best = i;
    IWindowInterface* next = m_Queued[best];
    for (int i = best + 1; i < m_nQueued; ++i) m_Queued[i - 1] = m_Queued[i];
    --m_nQueued;
    m_bInOpen = true;
    m_bFreshOpen = true;
    OpenWindowDef(next, true, false);
    RecomputeFocusId();
    m_bFreshOpen = false;
    m_bInOpen = false;
  }
  if (m_nWindows > 0) ProcessDeferred();
}

// Undoes the entry made by OpenMenu. While m_nMenuHold is not 0, the mouse, the geom updates and
// the manager, menu and mouse cameras are left running; the remaining cameras are switched off
// either way.
void ZXMLGUISystem::LeaveMenu() {
  ZWINDOWS* manager = GetWindowManager();
  if (manager) {
    manager->m_PickRoot = 0;
    manager->PopWindow();
  }
  if (m_nMenuHold == 0) {
    if (manager) {
      manager->SetMouseEnabled(false);
      manager->DisableGeomUpdate(kEventFrameUpdate);
      if (ZCAMERA* camera = manager->GetCamera()) camera->Deactivate();
    }
    for (Camera which : {kMenuCam, kMouseCam})
      if (ZCAMERA* camera = GetCamera(which)) camera->Deactivate();
  }
  DisableFrameUpdate();
  // No element is shown any more, so none may go on hearing input.
  for (LevelRecord& record : m_Levels) record.receiverCount = 0;
  IMenuSystemLinks* links = FindMenuSystemLinks();
  if (m_bUnpauseOnLeave) {
    SetPaused(false);
    if (links) links->PlayInterfaceSound(kSoundOpen);
  }
  if (links) links->ReleaseLevelSound("TraningInfoAmbient");
  for (Camera which : {kBackgroundCam, kDialogCam, kTRCCam})
    if (ZCAMERA* camera = GetCamera(which)) camera->Deactivate();
  if (links) links->SetCursorValue(kCursorValueOnLeave);
}

// --- Rolling back

void ZXMLGUISystem::RollBackToWindow(const char* target, const char* pushWindow, bool keep) {
  const char* targetName = target ? target : "";
  const char* pushName = pushWindow ? pushWindow : "";
  if (m_bInCallback) {
    m_bRollBackPending = true;
    m_RollBackTarget = targetName;
    m_RollBackPush = pushName;
    m_bRollBackKeep = keep;
    return;
  }
  if (m_nWindows == 0) return;
  int index = m_nWindows - 1;
  for (; index >= 0; --index) {
    IWindowInterface* w = m_Stack[index];
    if (targetName[0] ? std::strcmp(w->GetName(), targetName) == 0 : w->m_bRollBackMark) break;
  }
  if (index < 0) {
    if (targetName[0])
      Log("Menu: cannot roll back from %s to the window %s: it is not open", GetTopWindow()->GetName(), targetName);
    else
      Log("Menu: cannot roll back from %s: no open window is marked RollBackMark", GetTopWindow()->GetName());
    return;
  }
  IWindowInterface* targetWindow = m_Stack[index];
  IWindowInterface* push = nullptr;
  if (pushName[0]) {
    push = FindWindowDef(pushName);
    if (!push) {
      Log("Menu: cannot roll back to %s and open %s: there is no window named %s", targetWindow->GetName(), pushName,
          pushName);
      return;
    }
  }

  // Destroys views only where there are any. With A, B, C and a dialog D open and A the target, D
  // goes, then C, which stayed built under it; B has no views, so the loop stops and the count
  // drops straight to 0.
  do {
    IWindowInterface* popped = m_Stack[--m_nWindows];
    DestroyWindowViews(popped, true);
    LevelRecord& record = m_Levels[GetWindowLevel(popped)];
    record.receiverCount = 0;
    ReleaseOverlay(record);
  } while (m_nWindows > index && m_Stack[m_nWindows - 1]->m_bViewsBuilt);
  SwitchLevel(kLevelMenu);
  for (LevelRecord& record : m_Levels) ReleaseOverlay(record);
  // The target is off the stack as well, so each way of opening below puts it, or its replacement,
  // back at this index.
  m_nWindows = index;

  if (push) {
    if (keep && push->IsDialog()) {
      // A dialog does not hide the window under it, so the target must be really shown before the
      // dialog opens over it.
      OpenWindowFresh(targetWindow);
      OpenWindowFresh(push);
    } else if (keep) {
      // The target would be hidden at once by a pushed menu window, so it is only put on the
      // stack; CloseWindow builds its views when the pushed window goes. There is room, since at
      // least one window was popped.
      m_Stack[m_nWindows++] = targetWindow;
      OpenWindowFresh(push);
    } else {
      OpenWindowFresh(push);
    }
  } else {
    // Keeps m_bFreshOpen from being set, which tells a return to a known window from a new
    // opening.
    m_bReopen = true;
    OpenWindowFresh(targetWindow);
    m_bReopen = false;
  }
}

void ZXMLGUISystem::OpenWindowFresh(IWindowInterface* window) {
  m_bInOpen = true;
  if (!m_bReopen) m_bFreshOpen = true;
  OpenWindowDef(window, true, false);
  RecomputeFocusId();
  m_bFreshOpen = false;
  m_bInOpen = false;
  if (m_bRefreshPending) {
    m_bRefreshPending = false;
    if (IWindowInterface* top = GetTopWindow()) top->Refresh();
  }
}

// A dialog closes without being asked. Another window closes only if it allows going back, and its
// own HandleBack may prevent that by returning true.
void ZXMLGUISystem::HandleBack() {
  IWindowInterface* top = GetTopWindow();
  if (!top) return;
  if (top->IsDialog()) {
    CloseWindow(false);
    return;
  }
  if (!top->m_bPopOnBack) return;
  bool handled;
  {
    // The guard ends before CloseWindow is called; were it still set, the close would only be
    // noted instead of done here.
    CallbackScope guard(m_bInCallback);
    handled = top->HandleBack();
  }
  if (!handled) CloseWindow(false);
  if (!m_bInCallback) ProcessDeferred();
}

// --- Deferred requests

void ZXMLGUISystem::ProcessDeferred() {
  if (m_bOpenPending) {
    m_bOpenPending = false;
    // Copied because a request made while the window opens may write to m_OpenName, which the
    // passed pointer would otherwise point into.
    const std::string name = m_OpenName;
    OpenWindow(name.c_str(), m_bOpenPush, m_bOpenReset);
  }
  if (m_bClosePending) {
    m_bClosePending = false;
    CloseWindow(m_bCloseAll);
  }
  if (m_bRollBackPending) {
    m_bRollBackPending = false;
    const std::string target = m_RollBackTarget, push = m_RollBackPush;
    RollBackToWindow(target.c_str(), push.empty() ? nullptr : push.c_str(), m_bRollBackKeep);
  }
}

// --- Receivers and the top window

bool ZXMLGUISystem::AddInputReceiver(IGUIElement* element) {
  LevelRecord& record = m_Levels[m_nLevel];
  if (!element) return false;
  if (record.receiverCount >= kMaxReceivers) {
    Log("Menu: the element %s of the window %s cannot receive all input: level %d has %d receivers already",
        element->GetName(), NameOf(GetTopWindow()), int(m_nLevel), kMaxReceivers);
    return false;
  }
  record.receivers[record.receiverCount++] = element;
  return true;
}

// Looks only at the current level; an entry on a covered level stays. The remaining receivers keep
// their order.
void ZXMLGUISystem::RemoveInputReceiver(IGUIElement* element) {
  LevelRecord& record = m_Levels[m_nLevel];
  int kept = 0;
  for (int i = 0; i < record.receiverCount; ++i)
    if (record.receivers[i] != element) record.receivers[kept++] = record.receivers[i];
  record.receiverCount = kept;
}

void ZXMLGUISystem::DispatchToReceivers(std::int32_t action, IGUIElement* except) {
  // A copy: receivers may add or remove themselves while it runs.
  const LevelRecord& record = m_Levels[m_nLevel];
  // A receiver removed during the loop is still called from the copy, so it must stay alive until
  // the loop ends; one added meanwhile waits for the next action.
  IGUIElement* receivers[kMaxReceivers];
  const int count = record.receiverCount;
  for (int i = 0; i < count; ++i) receivers[i] = record.receivers[i];
  for (int i = 0; i < count; ++i)
    if (receivers[i] != except) receivers[i]->HandleAction(action, 0, this);
}

bool ZXMLGUISystem::UpdateTopWindow() {
  IWindowInterface* top = GetTopWindow();
  if (!top) return false;
  top->UpdateElements();
  return true;
}

void ZXMLGUISystem::RefreshTopWindow() {
  if (m_bInOpen) {
    m_bRefreshPending = true;
    return;
  }
  if (IWindowInterface* top = GetTopWindow()) top->Refresh();
}

// --- Per frame and input

void ZXMLGUISystem::OnFrameUpdate() {
  // Requests left from before this frame are dropped; only those made by the callbacks below are
  // carried out at the end.
  m_bOpenPending = m_bClosePending = m_bRollBackPending = false;
  {
    CallbackScope guard(m_bInCallback);
    if (IWindowInterface* top = GetTopWindow()) {
      std::int32_t focus = -1;
      ZWINDOWS* manager = GetWindowManager();
      if (ZBUTTON* button = manager ? AsButton(manager->GetFocus()) : nullptr) {
        const std::int32_t id = button->GetCommand();
        if (id != -1) {
          if (IGUIElement* element = FindElement(id)) element->OnFocusFrame();
          // Remembered across frames: when the focus later leaves the buttons, m_nFocusId keeps
          // the last id, while OnFrame is told -1 for that frame.
          m_nFocusId = id;
          focus = id;
        }
      }
      top->OnFrame(focus);
    }
  }
  if (!m_bInCallback) ProcessDeferred();
}

// The element acts first, then the top window hears of it, then the other receivers; the element
// is excepted so that it does not act twice. OnAction calls this under the callback guard, which
// holds back openings and closings until all have been told.
void ZXMLGUISystem::HandleElementAction(IGUIElement* element, std::int32_t id, std::int32_t action) {
  const std::int32_t subIndex = IGUIElement::GetButtonSubIndex(id);
  element->HandleAction(action, subIndex, this);
  if (IWindowInterface* top = GetTopWindow()) top->OnElementAction(element, action, subIndex);
  DispatchToReceivers(action, element);
}

bool ZXMLGUISystem::OnAction(std::int32_t action) {
  IWindowInterface* top = GetTopWindow();
  // Cancel belongs to the window, not to the focused element: a named roll-back target goes before
  // plain going back. The answer is false in every case, even when a window was closed.
  if (action == kActionCancel && top) {
    if (!top->m_RollBackWindow.empty()) {
      RollBackToWindow(top->m_RollBackWindow.c_str(), nullptr, false);
    } else if (top->m_bPopOnBack) {
      HandleBack();
    }
    return false;
  }
  ZWINDOWS* manager = GetWindowManager();
  ZGEOM* focus = manager ? manager->GetFocus() : nullptr;
  ZBUTTON* button = AsButton(focus);
  bool handled = false;
  {
    CallbackScope guard(m_bInCallback);
    if (button) {
      const std::int32_t id = button->GetCommand();
      // A focused button that belongs to no element leaves the action unhandled, and the receivers
      // are not told either; they get it unless a button has the focus.
      if (IGUIElement::GetButtonElementIndex(id) != IGUIElement::kNoElementButton) {
        handled = true;
        if (IGUIElement* element = FindElement(id)) {
          m_nFocusId = id;
          HandleElementAction(element, id, action);
        } else {
          Log("Menu: the focused button of the window %s names no element (id 0x%X)", NameOf(top), unsigned(id));
        }
      }
    } else {
      DispatchToReceivers(action, nullptr);
    }
  }
  if (!m_bInCallback) ProcessDeferred();
  return handled;
}

// A press always arrives as a select action. An unknown id is logged and still answered with true,
// so the press counts as handled.
bool ZXMLGUISystem::OnButtonPressed(std::int32_t id) {
  IGUIElement* element = FindElement(id);
  if (!element) {
    Log("Menu: a button of the window %s names no element (id 0x%X)", NameOf(GetTopWindow()), unsigned(id));
    return true;
  }
  {
    CallbackScope guard(m_bInCallback);
    IWindowInterface* top = GetTopWindow();
    element->HandleAction(kActionSelect, IGUIElement::GetButtonSubIndex(id), this);
    // The receivers belong to the window that was pressed, so they are told only if it is still on
    // top. Unlike OnAction, this path does not call the window's OnElementAction.
    if (GetTopWindow() == top) DispatchToReceivers(kActionSelect, element);
  }
  if (!m_bInCallback) ProcessDeferred();
  return true;
}

// False only when the sender is not a control; a control that names no element is logged but
// counts as handled.
bool ZXMLGUISystem::OnControlValue(ZGEOMREF control, std::int32_t value) {
  ZGEOM* geom = GetGeomFromRef(control);
  ZCONTROL* asControl = geom && geom->IsKindOf<ZCONTROL>() ? static_cast<ZCONTROL*>(geom) : nullptr;
  if (!asControl) {
    Log("Menu: a control value of the window %s came from %s, which is not a control", NameOf(GetTopWindow()),
        geom ? geom->GetName() : "a deleted geom");
    return false;
  }
  IGUIElement* element = FindElement(asControl->GetCommand());
  if (!element) {
    Log("Menu: the control %s of the window %s names no element (id 0x%X)", asControl->GetName(),
        NameOf(GetTopWindow()), unsigned(asControl->GetCommand()));
    return true;
  }
  {
    CallbackScope guard(m_bInCallback);
    element->OnValue(value);
  }
  if (!m_bInCallback) ProcessDeferred();
  return true;
}

// Activation puts the focus on the menu's own window instead of leaving it where it was.
void ZXMLGUISystem::OnActivate() {
  if (ZWINDOWS* manager = GetWindowManager()) manager->SetFocus(GetOwnerGeom());
}

// --- Free functions

void OpenMenuWindow(const char* name, bool push, bool reset) {
  ZMenuElements* elements = FindMenuElements();
  if (ZXMLGUISystem* system = elements ? elements->GetGUISystem() : nullptr) system->OpenWindow(name, push, reset);
}

void CloseMenuWindow(bool closeAll) {
  ZMenuElements* elements = FindMenuElements();
  if (ZXMLGUISystem* system = elements ? elements->GetGUISystem() : nullptr) system->CloseWindow(closeAll);
}

}  // namespace vq
