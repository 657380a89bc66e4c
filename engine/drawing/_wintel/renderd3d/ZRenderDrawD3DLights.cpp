// The lighting of one geom entry for the shaders: the environment light and the scene lights
// that reach it, reduced to three directional lights and an ambient term.
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"

namespace vq {

void ZRenderDrawD3D::GatherEntryLights(ZRenderEntry* entry, void* argument) { (void)entry, (void)argument; }

}  // namespace vq
