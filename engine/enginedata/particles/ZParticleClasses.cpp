#include "engine/enginedata/particles/ZParticleClasses.h"

#include "engine/enginedata/particles/ZCubeGridParticles.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleEmitter.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"

namespace vq {

namespace {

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
