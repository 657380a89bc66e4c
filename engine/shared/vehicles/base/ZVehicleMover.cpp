/*
 * Clears m_pNav before the PathMover destructor runs, unless it is still the current path finder.
 */
#include "engine/shared/vehicles/base/ZVehicleMover.h"

#include "engine/navigation/ZPathFinderAccess.h"

namespace vq {

ZVehicleMover::~ZVehicleMover() {
  const ZPathFinderAccess* access = GetPathFinderAccess();
  if (!access || access->GetPathFinder() != m_pNav) m_pNav = nullptr;
}

}  // namespace vq
