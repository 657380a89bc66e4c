/*
 * Draws a material layer by running one technique of an effect it borrows. Begin and BeginPass
 * open the technique and a pass, the two Apply methods write parameters through the binder lists
 * that BuildBinders had filled, and EndPass and End close in reverse. A technique handle of 0
 * turns the drawing calls into no-ops.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialLayerD3DFX.h"

#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBinderParserD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/drawing/material/ZRenderBinder.h"

namespace vq {

ZRenderMaterialLayerD3DFX::ZRenderMaterialLayerD3DFX(const char* name, ZEffectEntryD3DFX* effect,
                                                     d3dx9::Handle technique, std::uint32_t quality)
    : m_pName(name), m_pEffect(effect), m_Technique(technique), m_lQuality(quality) {
  if (m_Technique && m_pEffect && m_pEffect->effect) m_pEffect->effect->GetTechniqueDesc(m_Technique, &m_Desc);
  // Clearing the handle here lets the other methods test m_Technique alone before they dereference
  // the effect.
  if (!m_pEffect || !m_pEffect->effect) m_Technique = 0;
}

int ZRenderMaterialLayerD3DFX::Begin(ZRenderMaterialSubClass&, std::uint32_t) {
  if (!m_Technique) return 0;
  d3dx9::Effect& effect = *m_pEffect->effect;
  std::uint32_t passes = 0;
  // If SetTechnique fails, the effect is not begun; either failure reports 0 passes, as for a
  // layer without a technique.
  if (d3d9::Failed(effect.SetTechnique(m_Technique)) || d3d9::Failed(effect.Begin(&passes))) return 0;
  return int(passes);
}

void ZRenderMaterialLayerD3DFX::End() {
  if (m_Technique) m_pEffect->effect->End();
}

void ZRenderMaterialLayerD3DFX::BeginPass(int pass, std::uint32_t) {
  if (!m_Technique) return;
  m_pEffect->effect->BeginPass(std::uint32_t(pass));
  ++m_pEffect->passesBegun;
}

void ZRenderMaterialLayerD3DFX::EndPass() {
  if (m_Technique) m_pEffect->effect->EndPass();
}

void ZRenderMaterialLayerD3DFX::ApplyMaterialBinders(ZRenderMaterialInstance&, ZRenderBinderListPair& pair,
                                                     ZMaterialDrawContext& context) {
  // The render states first: the material's own binders then say what it sets itself.
  if (m_Technique) m_pEffect->renderStates.Apply(*m_pEffect->effect, context);
  pair.material.ApplyAll(context);
}

void ZRenderMaterialLayerD3DFX::ApplyObjectBinders(ZRenderMaterialInstance&, ZRenderBinderListPair& pair,
                                                   ZRenderObjectInstance&, ZMaterialDrawContext& context) {
  // These values change inside an open pass, where D3DX holds them back until CommitChanges, so
  // the commit must follow the list and precede the draw.
  pair.object.ApplyAll(context);
  if (m_Technique) m_pEffect->effect->CommitChanges();
}

int ZRenderMaterialLayerD3DFX::GetPassCount() const { return m_Technique ? int(m_Desc.passes) : 0; }

bool ZRenderMaterialLayerD3DFX::BuildBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair) {
  // Nothing to bind counts as success, and both lists stay as they were.
  if (!m_Technique) return true;
  ZRenderMaterialBinderParserD3DFX parser(*m_pEffect, m_Technique, m_pTextures, m_pShared);
  return parser.Parse(pair, instance);
}

}  // namespace vq
