// ZRenderWintelD3DDll: the render module of the graphics device, the one the game makes at
// start-up (CreateD3DDll). It reads the video options, makes the renderer for the game's window
// and owns the process's device state with it (the device, its state manager and the shared
// resources go at Shutdown). A scene's texture data goes to the device's texture manager.
// Its scene side takes the rest of a scene load's files: the package's "prm" entry goes to its
// prim control (ZPrimControlWintel: compacted, then installed), which then answers the prim
// queries of the scene's geoms: a geom whose record names a model with bones finds its
// skeleton through GetPrimControl()->GetBonePrim(record's prim) and the bone resources its
// render entry binds to through GetBoneResources. The mat entry is built into the module's
// material buffer at once (without a device: classes, sub-classes and instances, no layers),
// which gives the meshes their accessors; ZPrimMaterialsD3D answers the prim control's
// material questions and keeps the materials' use counts. A scene's prims live from the
// load's BeginPrimitives until the scene is released or the next load begins; its materials
// until the scene is released or the next mat entry comes; it tells the renderer whether a
// scene's prims are in. The prim data's resource directory fills the module's resource table
// (ZRenderResourcesD3D, emptied with the prims): a loaded scene's post-filter events find
// their parameter sets, palette bank, box table, animations and lists there.
// While the module lives it is the linked objects' renderer: their skinned render entries bind
// to its prims' bone resources through its linked draw object, and each drawn frame that draw
// object runs the skeleton update of every skinned character. Its prims' meshes are physics's
// mesh source (ZPhysicsMeshSourceD3D). Installations nest: a module goes before what was
// installed ahead of it. Its post-filter draw side hands the post-filter events the device
// filters of the views that show their cameras.
// Asked for a renderer without a window, it has the renderer open its own game window at the
// screen size and keeps that window (for later renderers too) until the device is gone.
#pragma once

#include <memory>
#include <vector>

#include "engine/drawing/_wintel/ZRenderWintelDll.h"
#include "engine/drawing/_wintel/renderd3d/decals/ZDecalControlD3D.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZPhysicsMeshSourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderResourcesD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZPrimMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"

namespace vq {

class ZRenderWintelD3D;
namespace window {
class Window;
}

class ZRenderWintelD3DDll final : public ZRenderWintelDll, public ISceneRender {
 public:
  // The draw object of the linked objects: it has their skinned entries and runs their
  // skeleton update, but makes no views (the device's draw object makes those).
  class LinkedObjectsDraw final : public ZRenderDraw {
   public:
    IView* CreateViewObject(ZRender* render, int index, int key) override {
      (void)render, (void)index, (void)key;
      return nullptr;
    }
  };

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
  ZPrimControlBase* GetPrimControl() override { return &m_Prims; }
  bool GetTextureSize(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) override;
  ISceneRender* GetSceneRender() override { return this; }
  // Decals go to the Direct3D draw object's decal controller.
  ZDecalControlBase* GetDecalControl() override { return &m_Decals; }
  ZPrimControlWintel& Prims() { return m_Prims; }
  ZRenderResourcesD3D& Resources() { return m_Resources; }
  // The draw object that holds the linked objects' skinned entries and runs their skeleton update.
  ZRenderDraw& LinkedDraw() { return m_LinkedDraw; }
  ZRenderMaterialBufferD3D& Materials() { return m_Materials; }
  // What the prim control asks of the materials: names, record layouts, ranks, use counts.
  ZPrimMaterialsD3D& PrimMaterials() { return m_PrimMaterials; }
  ZPostFilterDrawD3D& PostFilters() { return m_PostFilters; }
  // The window the module's renderers opened for themselves; null while they use the system's.
  window::Window* GetGameWindow() const { return m_pGameWindow.get(); }

  // --- ISceneRender
  void SetSceneName(const char* name) override { m_Prims.SetSceneName(name ? name : ""); }
  // The texture manager of the device makes the textures; without a device the data is only
  // checked, so a damaged entry fails the load all the same.
  bool LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) override;
  // The materials are built at once (a damaged entry fails the load here); the device's coming
  // builds them again with its layers.
  bool LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity, std::string& error,
                     const std::function<void(float)>& progress) override;
  void BeginPrimitives() override;
  // Compacts the prm entry (a refused entry leaves the scene without prims; the load goes on).
  std::size_t PreparePrimitives(const std::uint8_t* data, std::size_t size) override;
  // Installs the compacted data with room for `capacity` bytes; fills the resource table.
  void FinishPrimitives(std::size_t capacity) override;
  // The run-time prims of a saved state, and putting them back (false: they do not fit).
  void GetRunTimePrims(ZRunTimePrims& out) override;
  bool SetRunTimePrims(const ZRunTimePrims& prims) override;
  void ResetGeometryMemory() override {}
  // The draw pass of the linked objects: the skeleton update of every skinned one
  // (ZRenderDraw::UpdateLinkedObjects) over the system interface's frame step.
  void DrawFrame() override;
  // The draw object's entries refer to the scene's records: they go before the records do.
  void ReleaseDrawData() override { ReleaseDrawEntries(); }
  void RemoveEntryOfGeom(ZBaseGeom* record) override;
  void PurgeResource(std::uint32_t hash) override { (void)hash; }
  void CreateFlatAreas(int count) override { (void)count; }
  // Draw entries, prims, resources and materials go.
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
  // Prims and resources go.
  void ClearPrimitives();

  ZRenderResourcesD3D m_Resources;
  ZRenderResourceTable* m_pPreviousResources = nullptr;
  ZRenderMaterialBufferD3D m_Materials;  // the prim accessors' materials while the module lives
  IPrimAccessMaterials* m_pPreviousMaterials = nullptr;
  ZPrimMaterialsD3D m_PrimMaterials{m_Materials.Table(), m_Materials.Data(), &m_Materials};  // before the prims
  ZPrimControlWintel m_Prims;
  std::vector<std::uint8_t> m_Compacted;  // between PreparePrimitives and FinishPrimitives
  LinkedObjectsDraw m_LinkedDraw;         // the linked objects' renderer while the module lives
  ZLinkedRenderer* m_pPreviousLinked = nullptr;
  // What physics reads and writes of the prims' meshes while the module lives.
  ZPhysicsMeshSourceD3D m_MeshSource{m_Prims};
  IPhysicsMeshSource* m_pPreviousMeshSource = nullptr;
  int m_nDrawnFrames = 0;
  ZDecalControlD3D m_Decals;
  ZPostFilterDrawD3D m_PostFilters;  // installs itself
  std::unique_ptr<window::Window> m_pGameWindow;
  bool m_bPrimsInstalled = false;
};

}  // namespace vq
