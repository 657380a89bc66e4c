// A test fixture with the Direct3D render module and its renderer on the null device: every
// device set-up finds the null device under a script, under a recording device whose log the
// test reads. Start makes the module and its renderer on a headless window of the fixture's
// size; TearDown takes everything down again.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "platform/window/PlatformWindow.h"

namespace vq::test {

// What the next device set-up finds: the null device under a script, logged.
inline std::shared_ptr<d3d9::NullScript> g_script;
inline std::shared_ptr<d3d9::CallLog> g_log;

inline d3d9::Direct3D* ScriptedDirect3D(std::string*) {
  d3d9::Direct3D* null = d3d9::CreateNullDirect3D(g_script);
  d3d9::Direct3D* recording = d3d9::CreateRecordingDirect3D(null, g_log);
  null->Release();
  return recording;
}

// A fresh script and log for the next device set-up, the system interface of a windowed
// screen of that size and the headless window on it; the factory that was installed before.
inline ZDirect3DFactory BeginScriptedDevice(std::unique_ptr<ZSysInterface>& sys, window::HeadlessWindow& host,
                                           int width, int height) {
  g_script = std::make_shared<d3d9::NullScript>();
  g_log = std::make_shared<d3d9::CallLog>();
  ZDirect3DFactory previous = SetDirect3DFactory(&ScriptedDirect3D);
  CGlobalCom::Global().Clear();
  sys = std::make_unique<ZSysInterface>(nullptr);
  sys->m_bFullScreen = false;
  sys->m_iColorDepth = 32;
  sys->m_iWidth = width;
  sys->m_iHeight = height;
  host.Create("test", width, height);
  return previous;
}

// The module (made here, made current) and its renderer on `host`.
inline ZRenderWintelD3D* StartScriptedRenderer(std::unique_ptr<ZRenderWintelD3DDll>& module,
                                               window::HeadlessWindow& host) {
  module = std::make_unique<ZRenderWintelD3DDll>();
  g_pRenderModule = module.get();
  module->Init();
  return static_cast<ZRenderWintelD3D*>(module->CreateRenderer(&host));
}

class ScriptedRenderD3D : public ::testing::Test {
 protected:
  explicit ScriptedRenderD3D(int width = 320, int height = 240) : m_iWidth(width), m_iHeight(height) {}

  void SetUp() override {
    m_pPrevious = BeginScriptedDevice(sys, host, m_iWidth, m_iHeight);
  }
  void TearDown() override {
    render.reset();
    if (module) {
      module->Shutdown();
      g_pRenderModule = nullptr;
      module.reset();
    }
    SetDirect3DFactory(m_pPrevious);
    sys.reset();
    CGlobalCom::Global().Clear();
  }
  // A module and its renderer, set up on the scripted device.
  void Start() {
    render.reset(StartScriptedRenderer(module, host));
  }

  std::unique_ptr<ZSysInterface> sys;
  window::HeadlessWindow host;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  // The module makes its renderer with ZNEW; ZDelete gives the block back.
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
  };
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> render;
  ZDirect3DFactory m_pPrevious = nullptr;

 private:
  int m_iWidth, m_iHeight;
};

}  // namespace vq::test
