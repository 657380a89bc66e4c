#include "engine/zwindows/ZWindowClasses.h"

namespace vq {

// Each window class registers itself from its own file; referring to this function from the
// program keeps those files' registrations linked in.
void LinkWindowClasses() {}

}  // namespace vq
