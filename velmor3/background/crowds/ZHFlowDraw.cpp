// The crowd's draw side: the shared animation cache, the animation sets, the palettes the
// person states ask for, the clip speeds and the instanced draw. Until the animation sets
// land, persons draw in the default pose and have no clip speeds.
#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {

void ZHFlow::OnInstanceCreated(std::int32_t count) { (void)count; }

bool ZHFlow::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) {
  (void)draw;
  (void)view;
  return false;
}

void ZHFlow::ResetAnimationCache() {}
void ZHFlow::UpdateBlendedPalettes() {}
void ZHFlow::BeginInstanceFill() {}
void ZHFlow::EndInstanceFill() {}

void ZHFlow::LoadAnimationSets() {}
void ZHFlow::FillSpeedTable() {}
void ZHFlow::AdvanceAnimationSets() {}
void ZHFlow::FreeDrawData() {}

const ZHFlowPalette* ZHFlow::GetPersonPalette(ZHFlowInstance& person, int group, int mode) {
  (void)person;
  (void)group;
  (void)mode;
  return nullptr;
}

const ZHFlowPalette* ZHFlow::GetHeldPersonPalette(ZHFlowInstance& person, int group, int mode) {
  (void)person;
  (void)group;
  (void)mode;
  return nullptr;
}

void ZHFlow::ChooseDeathPose(ZHFlowInstance& person) {
  person.m_LastVariant = 0;
  person.m_BlendTick = 0;
}

int ZHFlow::GetTemplateAccessoryCount(int templateIndex) const {
  (void)templateIndex;
  return 0;
}

bool ZHFlow::IsTemplateMale(int templateIndex) const {
  (void)templateIndex;
  return true;
}

int ZHFlow::GetTemplateSetNumber(int templateIndex) const {
  (void)templateIndex;
  return 0;
}

void ZHFlow::GetTemplateHitInfo(int templateIndex, std::uint32_t& surface, ZGEOMREF& geom) const {
  surface = 0;
  geom = templateIndex >= 0 && templateIndex < m_nTemplates ? m_arTemplates[templateIndex] : 0;
}

}  // namespace vq
