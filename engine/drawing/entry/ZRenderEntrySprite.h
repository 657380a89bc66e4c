// ZRenderEntrySprite: a keyed entry that draws one sprite prim. Its key is the sprite prim's
// reference; it makes its one item when it is made and always reports every level current.
// With a nonzero view-space value it draws in view space. Its sprite block (render memory
// the scene object rewrites every frame, borrowed for the frame) holds the records it draws;
// without one it draws nothing.
#pragma once

#include "engine/drawing/entry/ZRenderEntry.h"

namespace vq {

namespace primsprite {
struct ZSpriteBlock;
}

class ZRenderEntrySprite : public ZRenderEntry {
 public:
  // The key must name a sprite prim; one that does not leaves the entry invalid.
  explicit ZRenderEntrySprite(const ZRenderEntryRequest& request);

  void PrepareItems(ZLodRequest& request) override;
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  int GetKind() const override { return kRenderEntrySprite; }
  PrimRef GetPrim() const override { return m_lKey; }

  const primsprite::ZSpriteBlock* GetSpriteBlock() const { return m_pSpriteBlock; }
  void SetSpriteBlock(const primsprite::ZSpriteBlock* block) { m_pSpriteBlock = block; }

 private:
  const primsprite::ZSpriteBlock* m_pSpriteBlock = nullptr;
};

}  // namespace vq
