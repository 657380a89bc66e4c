// The game's render module (the graphics-device module) with its renderer on the null device,
// in a headless window, made the process's render module while it lives: what the scene
// targets, the seed writer and the tests that load scenes draw with. The renderer goes on the
// render stack of the given system interface, so a scene's ticks that draw (ZEngineDataBase::
// Tick, once the engine has started and the views are started) draw through it: views on the
// scene's cameras, render entries for its geoms, their light lists, the skinned characters'
// bones. The null device draws no pixel. Compiled effects are not cached on disk.
#pragma once

#include <string>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/window/PlatformWindow.h"

namespace vq::fuzz {

class NullDeviceRender {
 public:
  // Ticks of `sys` draw while it lives (its engine counts as started).
  explicit NullDeviceRender(ZSysInterface& sys, int width = 320, int height = 240)
      : m_Sys(sys), m_pPreviousFactory(SetDirect3DFactory(&NullDirect3D)), m_pPreviousModule(g_pRenderModule) {
    sys.m_bFullScreen = false;
    sys.m_iColorDepth = 32;
    sys.m_iWidth = width;
    sys.m_iHeight = height;
    sys.SetVariable("DisableShaderCache", "1");
    m_bPreviousStarted = sys.m_bEngineStarted;
    sys.m_bEngineStarted = true;
    m_Host.Create("null device", width, height);
    g_pRenderModule = &m_Module;
    m_Module.Init();
    m_pRender = static_cast<ZRenderWintelD3D*>(m_Module.CreateRenderer(&m_Host));
  }
  ~NullDeviceRender() {
    ZDelete(m_pRender);
    m_Module.Shutdown();
    g_pRenderModule = m_pPreviousModule;
    SetDirect3DFactory(m_pPreviousFactory);
    m_Sys.m_bEngineStarted = m_bPreviousStarted;
  }
  NullDeviceRender(const NullDeviceRender&) = delete;
  NullDeviceRender& operator=(const NullDeviceRender&) = delete;

  // Views on the cameras the loaded scene gave the renderer (the level's main camera or the
  // default one), as the game starts them once a scene is in: from then on a tick draws the
  // scene's render entries and takes the light-list marks off the records it lit. Start them
  // after each load, and stop them before the scene goes (a view holds its cameras).
  void StartViews() { m_pRender->StartViews(); }
  void StopViews() { m_pRender->StopViews(); }

  ZRenderWintelD3DDll& Module() { return m_Module; }
  ZRenderWintelD3D& Render() { return *m_pRender; }

 private:
  static d3d9::Direct3D* NullDirect3D(std::string* error) { return d3d9::CreateDirect3D("null", error); }

  ZSysInterface& m_Sys;
  bool m_bPreviousStarted = false;
  window::HeadlessWindow m_Host;
  ZDirect3DFactory m_pPreviousFactory;
  ZRenderModule* m_pPreviousModule;
  ZRenderWintelD3DDll m_Module;
  ZRenderWintelD3D* m_pRender = nullptr;
};

}  // namespace vq::fuzz
