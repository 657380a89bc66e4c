#include "engine/zwindows/xmlinterface/system/ZOpenMenu.h"

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

VQ_ROUTINE_CLASS(ZOpenMenu, ZGROUP, ZOpenMenu, 0, 0x30);

void ZOpenMenu::OnStage1() {}
void ZOpenMenu::OnFrameUpdate() {}
int ZOpenMenu::OnMessage(std::uint16_t, std::uint32_t) { return 0; }
void ZOpenMenu::Start() {}

}  // namespace vq
