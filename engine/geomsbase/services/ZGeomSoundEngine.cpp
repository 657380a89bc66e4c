/*
 * Holds one borrowed sound engine pointer for the whole program; replacing it deletes nothing, and
 * it starts null.
 */
#include "engine/geomsbase/services/ZGeomSoundEngine.h"

namespace vq {

static ZGeomSoundEngine* s_pGeomSoundEngine = nullptr;

ZGeomSoundEngine* SetGeomSoundEngine(ZGeomSoundEngine* engine) {
  ZGeomSoundEngine* previous = s_pGeomSoundEngine;
  s_pGeomSoundEngine = engine;
  return previous;
}

ZGeomSoundEngine* FindGeomSoundEngine() { return s_pGeomSoundEngine; }

}  // namespace vq
