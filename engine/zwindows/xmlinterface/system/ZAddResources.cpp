#include "engine/zwindows/xmlinterface/system/ZAddResources.h"

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

VQ_ROUTINE_CLASS(ZAddResourcesFrontend, ZGROUP, ZAddResourcesFrontend, 0, 0);
VQ_ROUTINE_CLASS(ZAddResourcesBriefing, ZGROUP, ZAddResourcesBriefing, 0, 0);

void ZAddResourcesBase::OnStage1() {}

}  // namespace vq
