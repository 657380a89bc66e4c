/*
 * Storing a pair updates the layer mask in the same call, so the mask and the pair array cannot
 * disagree.
 */
#include "engine/drawing/material/ZRenderMaterialInstance.h"

#include "common/basic/ZAssert.h"

namespace vq {

void ZRenderMaterialInstance::SetBinderPair(int layer, std::unique_ptr<ZRenderBinderListPair> pair) {
  VQ_ASSERT(layer >= 0 && layer < ZRenderMaterialSubClass::kLayers);
  if (pair)
    m_lLayerMask |= 1u << layer;
  else
    m_lLayerMask &= ~(1u << layer);
  // The pair held before is destroyed here, so pointers GetBinderPair gave for this layer dangle
  // afterwards.
  m_pPairs[layer] = std::move(pair);
}

ZRenderBinderListPair* ZRenderMaterialInstance::GetBinderPair(int layer) const {
  VQ_ASSERT(layer >= 0 && layer < ZRenderMaterialSubClass::kLayers);
  return m_pPairs[layer].get();
}

}  // namespace vq
