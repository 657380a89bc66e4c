/*
 * Registers the scene root's event for ZGROUP owners and zeroes its state bytes at init.
 */
#include "engine/eventsbase/locations/CRootGroup.h"

#include <cstring>

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

VQ_ROUTINE_CLASS(CRootGroup, ZGROUP, RootGroup, 0, 0x110);

void LinkRootGroup() {}

void CRootGroup::OnInit() { std::memset(m_State, 0, sizeof m_State); }

}  // namespace vq
