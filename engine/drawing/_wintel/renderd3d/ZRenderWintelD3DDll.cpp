#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

ZRenderWintelD3DDll::ZRenderWintelD3DDll() { SetModule(nullptr, "RenderD3D.dll"); }

ZRenderWintelD3DDll::~ZRenderWintelD3DDll() { Shutdown(); }

ZRenderModule* ZRenderWintelD3DDll::Create() { return ZNEW ZRenderWintelD3DDll(); }

void ZRenderWintelD3DDll::Init() {
  ReadVideoOptions();
  SetPrimStateLevel(1);
}

void ZRenderWintelD3DDll::Shutdown() {
  ZD3DDeviceState& state = D3DState();
  if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
  if (state.textures) {
    ZDelete(state.textures);
    state.textures = nullptr;
  }
  if (state.device) {
    d3d9::Device* device = state.device->GetDevice();
    if (state.device->Release() == 0) {
      state.device = nullptr;
      device->Release();
    }
  }
  if (state.direct3d && state.direct3d->Release() == 0) state.direct3d = nullptr;
  if (!state.device && !state.direct3d) state = ZD3DDeviceState{};
}

ZRenderStackEntry* ZRenderWintelD3DDll::CreateRenderer(void* windowHandle) {
  auto* render = ZNEW ZRenderWintelD3D(g_pSys ? g_pSys->m_hInstance : nullptr, static_cast<window::Window*>(windowHandle));
  // A set-up failure throws with the renderer on the stack; whoever catches it empties the stack.
  render->InitDevice(static_cast<window::Window*>(windowHandle));
  return render;
}

bool ZRenderWintelD3DDll::PacesFrames() const {
  const ZD3DDeviceState& state = D3DState();
  if (!state.device || !state.presentsToDisplay || m_Options.vsyncOff) return false;
  return true;
}

bool ZRenderWintelD3DDll::LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) {
  ZTextureLoadReport report;
  if (ZTextureManagerD3D* textures = D3DState().textures) {
    textures->m_Settings.textureResolution = g_pSys ? g_pSys->m_iTextureResolution : 0;
    textures->m_Settings.disableDXT = m_Options.disableDXT;
    textures->m_Settings.disableEMBM = m_Options.disableEMBM;
    report = textures->LoadTextures(data, size);
    if (!report.Clean()) textures->ReleaseAll();
  } else {
    ZTextureData check;
    check.Read(data, size, report);
  }
  error = report.Describe();
  return report.Clean();
}

void ZRenderWintelD3DDll::BeginPrimitives() {
  m_bPrimsInstalled = false;
  m_StandIn.BeginPrimitives();
}

void ZRenderWintelD3DDll::FinishPrimitives(std::size_t capacity) {
  m_StandIn.FinishPrimitives(capacity);
  m_bPrimsInstalled = true;
}

void ZRenderWintelD3DDll::ReleaseScene() {
  m_bPrimsInstalled = false;
  m_StandIn.ReleaseScene();
}

}  // namespace vq
