/*
 * Routes drawing calls to the layer that BeginLayer made current. BeginLayer has to come before
 * the pass, binder and hook calls, because they carry no layer index of their own. Where the
 * current slot is empty they do nothing, and EndLayer leaves the index as it was.
 */
#include "engine/drawing/material/ZRenderMaterialSubClass.h"

#include "common/basic/ZAssert.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"

namespace vq {

void ZRenderMaterialSubClass::SetLayer(int index, ZRenderMaterialLayer* layer) {
  VQ_ASSERT(index >= 0 && index < kLayers);
  m_pLayers[index] = layer;
}

ZRenderMaterialLayer* ZRenderMaterialSubClass::GetLayer(int index) const {
  VQ_ASSERT(index >= 0 && index < kLayers);
  return m_pLayers[index];
}

void ZRenderMaterialSubClass::NotifyLayers() {
  for (ZRenderMaterialLayer* layer : m_pLayers)
    if (layer) layer->NotifyHook();
}

int ZRenderMaterialSubClass::BeginLayer(int index, std::uint32_t argument) {
  VQ_ASSERT(index >= 0 && index < kLayers);
  // Stored even when the slot is empty, so that later calls find no layer instead of reaching the
  // previous one.
  m_nCurrentLayer = std::uint8_t(index);
  ZRenderMaterialLayer* layer = Current();
  return layer ? layer->Begin(*this, argument) : 0;
}

void ZRenderMaterialSubClass::EndLayer() {
  if (ZRenderMaterialLayer* layer = Current()) layer->End();
}

void ZRenderMaterialSubClass::BeginPass(int pass, std::uint32_t argument) {
  m_nCurrentPass = std::uint8_t(pass);
  if (ZRenderMaterialLayer* layer = Current()) layer->BeginPass(pass, argument);
}

void ZRenderMaterialSubClass::EndPass() {
  if (ZRenderMaterialLayer* layer = Current()) layer->EndPass();
}

void ZRenderMaterialSubClass::ApplyMaterialBinders(ZRenderMaterialInstance& instance,
                                                   ZMaterialDrawContext& context) {
  ZRenderMaterialLayer* layer = Current();
  // The pair is taken at the current layer's index, so binders built for one layer are not handed
  // to another.
  ZRenderBinderListPair* pair = instance.GetBinderPair(m_nCurrentLayer);
  if (layer && pair) layer->ApplyMaterialBinders(instance, *pair, context);
}

void ZRenderMaterialSubClass::LayerHook() {
  if (ZRenderMaterialLayer* layer = Current()) layer->Hook();
}

}  // namespace vq
