/*
 * Runs the scene side of a render module without a device. Its constructor puts the module's own
 * objects in place of the global resource table, accessor materials, linked renderer and physics
 * mesh source, and the destructor puts the former ones back. Prim data passes through m_Compacted:
 * PreparePrimitives fills it, FinishPrimitives installs it and lists its resources. Each drawn
 * frame only advances the linked objects.
 */
#include "engine/drawing/standin/ZRenderModuleStandIn.h"

#include <string>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

bool ZRenderModuleStandIn::LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) {
  ZTextureLoadReport report;
  ZTextureData check;
  // The textures are read into a local object that is dropped on return; only the report's verdict
  // and text leave this method.
  check.Read(data, size, report);
  error = report.Describe();
  return report.Clean();
}

ZRenderModuleStandIn::ZRenderModuleStandIn() {
  SetModule(nullptr, "Headless");
  m_Prims.SetMaterialSource(&m_PrimMaterials);
  m_pPreviousResources = SetRenderResourceTable(&m_Resources);
  // This setter's result is not used for the former value, so it is read before being replaced.
  m_pPreviousMaterials = GetPrimAccessMaterials();
  SetPrimAccessMaterials(&m_Materials);
  m_Draw.SetBonePrims(&m_Prims);
  m_pPreviousLinked = SetLinkedRenderer(&m_Draw);
  m_MeshSource.AddEntryTable(&m_Draw.GetEntryTable());
  m_pPreviousMeshSource = SetPhysicsMeshSource(&m_MeshSource);
}

ZRenderModuleStandIn::~ZRenderModuleStandIn() {
  // Restores in the reverse order of the constructor, while the members being uninstalled still
  // exist.
  SetPhysicsMeshSource(m_pPreviousMeshSource);
  SetLinkedRenderer(m_pPreviousLinked);
  SetPrimAccessMaterials(m_pPreviousMaterials);
  SetRenderResourceTable(m_pPreviousResources);
}

bool ZRenderModuleStandIn::LoadMaterials(const std::uint8_t* data, std::size_t size, std::size_t capacity,
                                         std::string& error, const std::function<void(float)>& progress) {
  // Tested before the casts to 32 bits below, which would cut a larger capacity short. The
  // materials held so far are released on this path as well.
  if (capacity > 0xFFFFFFFFu) {
    m_Materials.Release();
    error = "the material data is larger than 4 GB";
    return false;
  }
  m_PrimMaterials.Reset();
  m_Materials.SetData(data, std::uint32_t(size), std::uint32_t(capacity));
  m_Materials.SetProgress(progress);
  const bool built = m_Materials.Build();
  // Drops the caller's callback, so it is not kept beyond this load.
  m_Materials.SetProgress({});
  if (built) return true;
  error = m_Materials.DescribeIssues();
  m_Materials.Release();
  return false;
}

void ZRenderModuleStandIn::ReleaseScene() {
  Clear();
  m_Materials.Release();
  m_PrimMaterials.Reset();
}

void ZRenderModuleStandIn::Clear() {
  m_Prims.Clear();
  m_Resources.Clear();
  // Assigning a new vector gives the storage back, where clear() would keep the capacity.
  m_Compacted = std::vector<std::uint8_t>();
}

ZRenderModule* ZRenderModuleStandIn::Create() { return ZNEW ZRenderModuleStandIn(); }

std::size_t ZRenderModuleStandIn::PreparePrimitives(const std::uint8_t* data, std::size_t size) {
  // An empty entry is a scene without prims.
  if (size == 0) return 0;
  // Room for the dynamic area from the start: installing then keeps the block where it is.
  m_Compacted.reserve(size + primdata::kDynamicReserve);
  m_Compacted.assign(data, data + size);
  const std::size_t used = m_Prims.CompactPrimData(m_Compacted, size);
  // A result of 0 means the entry was refused; the empty buffer then makes FinishPrimitives do
  // nothing.
  if (!used) m_Compacted = std::vector<std::uint8_t>();
  return used;
}

void ZRenderModuleStandIn::FinishPrimitives(std::size_t capacity) {
  if (m_Compacted.empty()) return;
  if (m_Prims.InstallPrimData(std::move(m_Compacted), capacity)) {
    for (const auto& [id, block] : m_Prims.Resources()) {
      // A refused resource is only logged, and the loop goes on with the others.
      if (m_Resources.Add(id, block.data, block.size) != ZRenderResourcesStandIn::AddResult::kAdded)
        Log("Scene prims: resource %u is refused by the resource table\n", unsigned(id));
    }
  }
  // Leaves the buffer empty whether the install took the data or refused it, so a second call
  // returns at once.
  m_Compacted = std::vector<std::uint8_t>();
}

void ZRenderModuleStandIn::GetRunTimePrims(ZRunTimePrims& out) {
  const ZPrimRunTimeState state = m_Prims.Data().SaveRunTimeState();
  out = ZRunTimePrims();
  out.bytes = state.bytes;
  out.firstHandle = std::int32_t(state.firstHandle);
  out.offsets = state.offsets;
}

bool ZRenderModuleStandIn::SetRunTimePrims(const ZRunTimePrims& prims) {
  ZPrimRunTimeState state;
  state.bytes = prims.bytes;
  state.firstHandle = std::uint32_t(prims.firstHandle);
  state.offsets = prims.offsets;
  std::string error;
  // RestoreRunTimeState decides whether the state fits; its reason for a refusal goes to the log
  // and the caller gets just false.
  if (m_Prims.Data().RestoreRunTimeState(state, error)) return true;
  Log("Scene state: the run-time prims are refused: %s\n", error.c_str());
  return false;
}

void ZRenderModuleStandIn::DrawFrame() {
  // Without a system interface the update still runs, with no time passed, and the frame count
  // still rises, starting at 1.
  const float elapsed = g_pSys ? g_pSys->FrameSeconds() : 0.0f;
  const std::int32_t now = g_pSys ? g_pSys->GameTicks() : 0;
  m_Draw.UpdateLinkedObjects(elapsed, now, ++m_nDrawnFrames);
}

}  // namespace vq
