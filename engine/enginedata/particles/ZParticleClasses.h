// The particle system's geom classes (template, controller, emitter, box, cube grid of
// particles) are named in the scene layer's class table; this gives their rows the code:
// object size and create function.
#pragma once

namespace vq {

struct ZGeomClassRegistry;

// Idempotent; call before stand-ins are handed out to classes without code.
void InstallParticleGeomClasses();

}  // namespace vq
