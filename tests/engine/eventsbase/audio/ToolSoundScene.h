// A level whose package `vqtool scene build` writes from a scene description and a sound
// description the test gives, loaded through the scene database over the recording sound
// engine (SoundSceneFixture). The listener is a geom of the scene ("Hall\\Ear", standing in for
// the player), the room around it the listener's room. The engine plays a sound
// bound to rooms directly, by a play record (Heard); one that is not takes the sound graph's
// paths, which these levels do not have: for those the test reads whether the instance runs
// (Started) and at which volume.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/audio/soundengine/SoundSceneFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {

// Hum loops, Click plays once; Steps is a list of both.
inline const char* ToolSceneSounds() {
  return "sample Wave wave 64 length 1.0\n"
         "sound Hum sample Wave distance 100 category 0 loop\n"
         "sound Click sample Wave distance 100 category 0\n"
         "list Steps sequential variations Click Hum\n";
}

class ToolSoundScene : public SoundSceneFixture {
 protected:
  const char* SoundDescription() const override { return ToolSceneSounds(); }
  void SetUp() override {
    LinkSoundGeomEvents();
    SoundSceneFixture::SetUp();
  }

  // The package the tool builds from `scene` (which names "level.sound"), read into `files`.
  bool Build(const std::string& scene, ZScenePackageFiles& files) {
    dir.Write("level.sound", ToolSceneSounds());
    const std::string description = dir.Write("level.scene", scene);
    const std::string package = dir.File("SCENES/Level.zip");
    int status = -1;
    const std::string said =
        RunCommand(std::string(VQ_VQTOOL_PATH) + " scene build " + description + " " + package + " 2>&1", &status);
    if (status != 0) {
      ADD_FAILURE() << said;
      return false;
    }
    std::string error;
    if (!LoadScenePackageFiles(package, files, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }
  // Builds and loads the level (with the saved state when given) and listens.
  bool BuildAndLoad(const std::string& scene, const std::vector<std::uint8_t>* control = nullptr,
                    const std::vector<std::uint8_t>* data = nullptr) {
    if (files.Get(ZSceneDataKind::kGms).empty() && !Build(scene, files)) return false;
    if (!Load(files, control, data)) {
      ADD_FAILURE() << db->LastLoadError();
      return false;
    }
    Listen();
    return true;
  }

  // The camera "Hall\Ear", when the scene has one, is the listener.
  void Listen() {
    if (ZGEOM* ear = Geom("Hall\\Ear")) {
      engine->SetCamera1(ear);
      engine->SetCamera2(ear);
    }
  }
  ZGEOM* Geom(const char* path) { return db->GetRoot()->FindByPath(path); }
  ZSNDOBJ* SoundGeom(const char* path) {
    ZGEOM* geom = Geom(path);
    return geom && geom->IsKindOf<ZSNDOBJ>() ? static_cast<ZSNDOBJ*>(geom) : nullptr;
  }
  ZSoundInstance* Instance(const char* path) {
    ZSNDOBJ* geom = SoundGeom(path);
    return geom ? geom->GetSoundInstance() : nullptr;
  }
  bool Started(const char* path) {
    const ZSoundInstance* instance = Instance(path);
    return instance && (instance->m_uFlags & ZSoundInstance::kStarted);
  }
  // The engine wrote the sound's play record in the last frame.
  bool Heard(const char* path) {
    const ZSoundInstance* instance = Instance(path);
    return instance && (instance->m_uFlags & ZSoundInstance::kStarted) &&
           instance->m_iState == ZSoundInstance::kStatePlaying;
  }
  // Frames of 1/30 s (the scene clock), `count` of them.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ++frame;
      engine->now = EngineTicks(std::int64_t(frame) * 1024 / 30);
      TickFrame(*sys, *db, frame);
    }
  }
  // The listener moves under `room` (a path), to `position` in the room's frame.
  void MoveEar(const char* room, ZVec3 position) {
    ZGEOM* ear = engine->GetCamera1();
    ZGEOM* to = Geom(room);
    ASSERT_TRUE(ear && to && to->IsKindOf<ZGROUP>());
    if (ear->GetBaseGeom()->GetParent() != to->GetBaseGeom()) {
      ASSERT_TRUE(static_cast<ZGROUP*>(to)->AddChild(ear->GetBaseGeom(), 0));
    }
    ear->SetPosition(position);
  }

  TempDir dir;
  ZScenePackageFiles files;
  int frame = 0;
};

}  // namespace vq::test
