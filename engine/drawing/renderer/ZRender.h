// ZRender: the device-independent renderer, one per output, and the renderer stack it lives
// in. A renderer made later goes on top of the stack (the system interface's m_pRenderTop);
// every subsystem reaches the current draw object through GetRenderDraw, which asks the top.
// The renderer owns the camera list (cameras sorted ascending by a float priority), the screen
// size, two level-of-detail tables, the mouse state the game window feeds, per-frame counters
// and a few switches the device layer reads. The draw object (views, render entries, draw
// lists) is set by the device renderer and not owned here.
//
// Chain: ZRender -> ZRenderX86 -> ZRenderWintel (game window) -> ZRenderWintelD3D (device).
// Present has no behaviour at this level.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/containers/ZRefTabLink.h"

namespace vq {

class IDraw;
class IView;
class ZCAMERA;
class ZBaseGeom;

class ZRender : public ZRenderStackEntry {
 public:
  static constexpr int kFrameCounters = 12;
  static constexpr int kPassCounters = 10;
  static constexpr int kFirstDebugLine = 10;

  // Joins the stack on top and builds the LOD tables ("LevelOfDetail" picks the object row).
  ZRender();
  // Leaves the stack (its neighbours are joined), shuts the draw object down.
  ~ZRender() override;

  virtual void Stop();
  virtual void Detach() { Stop(); }
  void SetRenderSwitchA(bool on) { m_bSwitchA = on; }
  void SetRenderSwitchB(bool on) { m_bSwitchB = on; }
  void SetRenderSwitchC(bool on) { m_bSwitchC = on; }
  bool GetRenderSwitchA() const { return m_bSwitchA; }
  bool GetRenderSwitchB() const { return m_bSwitchB; }
  bool GetRenderSwitchC() const { return m_bSwitchC; }
  IDraw* GetDraw() const { return m_pDraw; }
  virtual void OnOpenScene() {}
  // Counts the frame on the system interface; releases every entry when the draw object is
  // clean. True: the frame may be drawn.
  virtual bool BeginFrame();
  virtual bool EndFrame() { return true; }
  // The next BeginFrame releases every render entry.
  void InvalidateEntries();
  // Entry k (0..255) is the index of the first threshold of `row` that k + 1 does not exceed,
  // limited to `maximum`. Rows outside 0..4 are a programming error.
  static void BuildLodTable(std::uint8_t* table, int row, int maximum);
  virtual void StartViews();
  virtual void StopViews();
  void ReleaseEntries();
  virtual void Present() = 0;
  virtual void SetMouseCapture(bool on) { (void)on; }
  virtual bool IsMouseCaptured() const { return false; }
  // False when nothing was written.
  virtual bool SaveScreenshot(const char* fileName) {
    (void)fileName;
    return false;
  }
  LINKSORTREFTAB* GetCameraList() { return &m_Cameras; }
  IView* CreateView(int key, bool onScreen);
  IView* FindView(int key) const;
  IView* GetView(int index) const;
  bool DestroyView(IView* view);
  // Stores the truncated priority in the camera; a camera already listed keeps its place.
  void AddCamera(ZCAMERA* camera, int viewKey, float priority);
  // The camera takes the screen size as its viewport.
  void SetupCamera(ZCAMERA* camera);
  // Drops the cameras whose geoms are gone, then the reference at that place (0 past the end).
  std::uint32_t GetCamera(int index) override;
  void RemoveCamera(ZCAMERA* camera, int viewKey);
  void ClearCameras() override;
  bool HasCamera(ZCAMERA* camera);
  void SetCameraPriority(ZCAMERA* camera, float priority);
  virtual void RenderFrame();
  virtual void RenderViews();
  int GetScreenWidth() const { return m_iScreenWidth; }
  int GetScreenHeight() const { return m_iScreenHeight; }
  void SetScreenSize(int width, int height) {
    m_iScreenWidth = width;
    m_iScreenHeight = height;
  }
  float GetAspectRatio() const { return float(m_iScreenWidth) / float(m_iScreenHeight); }
  virtual float GetUnitScale() const { return 1.0f; }
  virtual float GetHorizontalScale() const { return 1.0f; }
  virtual float GetVerticalScale() const { return 1.0f; }
  float GetScaledWidth() const { return float(m_iScreenWidth) / GetHorizontalScale(); }
  float GetScaledHeight() const { return float(m_iScreenHeight) / GetVerticalScale(); }
  // Kept only when both are above 0.
  void SetViewScale(const float* scale);
  void GetViewScale(float& x, float& y) const {
    x = m_fViewScaleX;
    y = m_fViewScaleY;
  }
  void GetMouseDelta(float& x, float& y) const {
    x = m_fMouseDeltaX;
    y = m_fMouseDeltaY;
  }
  void GetMouseMotion(float& x, float& y, float& wheel) const {
    x = m_fMouseDeltaX;
    y = m_fMouseDeltaY;
    wheel = m_fMouseWheel;
  }
  void GetMouseButtons(bool& left, bool& middle, bool& right) const {
    left = m_bLeftButton;
    middle = m_bMiddleButton;
    right = m_bRightButton;
  }
  void GetCursorPosition(int& x, int& y) const {
    x = m_iCursorX;
    y = m_iCursorY;
  }
  // Debug text is not shown by this renderer.
  virtual void DebugPrintAt(int column, int line, const char* format, va_list args);
  void DebugPrint(const char* format, ...);
  int GetDebugLine() const { return m_iDebugLine; }
  int GetLastDebugLine() const { return m_iLastDebugLine; }
  virtual void SetViewport(int x, int y, int width, int height) { (void)x, (void)y, (void)width, (void)height; }
  virtual void Clear(std::uint32_t flags, std::uint32_t colour) { (void)flags, (void)colour; }
  virtual void SetFog(std::uint32_t colour, float start, float end) { (void)colour, (void)start, (void)end; }
  virtual const char* GetDeviceName() const { return nullptr; }
  virtual void DrawLoadingBar(float progress, std::uint32_t colour, int style) {
    (void)progress, (void)colour, (void)style;
  }
  void RemoveEntryOfGeom(ZBaseGeom* record);
  void RemoveEntry(ZBaseGeom* record);
  void RemoveEntry2(ZBaseGeom* record);
  bool SetEnableFactor(bool on) {
    m_fEnableFactor = on ? 1.0f : 0.0f;
    return on;
  }
  bool IsEnableFactorSet() const { return m_fEnableFactor != 0.0f; }
  int SetRenderMode(int mode) {
    const int previous = m_iRenderMode;
    m_iRenderMode = mode;
    return previous;
  }
  int GetRenderMode() const { return m_iRenderMode; }
  bool IsActive() const { return m_bActive; }
  void SetExternalPresentation(bool on) { m_bExternalPresentation = on; }
  bool IsExternalPresentation() const { return m_bExternalPresentation; }
  // Videos showing through the subtitle camera (each start adds one, each end takes it back).
  void AddSubtitleCamera() { ++m_iSubtitleCameras; }
  void RemoveSubtitleCamera();
  int GetSubtitleCameraCount() const { return m_iSubtitleCameras; }
  const std::uint8_t* GetObjectLodTable() const { return m_ObjectLod; }
  const std::uint8_t* GetCharacterLodTable() const { return m_CharacterLod; }
  // The character table from another row (0..4) of thresholds, levels up to 6.
  void SetCharacterLodRow(int row) { BuildLodTable(m_CharacterLod, row, 6); }
  std::uint32_t* FrameCounters() { return m_FrameCounters; }
  std::uint32_t* PassCounters() { return m_PassCounters; }

  // --- what the system interface and the scene database call (ZRenderStackEntry)
  void OnFrame() override { RenderFrame(); }
  void OnScenePreChange() override {}
  void OnScenePostLoad() override { StartViews(); }
  // The scene's default camera: view 0, priority 0.
  void AddCamera(std::uint32_t cameraRef) override;
  void ReleaseSceneResources() override { StopViews(); }
  bool SaveFrame(const char* fileName) override { return SaveScreenshot(fileName); }
  // The geoms of the draw object's listed entries: what the last frame collected.
  int GetDrawnGeoms(std::uint32_t* out, int max) const override;

 protected:
  // Each view of this renderer draws through the camera the process's camera list attaches to
  // its key (a cut sequence's camera while it shows) as well as its own, which the cut
  // sequence switches off meanwhile.
  void AttachListedCameras();
  // The attach step of StartViews and AddCamera: the view of that key, or a new on-screen view
  // (key 0) over the whole screen.
  void AttachCameraToView(ZCAMERA* camera, int key);
  void SetDraw(IDraw* draw) { m_pDraw = draw; }
  void SetActive(bool on) { m_bActive = on; }
  bool m_bExternalPresentation = false;

  float m_fMouseDeltaX = 0.0f;  // each within -0.5..0.5
  float m_fMouseDeltaY = 0.0f;
  float m_fMouseWheel = 0.0f;   // nothing changes it
  int m_iCursorX = 0;           // screen coordinates
  int m_iCursorY = 0;
  bool m_bLeftButton = false;
  bool m_bMiddleButton = false;
  bool m_bRightButton = false;

 private:
  std::uint8_t m_ObjectLod[256] = {};     // levels 0..7
  std::uint8_t m_CharacterLod[256] = {};  // levels 0..6
  bool m_bActive = false;
  std::uint32_t m_FrameCounters[kFrameCounters] = {};
  std::uint32_t m_PassCounters[kPassCounters] = {};
  int m_iRenderMode = 1;
  float m_fEnableFactor = 1.0f;
  int m_iDebugLine = kFirstDebugLine;
  int m_iLastDebugLine = kFirstDebugLine;
  bool m_bSwitchA = false;
  bool m_bSwitchB = false;  // read by the device layer
  bool m_bSwitchC = false;  // set for very wide back buffers
  int m_iScreenWidth = -1;
  int m_iScreenHeight = -1;
  LINKSORTREFTAB m_Cameras{8, 0};
  float m_fViewScaleX = 1.0f;
  float m_fViewScaleY = 1.0f;
  IDraw* m_pDraw = nullptr;
  int m_iSubtitleCameras = 0;
};

// The draw object of the current renderer; there must be one.
IDraw* GetRenderDraw();
// The current renderer (top of the stack) when it is a ZRender, else null.
ZRender* GetCurrentRender();

}  // namespace vq
