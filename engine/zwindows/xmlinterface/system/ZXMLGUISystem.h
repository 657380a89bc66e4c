// ZXMLGUISystem: the controller of the menu system, an event on the menu window (a ZWINDOW,
// "the menu group") of a menu scene. It keeps the stack of open menu windows (definitions the
// element registry owns), builds and removes their views through its view builder, routes the
// window system's input to the focused GUI element, keeps three window levels (0 menu, 1
// dialog, 2 TRC) with darkening overlays and a queue of waiting dialogs, pauses and resumes the
// world, the sound engine and the menu music, and shows the menu cameras.
//
// Rules:
// - At most kMaxWindows windows on the stack, kMaxReceivers all-input receivers per level and
//   kMaxQueued queued windows; a request past a limit is refused with a log line naming the
//   window, never an overflow.
// - While a window or element callback runs (the callback guard), OpenWindow, CloseWindow and
//   RollBackToWindow only record the request (the last of each kind wins); the requests run
//   after the callbacks in the order open, close, roll back.
// - A window's level is 2 when it is a TRC window, else 1 when it is a dialog, else 0. Nothing
//   opens over a TRC window but another TRC window.
// - Button ids: the low 16 bits are the element's index in the registry, the high 16 bits a
//   sub-index; IGUIElement::kNoElementButton marks a button of no element.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/xmlinterface/system/CWinEvent.h"

namespace vq {

class IGUIElement;
class IWindowInterface;
class ZCAMERA;
class ZFRAME;
class ZMenuElements;
class ZMenuViewBuilder;
class ZWINDOWS;
class ZWINGROUP;

class ZXMLGUISystem final : public CWinEvent<ZWINDOW>, public IScenePropertyTarget {
 public:
  static constexpr int kMaxWindows = 32;
  static constexpr int kMaxReceivers = 16;
  static constexpr int kMaxQueued = 4;
  static constexpr int kLevels = 3;
  enum Level : std::int32_t { kLevelMenu = 0, kLevelDialog = 1, kLevelTRC = 2 };
  enum Camera : int { kBackgroundCam, kMenuCam, kDialogCam, kTRCCam, kMouseCam, kCameraCount };
  // The window-system action codes the system acts on.
  static constexpr std::int32_t kActionSelect = 127;
  static constexpr std::int32_t kActionCancel = 134;
  // Interface sounds: a window opens or the menu is left; a window closes.
  static constexpr int kSoundOpen = 10;
  static constexpr int kSoundClose = 13;
  // The input cursor value set when the menu is left.
  static constexpr float kCursorValueOnLeave = 0.3f;

  // The element registry is the game's installed one (SetMenuElements).
  ZXMLGUISystem();
  ~ZXMLGUISystem() override;

  // Scene values: "m_TemplateGroup" and "m_FontGroup" (one geom each).
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;

  // --- Event operations
  void OnInit() override;
  void OnStage1() override;
  void OnFrameUpdate() override;
  // "CreateViews" sets the show-background flag from the first byte of its data.
  int OnGeomMessage(std::uint16_t message, std::uint32_t data) override;

  // --- Window-event operations
  bool OnButtonPressed(std::int32_t id) override;
  bool OnAction(std::int32_t action) override;
  bool OnControlValue(ZGEOMREF control, std::int32_t value) override;
  void OnActivate() override;
  void AddMenuHold(std::int32_t delta) override { m_nMenuHold += delta; }

  // --- The window stack
  // Enters the menu system when no window is open, then OpenWindow (name, push, no reset). A
  // name that names no window, with no window open, enters nothing (logged).
  void OpenMenu(const char* name, bool showCursor);
  // Opens the named window over, in place of (push false) or after emptying (reset) the stack.
  // An unknown name opens nothing.
  void OpenWindow(const char* name, bool push, bool reset);
  // Closes the top window or all of them; leaves the menu system when the stack empties and no
  // window is queued.
  void CloseWindow(bool closeAll);
  // Pops back to the target (empty: the nearest window marked RollBackMark), then opens the
  // push window (null or empty for none) or the target again. keep: the target stays under
  // the push window.
  void RollBackToWindow(const char* target, const char* pushWindow, bool keep);
  // Back handling of the top window: a dialog closes; an ordinary window closes unless its
  // HandleBack handles it or it lacks PopOnBack.
  void HandleBack();

  IWindowInterface* GetTopWindow() const;
  // True when a window of exactly that name is on the stack or queued.
  bool IsWindowOpen(const char* name) const;
  static std::int32_t GetWindowLevel(IWindowInterface* window);
  bool IsTRCWindowShown() const { return m_nWindows > 0 && m_nLevel == kLevelTRC; }
  ZWINGROUP* GetLevelGroup() const { return m_Levels[m_nLevel].group; }
  // The element of the focused button, or null.
  IGUIElement* GetFocusedElement() const;
  // The current level's all-input receivers; false (logged) when the level is full.
  bool AddInputReceiver(IGUIElement* element);
  void RemoveInputReceiver(IGUIElement* element);
  // The top window's UpdateElements; false when no window is open.
  bool UpdateTopWindow();
  // The top window's Refresh, postponed to the end of a running OpenWindow.
  void RefreshTopWindow();
  void SetBackgroundVisible(bool visible);
  bool IsBackgroundVisible() const;

  // --- State
  int GetWindowCount() const { return m_nWindows; }
  IWindowInterface* GetWindow(int depth) const { return depth >= 0 && depth < m_nWindows ? m_Stack[depth] : nullptr; }
  int GetQueuedCount() const { return m_nQueued; }
  std::int32_t GetLevel() const { return m_nLevel; }
  std::int32_t GetFocusId() const { return m_nFocusId; }
  std::int32_t GetMenuHold() const { return m_nMenuHold; }
  bool IsFreshOpen() const { return m_bFreshOpen; }
  bool IsInCallback() const { return m_bInCallback; }
  // The overlay of a level, or null.
  ZFRAME* GetOverlay(int level) const { return level >= 0 && level < kLevels ? m_Levels[level].overlay : nullptr; }
  ZMenuElements* GetElements() const { return m_pElements; }
  void SetElements(ZMenuElements* elements) { m_pElements = elements; }
  ZMenuViewBuilder* GetViewBuilder() const { return m_pViewBuilder; }
  void SetViewBuilder(ZMenuViewBuilder* builder) { m_pViewBuilder = builder; }
  ZCAMERA* GetCamera(Camera which) const;

  // Members in order.
  bool m_bUnpauseOnLeave = true;
  ZGEOMREF m_TemplateGroup = 0;  // scene property: the hidden group of view templates
  ZGEOMREF m_FontGroup = 0;      // scene property: holds the fonts "Header", "Menu" and "Text"

 private:
  struct LevelRecord {
    ZWINGROUP* group = nullptr;
    std::int32_t receiverCount = 0;
    IGUIElement* receivers[kMaxReceivers] = {};
    ZFRAME* overlay = nullptr;  // lent by the view builder while a higher level covers this one
  };

  ZWINDOWS* GetWindowManager() const;
  IWindowInterface* FindWindowDef(const char* name) const;
  IGUIElement* FindElement(std::int32_t id) const;
  void SetPaused(bool paused);
  void ResumeMenuMusic(bool fade);
  void PauseMenuMusic();
  void SwitchLevel(std::int32_t level);
  void CreateOverlay(LevelRecord& record);
  void ReleaseOverlay(LevelRecord& record);
  // OpenWindow after the guard and the look-up.
  void OpenWindowDef(IWindowInterface* window, bool push, bool reset);
  // OpenWindow (push) of a known window, with its flags and focus, outside the guard.
  void OpenWindowFresh(IWindowInterface* window);
  void ShowWindow(IWindowInterface* window, bool firstOpen, ZWINGROUP* group);
  void DestroyWindowViews(IWindowInterface* window, bool closing);
  bool QueueWindow(IWindowInterface* window);
  void RecomputeFocusId();
  void LeaveMenu();
  void ProcessDeferred();
  void DispatchToReceivers(std::int32_t action, IGUIElement* except);
  void HandleElementAction(IGUIElement* element, std::int32_t id, std::int32_t action);

  std::unique_ptr<ZMenuViewBuilder> m_pOwnedViewBuilder;  // made at set-up
  ZMenuViewBuilder* m_pViewBuilder = nullptr;              // the owned one, or one a caller lends
  std::int32_t m_nFocusId = -1;
  std::int32_t m_nWindows = 0;
  IWindowInterface* m_Stack[kMaxWindows] = {};
  std::int32_t m_SavedFocus[kMaxWindows] = {};
  std::int32_t m_nMenuHold = 0;
  ZMenuElements* m_pElements = nullptr;
  bool m_bInCallback = false;
  bool m_b3DBackground = false;
  bool m_bShowBackground = false;
  ZGEOMREF m_Cameras[kCameraCount] = {};
  bool m_bOpenPending = false;
  std::string m_OpenName;
  bool m_bOpenPush = false;
  bool m_bOpenReset = false;
  bool m_bClosePending = false;
  bool m_bCloseAll = false;
  bool m_bRollBackPending = false;
  std::string m_RollBackTarget;
  std::string m_RollBackPush;
  bool m_bRollBackKeep = false;
  LevelRecord m_Levels[kLevels];
  std::int32_t m_nLevel = kLevelMenu;
  bool m_bFreshOpen = false;
  bool m_bReopen = false;
  bool m_bInOpen = false;
  bool m_bRefreshPending = false;
  IWindowInterface* m_Queued[kMaxQueued] = {};
  std::int32_t m_nQueued = 0;
  // Set by OnInit: from then on a level without its group shows no window. Before (a system
  // not attached to a scene) windows are shown without a level group.
  bool m_bSetUp = false;
};

void LinkXMLGUISystem();

// The game's element registry: the game installs it when it makes it (null removes it);
// returns the previous one. The menu system takes it when it is made.
ZMenuElements* SetMenuElements(ZMenuElements* elements);
ZMenuElements* FindMenuElements();

// Reach the system through the registry's back pointer; nothing when there is none.
void OpenMenuWindow(const char* name, bool push, bool reset);
void CloseMenuWindow(bool closeAll);

}  // namespace vq
