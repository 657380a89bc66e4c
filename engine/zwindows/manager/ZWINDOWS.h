// ZWINDOWS: the root window group of a menu or HUD scene and the window system's input and
// event hub. Once a frame (also while the game is paused) it polls the "ZW_" input actions into
// key events for the focused control, moves the mouse pointer, picks the control under it
// through its 2D cameras and drives that control's hover, press, release and click, and it
// delivers events first to its listeners (in priority order) and then, bubbling upwards, to the
// target's window groups. It keeps the focused control and the stack of open windows.
//
// One exists per scene; it makes itself known as the scene's named value "rWindows" while it
// lives.
//
// Rules:
// - Focus, hover, pressed control, pick result, cameras and windows are held as geom
//   references and resolved on use, so deleting any of them at any time is safe.
// - Broadcast events (kinds above 0xFFFF) go to listeners only, never to a target.
// - The pointer stays on the screen, its geom at most (width - 4, height - 4).
// - The window stack is never trimmed here: a closed window keeps its entry (the window hides
//   itself) and entries of deleted windows are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zwindows/manager/ZWindowListeners.h"
#include "engine/zwindows/manager/ZWindowsKeys.h"
#include "engine/zwindows/objects/ZWINGROUP.h"

namespace vq {

class ZCAMERA;
class ZCONTROL;

class ZWINDOWS : public ZWINGROUP, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZWINDOWS)

 public:
  static constexpr std::int32_t kClassConstant = 0x100030;
  // Per-frame updates that go on while the game is paused.
  static constexpr std::uint32_t kUpdateFlags = 0x110;
  // Focused objects whose alpha is saved (and pulsed) at most.
  static constexpr int kMaxPulsing = 8;
  // The pointer geom keeps this many pixels inside the screen's right and bottom edges.
  static constexpr int kPointerMargin = 4;

  // Registers "rWindows".
  ZWINDOWS();
  // Removes "rWindows" (when it still names this manager) and the keyboard callback.
  ~ZWINDOWS() override;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Scene values: "Camera" (one geom), the camera that draws this window tree, which becomes
  // the manager's camera and a pick camera as the saved "Camera" field does; "m_Pointer" (one
  // geom), the mouse pointer.
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  // Group flag 0x400, the camera clear mode, cleared pointer state, hover, pressed and focus;
  // the window group's stage; per-frame updates (0x110); the camera (which must be a ZCAMERA)
  // draws from this manager and gains record flags 0x210000; then the user settings
  // "MouseSpeed" and "UseMouse". A missing or wrong camera is a data error: logged, the
  // manager works without picking.
  void OnInitStage0() override;
  void OnFrameUpdate() override;
  void CopyFrom(ZGEOM* other) override;
  ZWINDOWS* AsWindowManager() override { return this; }

  // --- Events (in their slot order)
  // Listeners first; when unhandled, a target is given and the kind is not a broadcast, the
  // target and its enclosing window groups. True when someone handled it.
  virtual bool SendEvent(std::uint32_t kind, std::uint64_t data1, std::uint64_t data2, ZGEOM* target);
  // The window input message to the target, then to each enclosing window group until one
  // handles it or a parent is no window group.
  virtual bool BubbleToTarget(ZWindowEvent& record, ZGEOM* target);
  // The message to every listener whose mask holds the kind (and whose key matches, when it
  // filters), in ascending priority, at most 64, until one handles it.
  virtual bool DispatchToListeners(ZWindowEvent& record);
  // The process-wide camera switch request (RequestCameraSwitch): 1 activates the camera, 0
  // deactivates it; the request is then cleared.
  virtual void ApplyPendingCameraSwitch();

  // --- Focus
  // No change: nothing. Else the old focus's saved alphas come back, it hears 64 (data 1 the
  // new focus), the new one hears 32 (data 1 the old), the new focus's pulsing objects have
  // their alphas saved, and 0x100000 (old, new) is broadcast.
  virtual void SetFocus(ZGEOM* control);
  virtual ZGEOM* GetFocus() const;
  // Only for the focused control: with moveNext the focus moves to the control's next focus
  // candidate (direction 0); otherwise it hears 64, the focus is cleared and 0x100000 (0, 0)
  // is broadcast.
  virtual void ReleaseFocus(ZGEOM* control, bool moveNext);

  // --- Window stack
  // The geom must be a ZWINDOW; anything else is refused (logged).
  virtual void PushWindowByRef(ZGEOMREF ref);
  // The current top hears 512 (the new window, 0); the new window goes on top and hears 256
  // (the previous top, 1). A new pick follows.
  virtual void PushWindow(ZGEOM* window);
  // The top hears 512 (the window below, 1), the one below hears 256 (the top, 0); no entry is
  // removed. A new pick follows.
  virtual void PopWindow();

  // --- Pointer and picking
  // Clamps the point to the screen, moves the pointer geom when it changed, and picks through
  // every pick camera from the lowest priority to the highest whose viewport holds the point;
  // the highest-priority camera with a hit wins. The result is also kept as the last pick.
  virtual ZGEOMREF PickAt(const ZVec2& position);
  virtual ZVec2 GetMousePos() const { return m_vMousePos; }
  // Acts only when the pointer geom resolves: stores the value (false while the system's mouse
  // switch is off) and hides or shows the pointer.
  virtual void SetMouseEnabled(bool enabled);
  // Moves the pointer by the delta times the speed (the delta is used up); without movement
  // and without a requested pick, the last result.
  virtual ZGEOMREF UpdatePick();
  virtual void SetMouseSpeed(float speed) { m_fMouseSpeed = speed; }
  virtual ZGEOMREF PickAtPosition(const ZVec2& position) { return PickAt(position); }
  virtual void SetMouseDelta(float dx, float dy) { m_vMouseDelta = ZVec2{dx, dy}; }
  virtual ZGEOMREF GetPointer() const { return m_Pointer; }
  // The next UpdatePick picks even when the pointer did not move.
  virtual void RequestPick() { m_bPickRequested = true; }

  // --- Cameras
  // Adds a pick camera unless present, in descending order of camera priority.
  virtual void AddCamera(ZCAMERA* camera);
  virtual void RemoveCamera(ZGEOMREF ref);
  // Clear mode 0 with m_bNoClear, else 5; the camera's flag 0x8000 is set with `enable` and
  // without m_bNoClear, else cleared.
  virtual void ApplyCameraClear(bool enable);
  // Returns the old value; applies the clear again.
  virtual bool SetNoClear(bool noClear);
  virtual void SetClearColor(std::uint32_t rgb);
  virtual void SetClearColorRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Deletes the previous attached geom (when another one) and keeps the new one.
  virtual void SetAttached(ZGEOM* geom);
  virtual ZGEOM* GetAttached() const;

  // --- Listeners
  // Removes the geom's entries for (mask, key) first, then adds it in priority order.
  virtual void AddListener(std::uint32_t mask, std::int32_t key, ZGEOM* geom, float priority, bool keyFilter);
  // Clears the mask bits of the geom's entries whose key matches (or that do not filter).
  virtual void RemoveListener(std::uint32_t mask, std::int32_t key, ZGEOM* geom);

  // --- Non-virtual
  // false: the focused control's pulsing objects get alpha 254; true: the pulse starts again.
  void SetPulse(bool on);
  // Marks every text object in the manager's tree for redraw: each builds its placement again
  // when it is next drawn (a window shown over others brings texts laid out meanwhile).
  void MarkTextsForRedraw();
  // The state of the action of a key code 123..140: 1 active, 0 not, -1 without a node.
  int GetKeyState(int code) { return m_Keys.GetKeyState(code); }
  // The pulse alpha of a phase 0..2: trunc(|phase - 1| x 200 + 50).
  static std::uint8_t PulseAlpha(float phase);
  // Asks every window manager to switch its camera on (1) or off (0) at its next frame.
  static void RequestCameraSwitch(int request) { s_nCameraSwitchRequest = request; }

  ZCAMERA* GetCamera() const;
  ZGEOMREF GetHover() const { return m_Hover; }
  ZGEOMREF GetPressed() const { return m_Pressed; }
  ZGEOMREF GetLastPick() const { return m_nLastPick; }
  const ZWindowListeners& GetListeners() const { return m_Listeners; }
  const std::vector<ZGEOMREF>& GetWindowStack() const { return m_WindowStack; }
  const std::vector<ZGEOMREF>& GetCameras() const { return m_Cameras; }
  bool IsMouseEnabled() const { return m_bMouseEnabled; }
  ZWindowsKeys& GetKeys() { return m_Keys; }

  // Members in their order of declaration.
  ZGEOMREF m_Focus = 0;    // the focused control, 0 none
  ZGEOMREF m_Camera = 0;   // the camera that draws this window tree
  ZGEOMREF m_Pointer = 0;  // the mouse pointer geom
  ZVec2 m_vMousePos{0.0f, 0.0f};    // pixels
  ZVec2 m_vMouseDelta{0.0f, 0.0f};  // movement received this frame (device units)
  ZVec2 m_vLastPickPos{-1.0f, -1.0f};
  float m_fMouseSpeed = 1.0f;   // 0.1 .. 2.0 from the user settings
  float m_fWidthScale = 1.0f;   // applied to wrap widths and scroll viewport widths
  ZWindowListeners m_Listeners;
  std::vector<ZGEOMREF> m_WindowStack;  // open windows, the top first
  ZGEOMREF m_Hover = 0;    // the control under the pointer
  ZGEOMREF m_Pressed = 0;  // the control being pressed
  std::vector<ZGEOMREF> m_Cameras;  // pick cameras, descending priority
  ZGEOMREF m_nLastPick = 0;
  ZGEOMREF m_Attached = 0;  // an owned geom
  ZWindowsKeyQueue m_KeyQueue;
  bool m_bPrevButton = false;
  bool m_bButton = false;  // the pointer's left button
  bool m_bMouseEnabled = false;
  bool m_bCameraClearMode = false;
  bool m_bNoClear = false;
  bool m_bPickRequested = false;
  ZGEOMREF m_PickRoot = 0;  // picks start here instead of at the camera's render root, 0 none
  bool m_bCameraActive = true;
  bool m_bPulse = true;
  float m_fPulsePhase = 1.0f;  // 0 .. 2
  ZWindowsKeys m_Keys{this};
  // The focused control's pulsing objects and their alphas when it took the focus.
  int m_nSavedAlphas = 0;
  ZGEOMREF m_SavedAlphaObjects[kMaxPulsing] = {};
  std::uint8_t m_SavedAlphas[kMaxPulsing] = {};

 private:
  // The control a geom belongs to: the geom or its nearest ancestor that is a control; null
  // when none.
  static ZCONTROL* ControlOf(ZGEOM* geom);
  static ZCONTROL* AsControl(ZGEOMREF ref);
  void DeliverKeys();
  void UpdatePointerControls();
  void AdvancePulse();
  void RestoreSavedAlphas();
  void SaveAlphas(ZGEOM* control);

  static int s_nCameraSwitchRequest;  // 1 on, 0 off, -1 none
};

}  // namespace vq
