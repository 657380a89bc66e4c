// ZRenderWintelD3DDll: the render module of the graphics device, the one the game makes at
// start-up (CreateD3DDll). It reads the video options, makes the renderer for the game's window
// and owns the process's device state with it (the device, its state manager and the shared
// resources go at Shutdown). A scene's texture data goes to the device's texture manager;
// until the renderer's own prim and material data land, those files go to the headless
// stand-in module it carries (skinned prims, post-filter resources, CPU bone posing), and it
// tells the renderer whether a scene's prims are in. Its post-filter draw side hands the
// post-filter events the device filters of the views that show their cameras.
// Asked for a renderer without a window, it has the renderer open its own game window at the
// screen size and keeps that window (for later renderers too) until the device is gone.
#pragma once

#include <memory>

#include "engine/drawing/_wintel/ZRenderWintelDll.h"
#include "engine/drawing/_wintel/renderd3d/decals/ZDecalControlD3D.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterDrawD3D.h"
#include "engine/drawing/standin/ZRenderModuleStandIn.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"

namespace vq {

class ZRenderWintelD3D;
namespace window {
class Window;
}

class ZRenderWintelD3DDll final : public ZRenderWintelDll, public ISceneRender {
 public:
  ZRenderWintelD3DDll();
  ~ZRenderWintelD3DDll() override;
  // The factory the game registers as its render module.
  static ZRenderModule* Create();

  void Init() override;
  void Shutdown() override;
  ZRenderStackEntry* CreateRenderer(void* windowHandle) override;
  // True while the renderer presents to a display with vsync on: presenting waits for the
  // refresh, which then paces the main loop.
  bool PacesFrames() const override;
  bool HasPrimData() const override { return m_bPrimsInstalled; }
  ZPrimControlBase* GetPrimControl() override { return m_StandIn.GetPrimControl(); }
  ISceneRender* GetSceneRender() override { return this; }
  // Decals go to the Direct3D draw object's decal controller.
  ZDecalControlBase* GetDecalControl() override { return &m_Decals; }
  ZRenderModuleStandIn& StandIn() { return m_StandIn; }
  ZPostFilterDrawD3D& PostFilters() { return m_PostFilters; }
  // The window the module's renderers opened for themselves; null while they use the system's.
  window::Window* GetGameWindow() const { return m_pGameWindow.get(); }

  // --- ISceneRender: the stand-in takes the data; the module notes the prims' coming and going.
  void SetSceneName(const char* name) override { m_StandIn.SetSceneName(name); }
  // The texture manager of the device makes the textures; without a device the data is only
  // checked, so a damaged entry fails the load all the same.
  bool LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) override;
  // The materials are built at once; the device's coming builds them again with its layers.
  bool LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity, std::string& error,
                     const std::function<void(float)>& progress) override;
  void BeginPrimitives() override;
  std::size_t PreparePrimitives(const std::uint8_t* data, std::size_t size) override {
    return m_StandIn.PreparePrimitives(data, size);
  }
  void FinishPrimitives(std::size_t capacity) override;
  void ResetGeometryMemory() override { m_StandIn.ResetGeometryMemory(); }
  void DrawFrame() override { m_StandIn.DrawFrame(); }
  // The draw object's entries refer to the scene's records: they go before the records do.
  void ReleaseDrawData() override { ReleaseDrawEntries(); }
  void RemoveEntryOfGeom(ZBaseGeom* record) override;
  void PurgeResource(std::uint32_t hash) override { m_StandIn.PurgeResource(hash); }
  void CreateFlatAreas(int count) override { m_StandIn.CreateFlatAreas(count); }
  void ReleaseScene() override;

 private:
  // The material buffer takes the device's effect resource and textures (none without them).
  void AttachMaterials();
  // After the device is made: the materials are built again on it.
  void RebuildMaterials();
  // The draw object's entries hold render objects of the scene's materials: they go before
  // the materials or the prims they were made from.
  void ReleaseDrawEntries();
  // Throws ZExceptionRender ("RenderWintel") when the window cannot be made.
  void OpenGameWindow(ZRenderWintelD3D& render);
  ZRenderModuleStandIn m_StandIn;
  ZDecalControlD3D m_Decals;
  ZPostFilterDrawD3D m_PostFilters;  // installs itself
  std::unique_ptr<window::Window> m_pGameWindow;
  bool m_bPrimsInstalled = false;
};

}  // namespace vq
