// The allocation lock: while set, code that must not allocate (handle allocators checked
// against it) stops with an assertion. The system interface sets it around the parts of a
// frame where the scene must not grow and clears it for the world tick and scene loads.
// One flag for the whole process.
#pragma once

namespace vq {

void LockAllocations();
void UnlockAllocations();
bool AreAllocationsLocked();

}  // namespace vq
