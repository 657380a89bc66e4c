#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderViewD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

namespace vq {

// The views go while this object's own entry release still runs.
ZRenderDrawD3D::~ZRenderDrawD3D() { Shutdown(); }

IView* ZRenderDrawD3D::CreateViewObject(ZRender* render, int index, int key) {
  return new (ZSourceTag{"engine\\drawing\\_wintel\\renderd3d\\renderdrawd3d", 794})
      ZRenderViewD3D(render, this, index, key);
}

void ZRenderDrawD3D::PrepareFrame() { ZRenderDraw::PrepareFrame(); }

void ZRenderDrawD3D::DrawFrame(ZRender* render) { (void)render; }

void ZRenderDrawD3D::GatherEntryLights(ZRenderEntry* entry, void* argument) { (void)entry, (void)argument; }

void ZRenderDrawD3D::AddLightReceiverPair(std::uint32_t lightKey, std::uint32_t receiverKey) {
  if (m_nPairs >= kMaxPairs) return;
  m_Pairs[m_nPairs++] = {lightKey, receiverKey};
}

bool ZRenderDrawD3D::HasLightReceiverPair(std::uint32_t lightKey, std::uint32_t receiverKey) const {
  for (int i = 0; i < m_nPairs; ++i)
    if (m_Pairs[i].light == lightKey && m_Pairs[i].receiver == receiverKey) return true;
  return false;
}

int ZRenderDrawD3D::WriteLayerDrawList(ZRenderCommandList& list, ZRenderItem* const* items, int count, int layer,
                                       std::uint8_t viewLayers, std::uint8_t blend) {
  (void)list, (void)items, (void)count, (void)layer, (void)viewLayers, (void)blend;
  return 0;
}

int ZRenderDrawD3D::WriteEntryDrawList(ZRenderCommandList& list, IView* view, ZRenderEntry* const* entries, int count,
                                       const ZLodRequest& sortData, int layer, std::uint8_t viewLayers,
                                       std::uint8_t blend) {
  (void)list, (void)view, (void)entries, (void)count, (void)sortData, (void)layer, (void)viewLayers, (void)blend;
  return 0;
}

int ZRenderDrawD3D::BuildSortedDrawItems(ZRenderItem** out, int already, ZRenderEntry* const* entries, int count,
                                         const ZLodRequest& sortData) {
  (void)out, (void)entries, (void)count, (void)sortData;
  return already;
}

bool ZRenderDrawD3D::ComputeScreenRect(float out[4], const ZVec3* points, int count, const ZCAMERA& camera,
                                       const IView& view, const ZRenderWintelD3D& renderer) {
  (void)out, (void)points, (void)count, (void)camera, (void)view, (void)renderer;
  return false;
}

void ZRenderDrawD3D::BuildLightProjection(d3d9::Matrix& out, const std::uint8_t* lightPrim, float farDistance) {
  (void)out, (void)lightPrim, (void)farDistance;
}

}  // namespace vq
