#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"

#include <cstdio>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderStartUpD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

ZRenderWintelD3DDll::ZRenderWintelD3DDll() {
  SetModule(nullptr, "RenderD3D.dll");
  m_Prims.SetMaterialSource(&m_PrimMaterials);
  m_pPreviousResources = SetRenderResourceTable(&m_Resources);
  m_pPreviousMaterials = GetPrimAccessMaterials();
  SetPrimAccessMaterials(&m_Materials);
  m_LinkedDraw.SetBonePrims(&m_Prims);
  m_pPreviousLinked = SetLinkedRenderer(&m_LinkedDraw);
  m_MeshSource.AddEntryTable(&m_LinkedDraw.GetEntryTable());
  m_pPreviousMeshSource = SetPhysicsMeshSource(&m_MeshSource);
}

ZRenderWintelD3DDll::~ZRenderWintelD3DDll() {
  Shutdown();
  SetPhysicsMeshSource(m_pPreviousMeshSource);
  SetLinkedRenderer(m_pPreviousLinked);
  SetPrimAccessMaterials(m_pPreviousMaterials);
  SetRenderResourceTable(m_pPreviousResources);
}

ZRenderModule* ZRenderWintelD3DDll::Create() { return ZNEW ZRenderWintelD3DDll(); }

void ZRenderWintelD3DDll::Init() {
  ReadVideoOptions();
  SetPrimStateLevel(1);
  RegisterRendererStartUp();
}

void ZRenderWintelD3DDll::Shutdown() {
  UnregisterRendererStartUp();
  ZD3DDeviceState& state = D3DState();
  // Render entries hold render objects of the materials, and the prim control reaches the
  // entries: both go before the materials do.
  if (ZD3DSharedResources* shared = ZD3DSharedResources::Get()) {
    m_Prims.SetRenderEntries(nullptr);
    m_LinkedDraw.SetLightGatherer(nullptr);
    shared->Draw().ReleaseAllEntries();
    shared->Draw().SetMaterials(nullptr);
  }
  // The materials' layers and textures belong to the device.
  m_Materials.Unload();
  m_Materials.SetTextures(nullptr);
  m_Materials.SetResource(nullptr);
  if (state.materials == &m_Materials) state.materials = nullptr;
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
  // After the device: it drew into this window.
  if (m_pGameWindow) m_pGameWindow->Destroy();
  m_pGameWindow.reset();
}

ZRenderStackEntry* ZRenderWintelD3DDll::CreateRenderer(void* windowHandle) {
  auto* window = static_cast<window::Window*>(windowHandle);
  if (!window) window = m_pGameWindow.get();
  auto* render = ZNEW ZRenderWintelD3D(g_pSys ? g_pSys->m_hInstance : nullptr, window);
  // A set-up failure throws with the renderer on the stack; whoever catches it empties the stack.
  if (!window) {
    OpenGameWindow(*render);
    window = m_pGameWindow.get();
  } else if (window == m_pGameWindow.get()) {
    render->AttachGameWindow(*window);
  }
  render->InitDevice(window);
  RebuildMaterials();
  return render;
}

void ZRenderWintelD3DDll::OpenGameWindow(ZRenderWintelD3D& render) {
  // Given no window, the renderer opens its own at the screen size, and the module keeps it
  // until the device that draws into it is gone.
  const int width = g_pSys ? g_pSys->m_iWidth : 0, height = g_pSys ? g_pSys->m_iHeight : 0;
  const bool fullScreen = g_pSys && g_pSys->m_bFullScreen;
  const int x = fullScreen || !g_pSys || g_pSys->m_iStartUpperX < 0 ? 0 : g_pSys->m_iStartUpperX;
  const int y = fullScreen || !g_pSys || g_pSys->m_iStartUpperY < 0 ? 0 : g_pSys->m_iStartUpperY;
  const char* title = g_pSys && *g_pSys->GetWindowTitle() ? g_pSys->GetWindowTitle() : "Direct3D";
  // The device made at the window's creation takes its back buffer from the screen size.
  render.SetScreenSize(width, height);
  const std::uint32_t exStyle = fullScreen ? window::kExStyleTopmost : window::kExStyleClientEdge;
  if (!render.CreateGameWindow(nullptr, title, window::kStyleOverlappedWindow, exStyle, {x, y, x + width, y + height},
                               nullptr)) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to create the game window (%d x %d)", width, height);
    throw ZExceptionRender("RenderWintel", text);
  }
  m_pGameWindow = render.TakeGameWindow();
}

bool ZRenderWintelD3DDll::PacesFrames() const {
  const ZD3DDeviceState& state = D3DState();
  if (!state.device || !state.presentsToDisplay || m_Options.vsyncOff) return false;
  return true;
}

bool ZRenderWintelD3DDll::GetTextureSize(std::uint32_t texture, std::uint32_t& width,
                                         std::uint32_t& height) {
  ZTextureManagerD3D* textures = D3DState().textures;
  // An id above the table stands for id - 2048; the white record stands in for 0, 2048 and ids
  // past the table, and is no scene texture.
  constexpr std::uint32_t kRecords = ZTextureManagerD3D::kRecords;
  const std::uint32_t id = texture > kRecords ? texture - kRecords : texture;
  if (!textures || id == 0 || id >= kRecords) return false;
  const ZTextureRecord* record = textures->GetTexture(texture, 0);
  if (!record->texture || record->width == 0 || record->height == 0) return false;
  width = record->width;
  height = record->height;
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

bool ZRenderWintelD3DDll::LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity,
                                        std::string& error, const std::function<void(float)>& progress) {
  ReleaseDrawEntries();
  AttachMaterials();
  if (capacity > 0xFFFFFFFFu) {
    m_Materials.Release();
    error = "the material data is larger than 4 GB";
    return false;
  }
  m_PrimMaterials.Reset();
  m_Materials.SetData(data, std::uint32_t(size), std::uint32_t(capacity));
  m_Materials.SetProgress(progress);
  const bool built = m_Materials.Build();
  m_Materials.SetProgress({});
  if (built) return true;
  error = m_Materials.DescribeIssues();
  m_Materials.Release();
  return false;
}

void ZRenderWintelD3DDll::AttachMaterials() {
  ZRenderMaterialBufferD3D& materials = m_Materials;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  materials.SetResource(shared ? &shared->Effects() : nullptr);
  materials.SetTextures(D3DState().textures);
  // The draw object makes its render objects from these materials, and the prim control's
  // entry calls reach the draw object's entries.
  if (shared) {
    shared->Draw().SetMaterials(&materials);
    m_Prims.SetRenderEntries(&shared->Draw().GetEntryTable());
    // Characters' lights come from the scene's light entries, which the device's draw object holds.
    m_LinkedDraw.SetLightGatherer(&shared->Draw());
  }
}

void ZRenderWintelD3DDll::RebuildMaterials() {
  ZRenderMaterialBufferD3D& materials = m_Materials;
  D3DState().materials = &materials;
  AttachMaterials();
  if (!materials.HasData()) return;
  materials.Unload();
  materials.Build();
}

void ZRenderWintelD3DDll::BeginPrimitives() {
  m_bPrimsInstalled = false;
  ClearPrimitives();
}

std::size_t ZRenderWintelD3DDll::PreparePrimitives(const std::uint8_t* data, std::size_t size) {
  // An empty entry is a scene without prims.
  if (size == 0) return 0;
  // Room for the dynamic area from the start: installing then keeps the block where it is.
  m_Compacted.reserve(size + primdata::kDynamicReserve);
  m_Compacted.assign(data, data + size);
  const std::size_t used = m_Prims.CompactPrimData(m_Compacted, size);
  if (!used) m_Compacted = std::vector<std::uint8_t>();
  return used;
}

void ZRenderWintelD3DDll::FinishPrimitives(std::size_t capacity) {
  if (!m_Compacted.empty() && m_Prims.InstallPrimData(std::move(m_Compacted), capacity)) {
    for (const auto& [id, block] : m_Prims.Resources()) {
      if (m_Resources.Add(id, block.data, block.size) != ZRenderResourcesD3D::AddResult::kAdded)
        Log("Scene prims: resource %u is refused by the resource table\n", unsigned(id));
    }
  }
  m_Compacted = std::vector<std::uint8_t>();
  m_bPrimsInstalled = true;
  // A scene is up: its characters take their ragdolls from the level's pool, made once and kept
  // (a character releases his ragdoll when his scene lets him go).
  if (!GetRagdollPool()) CreateRagdollPool();
}

void ZRenderWintelD3DDll::GetRunTimePrims(ZRunTimePrims& out) {
  const ZPrimRunTimeState state = m_Prims.Data().SaveRunTimeState();
  out = ZRunTimePrims();
  out.bytes = state.bytes;
  out.firstHandle = std::int32_t(state.firstHandle);
  out.offsets = state.offsets;
}

bool ZRenderWintelD3DDll::SetRunTimePrims(const ZRunTimePrims& prims) {
  ZPrimRunTimeState state;
  state.bytes = prims.bytes;
  state.firstHandle = std::uint32_t(prims.firstHandle);
  state.offsets = prims.offsets;
  std::string error;
  if (m_Prims.Data().RestoreRunTimeState(state, error)) return true;
  Log("Scene state: the run-time prims are refused: %s\n", error.c_str());
  return false;
}

void ZRenderWintelD3DDll::DrawFrame() {
  const float elapsed = g_pSys ? g_pSys->FrameSeconds() : 0.0f;
  const std::int32_t now = g_pSys ? g_pSys->GameTicks() : 0;
  m_LinkedDraw.UpdateLinkedObjects(elapsed, now, ++m_nDrawnFrames);
}

void ZRenderWintelD3DDll::ReleaseScene() {
  m_bPrimsInstalled = false;
  ReleaseDrawEntries();
  ClearPrimitives();
  m_Materials.Release();
  m_PrimMaterials.Reset();
}

void ZRenderWintelD3DDll::ClearPrimitives() {
  m_Prims.Clear();
  m_Resources.Clear();
  m_Compacted = std::vector<std::uint8_t>();
}

void ZRenderWintelD3DDll::RemoveEntryOfGeom(ZBaseGeom* record) {
  if (ZD3DSharedResources* shared = ZD3DSharedResources::Get()) shared->Draw().RemoveEntryOfGeom(record, true);
  m_LinkedDraw.RemoveEntryOfGeom(record, true);
}

void ZRenderWintelD3DDll::ReleaseDrawEntries() {
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (!shared) return;
  shared->Draw().ReleaseAllEntries();
  // Decal meshes are copies of the scene's prims on its records: they go with the entries.
  shared->Draw().GetDecals().ForgetAll();
}

}  // namespace vq
