// ZRenderEntrySprite: a keyed entry that draws one sprite prim. Its key is the sprite prim's
// reference; it makes its one item when it is made and always reports every level current.
// With a nonzero view-space value it draws in view space.
#pragma once

#include "engine/drawing/entry/ZRenderEntry.h"

namespace vq {

class ZRenderEntrySprite : public ZRenderEntry {
 public:
  // The key must name a sprite prim; one that does not leaves the entry invalid.
  explicit ZRenderEntrySprite(const ZRenderEntryRequest& request);

  void PrepareItems(ZLodRequest& request) override;
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  int GetKind() const override { return kRenderEntrySprite; }
  PrimRef GetPrim() const override { return m_lKey; }
};

}  // namespace vq
