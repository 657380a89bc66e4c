// ZRenderModuleStandIn: the headless render module that serves a scene's prims until the
// renderer lands. It draws nothing; its scene side takes a scene load's files and hands the
// package's "prm" entry to its prim control (ZPrimControlWintel: compacted, then installed),
// which then answers the prim queries of the scene's geoms: a geom whose record names a model
// with bones finds its skeleton through GetPrimControl()->GetBonePrim(record's prim) and the
// bone resources its render entry binds to through GetBoneResources. The material data gives
// the meshes their accessors and the materials their use counts (ZMaterialsStandIn); textures
// and geometry memory are taken and dropped. A scene's prims live from the load's BeginPrimitives until the scene is released or
// the next load begins. While the module lives it is the linked objects' renderer: their
// skinned render entries bind to its prims' bone resources (ZLinkedRenderStandIn), and each
// drawn frame it poses their bones.
// The prim data's resource directory fills the module's resource table (ZRenderResourcesStandIn),
// installed as the renderer's table while the module lives, and the module's in-memory post
// filters (ZPostFilterDrawStandIn) are the renderer's post filters for as long: a loaded
// scene's post-filter events find their parameter sets, palette bank, box table, animations
// and lists there and blend into a camera's filter, which tools and tests read back. Both are
// emptied with the prims. Installations nest: a module goes before what was installed ahead
// of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/drawing/standin/ZLinkedRenderStandIn.h"
#include "engine/drawing/standin/ZMaterialsStandIn.h"
#include "engine/drawing/standin/ZPostFilterStandIn.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/standin/ZRenderResourcesStandIn.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {

class ZRenderModuleStandIn final : public ZRenderModule, public ISceneRender {
 public:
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
  ZMaterialsStandIn& Materials() { return m_Materials; }
  ZRenderResourcesStandIn& Resources() { return m_Resources; }
  ZPostFilterDrawStandIn& PostFilters() { return m_PostFilters; }

  // --- ISceneRender
  void SetSceneName(const char* name) override { m_Prims.SetSceneName(name ? name : ""); }
  // Makes no textures but checks the data, so a damaged entry fails the load here too.
  bool LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) override;
  // Reads the class and material tables: the mesh accessors and use counts of the materials
  // (ZMaterialsStandIn); nothing is built from them. They stay until the scene is released.
  void LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity) override {
    (void)capacity;
    m_Materials.Load(data, size);
  }
  void BeginPrimitives() override { Clear(); }
  // Compacts the prm entry (a refused entry leaves the scene without prims; the load goes on).
  std::size_t PreparePrimitives(const std::uint8_t* data, std::size_t size) override;
  // Installs the compacted data with room for `capacity` bytes; fills the resource table.
  void FinishPrimitives(std::size_t capacity) override;
  // The run-time prims of a saved state, and putting them back (false: they do not fit).
  void GetRunTimePrims(ZRunTimePrims& out) override;
  bool SetRunTimePrims(const ZRunTimePrims& prims) override;
  void ResetGeometryMemory() override {}
  void PurgeResource(std::uint32_t hash) override { (void)hash; }
  void CreateFlatAreas(int count) override { (void)count; }
  void ReleaseScene() override {
    Clear();
    m_Materials.Clear();
  }
  // The draw pass: the bones of every skinned linked object (ZLinkedRenderStandIn::UpdateBones)
  // over the system interface's frame step.
  void DrawFrame() override;

 private:
  // Prims, resources and post filters go.
  void Clear();

  ZRenderResourcesStandIn m_Resources;
  ZRenderResourceTable* m_pPreviousResources = nullptr;
  ZPostFilterDrawStandIn m_PostFilters;  // installs itself
  ZMaterialsStandIn m_Materials;         // before the prims, which ask it
  ZPrimControlWintel m_Prims;
  std::vector<std::uint8_t> m_Compacted;  // between PreparePrimitives and FinishPrimitives
  ZLinkedRenderStandIn m_LinkedRenderer{m_Prims};
  int m_nDrawnFrames = 0;
};

}  // namespace vq
