#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

void ZHFlow::ZStateBase::FillInstance(ZHFlow&, ZHFlowInstance&, ZHFlowDrawInstance& out) { out = {}; }
void ZHFlow::ZStateBase::Enter(ZHFlow&, ZHFlowInstance& person) { person.m_Timer = 1; }
std::uint16_t ZHFlow::ZStateBase::ChooseHeading(std::uint32_t, std::uint16_t heading, std::uint16_t, int) { return heading; }
void ZHFlow::ZStateBase::MoveForward(ZHFlowInstance&, float, const ZHFlowGrid&, int) {}
void ZHFlow::ZStateBase::TurnNearEdge(ZHFlowInstance&, std::uint32_t, std::uint16_t) {}
void ZHFlow::ZStateBase::SteerAndWalk(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) {}

std::uint8_t ZHFlow::ZStateStand::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return kReferenceFrameRate; }
const ZHFlowPalette* ZHFlow::ZStateStand::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }
std::uint8_t ZHFlow::ZStateWalk::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return 1; }
const ZHFlowPalette* ZHFlow::ZStateWalk::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }
std::uint8_t ZHFlow::ZStateBalconyDance::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return kReferenceFrameRate; }
bool ZHFlow::ZStateBalconyDance::CanLeave(const ZHFlowInstance&, std::uint8_t) const { return false; }
const ZHFlowPalette* ZHFlow::ZStateBalconyDance::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }
std::uint8_t ZHFlow::ZStatePanic::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return 1; }
void ZHFlow::ZStatePanic::Enter(ZHFlow&, ZHFlowInstance& person) { person.m_Timer = 15; }
const ZHFlowPalette* ZHFlow::ZStatePanic::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }
std::uint8_t ZHFlow::ZStateParade::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return 1; }
const ZHFlowPalette* ZHFlow::ZStateParade::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }
std::uint8_t ZHFlow::ZStateDead::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return 32; }
bool ZHFlow::ZStateDead::CanLeave(const ZHFlowInstance&, std::uint8_t) const { return false; }
void ZHFlow::ZStateDead::Enter(ZHFlow&, ZHFlowInstance& person) { person.m_Timer = 1; }
const ZHFlowPalette* ZHFlow::ZStateDead::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }
std::uint8_t ZHFlow::ZStateBeerStand::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return 1; }
const ZHFlowPalette* ZHFlow::ZStateBeerStand::GetPalette(ZHFlow&, ZHFlowInstance&) { return nullptr; }

}  // namespace vq
