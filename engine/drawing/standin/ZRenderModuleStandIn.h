// ZRenderModuleStandIn: the headless render module that serves a scene's prims until the
// renderer lands. It draws nothing; its scene side takes a scene load's files and hands the
// package's "prm" entry to its prim control (ZPrimControlWintel: compacted, then installed),
// which then answers the prim queries of the scene's geoms: a geom whose record names a model
// with bones finds its skeleton through GetPrimControl()->GetBonePrim(record's prim) and the
// bone resources its render entry binds to through GetBoneResources. Textures are checked and
// geometry memory is dropped; the mat entry is built into the module's material buffer (no
// layers without a device), which gives the meshes their accessors; ZMaterialsStandIn answers
// the prim control's material questions and keeps the materials' use counts. A scene's prims
// live from the load's BeginPrimitives until the scene is released or the next load begins; its
// materials until the scene is released or the next mat entry comes. While the module lives it
// is the linked objects' renderer: their skinned render entries bind to its prims' bone
// resources through its draw object (ZRenderDraw), and each drawn frame that draw object runs
// the skeleton update of every skinned character.
// The prim data's resource directory fills the module's resource table (ZRenderResourcesStandIn),
// installed as the renderer's table while the module lives: a loaded scene's post-filter events
// find their parameter sets, palette bank, box table, animations and lists there. It is emptied
// with the prims. Its prims' meshes are physics's mesh source (ZPhysicsMeshSourceD3D) while it
// lives. Installations nest: a module goes before what was installed ahead of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZPhysicsMeshSourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/standin/ZMaterialsStandIn.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/standin/ZRenderResourcesStandIn.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {

class ZRenderModuleStandIn final : public ZRenderModule, public ISceneRender {
 public:
  // The draw object of a module without a device: it has skinned entries and runs their
  // skeleton update, but makes no views.
  class HeadlessDraw final : public ZRenderDraw {
   public:
    IView* CreateViewObject(ZRender* render, int index, int key) override {
      (void)render, (void)index, (void)key;
      return nullptr;
    }
  };

  ZRenderModuleStandIn();
  ~ZRenderModuleStandIn() override;
  ZRenderModuleStandIn(const ZRenderModuleStandIn&) = delete;
  ZRenderModuleStandIn& operator=(const ZRenderModuleStandIn&) = delete;
  // The factory the start-up registers as the default render module (ZNEW'd, freed by the
  // system interface).
  static ZRenderModule* Create();

  ZPrimControlBase* GetPrimControl() override { return &m_Prims; }
  ISceneRender* GetSceneRender() override { return this; }
  ZPrimControlWintel& Prims() { return m_Prims; }
  ZRenderResourcesStandIn& Resources() { return m_Resources; }
  // The draw object that holds the linked objects' skinned entries and runs their skeleton update.
  ZRenderDraw& LinkedDraw() { return m_Draw; }
  ZRenderMaterialBufferD3D& Materials() { return m_Materials; }
  // What the prim control asks of the materials: names, record layouts, ranks, use counts.
  ZMaterialsStandIn& PrimMaterials() { return m_PrimMaterials; }

  // --- ISceneRender
  void SetSceneName(const char* name) override { m_Prims.SetSceneName(name ? name : ""); }
  // Makes no textures but checks the data, so a damaged entry fails the load here too.
  bool LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) override;
  // Builds the materials (without a device: classes, sub-classes and instances, no layers),
  // so a damaged entry fails the load here too; they answer the prim accessors' choice.
  bool LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity, std::string& error,
                     const std::function<void(float)>& progress) override;
  void BeginPrimitives() override { Clear(); }
  // Compacts the prm entry (a refused entry leaves the scene without prims; the load goes on).
  std::size_t PreparePrimitives(const std::uint8_t* data, std::size_t size) override;
  // Installs the compacted data with room for `capacity` bytes; fills the resource table.
  void FinishPrimitives(std::size_t capacity) override;
  // The run-time prims of a saved state, and putting them back (false: they do not fit).
  void GetRunTimePrims(ZRunTimePrims& out) override;
  bool SetRunTimePrims(const ZRunTimePrims& prims) override;
  void ResetGeometryMemory() override {}
  void RemoveEntryOfGeom(ZBaseGeom* record) override { m_Draw.RemoveEntryOfGeom(record, true); }
  void PurgeResource(std::uint32_t hash) override { (void)hash; }
  void CreateFlatAreas(int count) override { (void)count; }
  // Prims, resources and materials go.
  void ReleaseScene() override;
  // The draw pass: the skeleton update of every skinned linked object
  // (ZRenderDraw::UpdateLinkedObjects) over the system interface's frame step.
  void DrawFrame() override;

 private:
  // Prims and resources go.
  void Clear();

  ZRenderResourcesStandIn m_Resources;
  ZRenderResourceTable* m_pPreviousResources = nullptr;
  ZRenderMaterialBufferD3D m_Materials;  // the prim accessors' materials while the module lives
  IPrimAccessMaterials* m_pPreviousMaterials = nullptr;
  ZMaterialsStandIn m_PrimMaterials{m_Materials.Table(), m_Materials.Data(), &m_Materials};  // before the prims
  ZPrimControlWintel m_Prims;
  std::vector<std::uint8_t> m_Compacted;  // between PreparePrimitives and FinishPrimitives
  HeadlessDraw m_Draw;  // the linked objects' renderer while the module lives
  ZLinkedRenderer* m_pPreviousLinked = nullptr;
  // What physics reads and writes of the prims' meshes while the module lives.
  ZPhysicsMeshSourceD3D m_MeshSource{m_Prims};
  IPhysicsMeshSource* m_pPreviousMeshSource = nullptr;
  int m_nDrawnFrames = 0;
};

}  // namespace vq
