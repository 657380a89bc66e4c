#include "tools/vqtool/render/VqHeadlessRender.h"

#include <cstring>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "platform/d3d9/D3d9Factory.h"

namespace vq::tool {

namespace {

d3d9::Direct3D* NullDirect3D(std::string* error) { return d3d9::CreateDirect3D("null", error); }

}  // namespace

void VqHeadlessRender::RenderDelete::operator()(ZRenderWintelD3D* r) const { ZDelete(r); }

VqHeadlessRender::VqHeadlessRender() = default;

VqHeadlessRender::~VqHeadlessRender() {
  m_pRender.reset();
  if (m_pModule) {
    m_pModule->Shutdown();
    g_pRenderModule = nullptr;
    m_pModule.reset();
  }
  if (m_bFactorySet) SetDirect3DFactory(m_PreviousFactory);
}

bool VqHeadlessRender::Open(const char* backend, int width, int height, std::string& error) {
  const bool gl = std::strcmp(backend, "gl") == 0;
  if (!gl && std::strcmp(backend, "null") != 0) {
    error = std::string("no device backend \"") + backend + "\"";
    return false;
  }
  m_Sys.m_bFullScreen = false;
  m_Sys.m_iColorDepth = 32;
  m_Sys.m_iWidth = width;
  m_Sys.m_iHeight = height;
  if (!m_Host.Create("vqtool", width, height)) {
    error = "the offscreen window cannot be made";
    return false;
  }
  if (gl) {
    // The game's default device factory would fall back to the null device without a word
    // here; a probe first says why there is no OpenGL.
    d3d9::Direct3D* probe = d3d9::CreateDirect3D("gl", &error);
    if (!probe) {
      error = "no OpenGL device: " + error;
      return false;
    }
    probe->Release();
  }
  m_PreviousFactory = SetDirect3DFactory(gl ? nullptr : &NullDirect3D);
  m_bFactorySet = true;
  m_pModule = std::make_unique<ZRenderWintelD3DDll>();
  g_pRenderModule = m_pModule.get();
  m_pModule->Init();
  try {
    m_pRender.reset(static_cast<ZRenderWintelD3D*>(m_pModule->CreateRenderer(&m_Host)));
  } catch (const ZExceptionRender& e) {
    error = std::string(e.Caption()) + ": " + e.what();
    return false;
  }
  if (gl && !D3DState().glBackend) {
    error = "no OpenGL device";
    return false;
  }
  return true;
}

void VqHeadlessRender::StartViews(ZCAMERA* camera, bool keepOverlays) {
  IView* running = camera ? m_pRender->FindView(0) : nullptr;
  if (camera) {
    std::vector<ZRenderCameraEntry> overlays;
    if (keepOverlays)
      for (const ZRenderCameraEntry& e : GetRenderCameras().GetCameraList())
        if (e.view == 0 && e.priority > 0 && e.camera != GetRefFromGeom(camera)) overlays.push_back(e);
    m_pRender->ClearCameras();
    // Only this camera: not the one a running cut sequence attached to the view.
    GetRenderCameras().AttachCamera(0, 0);
    if (running) running->RemoveAllCameras();
    m_pRender->AddCamera(camera, 0, 0.0f);
    for (const ZRenderCameraEntry& e : overlays) {
      ZGEOM* geom = GetGeomFromRef(e.camera);
      if (geom && geom->IsKindOf<ZCAMERA>()) {
        m_pRender->AddCamera(static_cast<ZCAMERA*>(geom), 0, float(e.priority));
        if (running) running->AddCamera(static_cast<ZCAMERA*>(geom));
      }
    }
  }
  // Running views take the camera as they are, as the game's camera switches do: restarting
  // them would take the draw down, and with it what the scene left there (its decals).
  if (!running) m_pRender->StartViews();
}

void VqHeadlessRender::DrawFrame() {
  const bool started = m_Sys.m_bEngineStarted;
  m_Sys.m_bEngineStarted = true;
  m_pRender->RenderFrame();
  m_Sys.m_bEngineStarted = started;
}

std::string VqHeadlessRender::DeviceName() const {
  d3d9::AdapterIdentifier device;
  if (!D3DState().direct3d || d3d9::Failed(D3DState().direct3d->GetAdapterIdentifier(0, 0, &device))) return {};
  return std::string(device.description) + "; " + device.driver;
}

}  // namespace vq::tool
