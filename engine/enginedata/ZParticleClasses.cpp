/*
 * Completes the class entries of the particle geoms with their object size and creation function,
 * which both follow from the C++ type.
 */
#include "engine/enginedata/ZParticleClasses.h"

#include "engine/enginedata/ZCubeGridParticles.h"
#include "engine/enginedata/ZParticleBox.h"
#include "engine/enginedata/ZParticleController.h"
#include "engine/enginedata/ZParticleEmitter.h"
#include "engine/enginedata/ZParticleTemplate.h"

namespace vq {

namespace {

// Needs the complete type T for sizeof, hence the include of each particle class's header.
template <class T>
void Fill(ZGeomClassEntry& entry) {
  entry.info.header.objectSize = sizeof(T);
  entry.create = &CreateGeomOfClass<T>;
}

}  // namespace

void InstallParticleGeomClasses() {
  Fill<ZParticleTemplate>(ZParticleTemplate::StaticClassEntry());
  Fill<ZParticleController>(ZParticleController::StaticClassEntry());
  Fill<ZParticleEmitter>(ZParticleEmitter::StaticClassEntry());
  Fill<ZParticleBox>(ZParticleBox::StaticClassEntry());
  Fill<ZCubeGridParticles>(ZCubeGridParticles::StaticClassEntry());
}

}  // namespace vq
