/*
 * Builds a render entry around one sprite prim and fills its draw call with the entry's transform,
 * taken into the view's frame when a view-space value is set.
 */
#include "engine/drawing/entry/ZRenderEntrySprite.h"

#include "common/basic/ZLog.h"
#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"

namespace vq {

ZRenderEntrySprite::ZRenderEntrySprite(const ZRenderEntryRequest& request) : ZRenderEntry(request) {
  m_lKey = request.m_lKey;
  if (ViewEntryPrim(m_lKey).Type() != primdata::kTypeSprite) {
    Log("Render entry: key %#x is not a sprite prim; no sprite entry is made\n", unsigned(m_lKey));
    m_nState |= entrystate::kInvalid;
    return;
  }
  // Without a host, or when the host makes no instance, the entry stays valid but has no item. The
  // item is requested as shared, not unique, and without a geom record.
  ZRenderItem* item = m_pHost ? m_pHost->CreateRenderObjectInstance(m_lKey, this, nullptr, false) : nullptr;
  if (item) {
    InitDrawItem(item, 0xFF, 1, 0, 0);
    AppendItems(&item, 1);
  }
  m_nCurLevels = 0xFF;
}

void ZRenderEntrySprite::PrepareItems(ZLodRequest& request) {
  (void)request;
  m_nCurLevels = 0xFF;
}

void ZRenderEntrySprite::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  (void)request;
  call.m_Transform = m_Transform;
  if (m_lViewSpace == 0) return;
  // Into the frame of the view: the rotation's rows and the position relative to the eye.
  const ZMatPos view{call.m_mViewRotation, call.m_vViewPosition};
  ZMatPos::ToLocal(view, call.m_Transform.rot, call.m_Transform.pos);
}

}  // namespace vq
