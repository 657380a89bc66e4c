// A scene of sound geoms loaded from a scene package over the sound engine: the sound-geom
// events linked, the package made of the test's scene and the sound definitions, and the
// sound geoms found by path.
#pragma once

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "tests/engine/audio/soundengine/SoundSceneFixture.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq::test {

class SoundGeomScene : public SoundSceneFixture {
 protected:
  // The scene the test loads by default.
  virtual ZSceneDesc Scene() const = 0;

  void SetUp() override {
    LinkSoundGeomEvents();
    SoundSceneFixture::SetUp();
  }

  // The package of `scene` with the sound definitions as its "snd" block.
  ZScenePackageFiles PackageOf(const ZSceneDesc& scene) const {
    ZScenePackageFiles files = Files(scene);
    files.Set(ZSceneDataKind::kSnd, definitions.bytes);
    return files;
  }
  ZScenePackageFiles Package() const { return PackageOf(Scene()); }

  // The sound geom at `path` in the loaded scene, nullptr when there is none or it is no ZSNDOBJ.
  ZSNDOBJ* SoundGeom(const char* path) {
    ZGEOM* geom = db->GetRoot()->FindByPath(path);
    return geom && geom->IsKindOf<ZSNDOBJ>() ? static_cast<ZSNDOBJ*>(geom) : nullptr;
  }
};

}  // namespace vq::test
