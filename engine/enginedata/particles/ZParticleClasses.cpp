/*
 * Gives five particle classes in the geom class table their object size, create function and scene
 * values, overwriting whatever those fields held, so running it again changes nothing.
 */
#include "engine/enginedata/particles/ZParticleClasses.h"

#include "engine/enginedata/particles/ZCubeGridParticles.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleEmitter.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"

namespace vq {

namespace {

// T must be the class the entry belongs to; nothing ties the two together at compile time.
template <class T>
void Fill(ZGeomClassEntry& entry, const ZSceneValues* values) {
  entry.info.header.objectSize = sizeof(T);
  entry.info.sceneValues = values;
  entry.create = &CreateGeomOfClass<T>;
}

}  // namespace

void InstallParticleGeomClasses() {
  Fill<ZParticleTemplate>(ZParticleTemplate::StaticClassEntry(), &ZParticleTemplate::s_SceneValues);
  // Null: the controller gets no table of scene values.
  Fill<ZParticleController>(ZParticleController::StaticClassEntry(), nullptr);
  Fill<ZParticleEmitter>(ZParticleEmitter::StaticClassEntry(), &ZParticleEmitter::s_SceneValues);
  Fill<ZParticleBox>(ZParticleBox::StaticClassEntry(), &ZParticleBox::s_SceneValues);
  Fill<ZCubeGridParticles>(ZCubeGridParticles::StaticClassEntry(), &ZCubeGridParticles::s_SceneValues);
}

}  // namespace vq
