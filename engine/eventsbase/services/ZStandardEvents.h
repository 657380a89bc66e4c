// The standard routine classes of the event layer register themselves at static
// initialisation; a program that links the layer as a static library calls LinkStandardEvents
// once so the linker keeps their registrations.
#pragma once

namespace vq {

void LinkStandardEvents();

}  // namespace vq
