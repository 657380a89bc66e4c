// VqHeadlessRender: the game's render module (the graphics-device module) with one renderer in
// an offscreen window, installed as the process's render module while it lives: what `vqtool
// scene render` and the frame benchmark draw a scene with. On "gl" the device is OpenGL (EGL,
// offscreen, Mesa's llvmpipe where there is no GPU) and opening fails, saying why, where no
// context can be made; on "null" it is the null device, which draws nothing (the engine's
// own share of a frame). Open it before a scene loads so the scene's render data reach it.
#pragma once

#include <memory>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "platform/window/PlatformWindow.h"
#include "tools/vqtool/VqToolSys.h"

namespace vq {
class ZRenderWintelD3DDll;
}

namespace vq::tool {

class VqHeadlessRender {
 public:
  VqHeadlessRender();
  ~VqHeadlessRender();
  VqHeadlessRender(const VqHeadlessRender&) = delete;
  VqHeadlessRender& operator=(const VqHeadlessRender&) = delete;

  // backend "gl" or "null"; false with the reason in `error`.
  bool Open(const char* backend, int width, int height, std::string& error);
  // Starts the views on the scene's cameras, as the game does after a load; with a camera,
  // the renderer looks through it alone (views already running keep running).
  // With `keepOverlays`, the cameras the scene draws over the main view after its own (a priority
  // above 0: the scope's overlay camera) stay and draw over the camera asked for.
  void StartViews(ZCAMERA* camera = nullptr, bool keepOverlays = false);
  // One frame of the scene as it stands: begun, drawn, ended and presented.
  void DrawFrame();
  // On: the scene's ticks draw their frames through the renderer, as the game's ticks do once
  // the engine has started (the scene decides which ticks draw: none in its first frames).
  // Off (the start): ticks draw nothing. What a drawn frame leaves behind is part of how the
  // scene plays on: which characters are in view, and so where a shot they fire leaves from.
  void SetTicksDraw(bool on) { m_Sys.m_bEngineStarted = on; }
  // "RENDERER; VERSION" of the device, or empty.
  std::string DeviceName() const;
  ZSysInterface& Sys() { return m_Sys; }
  // The same clocks, where a command gives them its user settings.
  VqToolSys& ToolSys() { return m_Sys; }
  ZRenderWintelD3D& Render() { return *m_pRender; }

 private:
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const;
  };
  VqToolSys m_Sys;               // the clocks a scene reads and the engine's started flag
  ZSysFileWintel m_Files;        // the game's file services: the effect files are read through them
  window::HeadlessWindow m_Host;
  ZDirect3DFactory m_PreviousFactory = nullptr;
  bool m_bFactorySet = false;
  std::unique_ptr<ZRenderWintelD3DDll> m_pModule;
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> m_pRender;
};

}  // namespace vq::tool
