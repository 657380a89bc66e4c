#include "engine/drawing/standin/ZRenderModuleStandIn.h"

#include <string>

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

bool ZRenderModuleStandIn::LoadTextures(const std::uint8_t* data, std::size_t size, std::string& error) {
  ZTextureLoadReport report;
  ZTextureData check;
  check.Read(data, size, report);
  error = report.Describe();
  return report.Clean();
}

ZRenderModuleStandIn::ZRenderModuleStandIn() {
  SetModule(nullptr, "Headless");
  m_pPreviousResources = SetRenderResourceTable(&m_Resources);
  m_Prims.SetResourceSink(&m_Resources);
}

ZRenderModuleStandIn::~ZRenderModuleStandIn() { SetRenderResourceTable(m_pPreviousResources); }

void ZRenderModuleStandIn::Clear() {
  m_Prims.Clear();
  m_PostFilters.Clear();
}

ZRenderModule* ZRenderModuleStandIn::Create() { return ZNEW ZRenderModuleStandIn(); }

std::size_t ZRenderModuleStandIn::PreparePrimitives(const std::uint8_t* data, std::size_t size) {
  // The load's own log line names the scene these prims belong to.
  return m_Prims.LoadPrimitives(data, size, std::string());
}

void ZRenderModuleStandIn::DrawFrame() {
  std::int32_t elapsed = 0, now = 0;
  if (g_pSys) {
    // The frame clock is a time stamp (pauses taken out); a frame's time is its step.
    const ZFrameTimer& timer = g_pSys->Timer();
    elapsed = std::int32_t(std::uint32_t(timer.m_lFrameTime) - std::uint32_t(timer.m_lPrevFrameTime));
    now = g_pSys->GameTicks();
  }
  m_LinkedRenderer.UpdateBones(float(elapsed) / 1024.0f, now, ++m_nDrawnFrames);
}

}  // namespace vq
