// A record's render prim as the renderer sees it: its box under a transform, and a copy of a
// shared prim for a record that is about to change it.
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// Frames after which a prim that is already a record's own is not copied again.
constexpr std::int32_t kPrimCopyFrames = 100;

std::int32_t FrameCount() { return g_pSys ? g_pSys->Timer().m_lFrameCount : 0; }

}  // namespace

bool ZBaseGeom::GetPrimBox(ZVec3& center, ZVec3& halfSize, const ZMatPos& transform) const {
  return m_RenderPrim && GetSceneHooks().GetPrimBox(m_RenderPrim, transform, center, halfSize);
}

void ZBaseGeom::MakePrimUnique() {
  if (!m_RenderPrim) return;
  ZSceneHooks& hooks = GetSceneHooks();
  if (FrameCount() > kPrimCopyFrames && hooks.IsPrimUnique(m_RenderPrim)) return;
  const std::uint32_t copy = hooks.CopyPrim(m_RenderPrim);
  if (copy) SetRenderPrim(copy);
}

}  // namespace vq
