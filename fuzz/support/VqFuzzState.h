// The saved-state fuzz input:
//   scene (u8, taken modulo the scenes) | control length (u32, little-endian) |
//   control payload | data payload (the rest)
// A save frames its two streams in CRC-checked blocks and deflates the data; the target
// frames the payloads the same way, so that mutations reach the saved values instead of dying
// at the checksum. The scenes are the demo package, the kinds package, a character with
// hands (fuzz/scenes/hands.scene), one with a pistol beside a briefcase
// (fuzz/scenes/itemactions.scene) and two actors (fuzz/scenes/actors.scene), built from their
// descriptions in the source tree; the seed generator saves each after a few frames and
// writes the payloads in this form. The demo package's script event loads the demo module
// from the build's module folder, so its saved state holds a script part that the target
// restores through the scene load. The scenes load as in the game (StateWorld): the game's
// render module on the null device serves their skeletons and draws the ticks, and the
// animation database their animations, so the demo's walker is a playing linked object in its
// saved states, and a sound engine keeps its speech.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"
#include "fuzz/support/VqFuzzRender.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq::fuzz {

using StateBytes = std::vector<std::uint8_t>;

// The sound engine of saved states: it plays nothing, but every instance it is asked about is
// playing (flag 0x100), so a character's speech is saved with its lip sync, and its speech
// window holds one speech block (kSpeech: two header words, one channel, segment length 0,
// expression 100, then channel 5 with two keys) for the seeds to start lip sync from.
class StateSound final : public ZGeomSoundEngine {
 public:
  static constexpr std::uint8_t kSpeech[] = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0,  0, 100, 0,
                                             5, 0, 2, 0, 0, 0, 10, 25, 0, 200};
  void PlayOneShot(ZGEOM*, const ZVec3&, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t CreateInstance(ZGEOM*, std::int32_t, const ZMat3*, const ZVec3&) override { return 0; }
  std::uint32_t CreateDefaultInstance(std::int32_t) override { return 0; }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return 0; }
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return -1; }
  const ZSoundData* FindSoundData(std::int32_t) override { return nullptr; }
  bool BindSoundData(std::uint32_t, ZGEOM*, const ZSoundData*) override { return false; }
  bool GetInstanceFlags(std::uint32_t instance, std::uint32_t& flags) const override {
    flags = 0x100;
    return instance != 0;
  }
  bool GetSpeechWindow(const std::uint8_t*& start, std::size_t& size) const override {
    start = kSpeech;
    size = sizeof kSpeech;
    return true;
  }
};

// What the game installs around a scene: the game's render module drawing on the null device
// through the ticks of `sys` (the package's prims, the linked objects' skins, the render
// entries), the animation database and the sound engine above. Current while it lives.
struct StateWorld {
  NullDeviceRender render;
  ZSceneAnimationDataBase animations;
  StateSound sound;
  ISceneAnimation* previousAnimations;
  ZGeomSoundEngine* previousSound;
  explicit StateWorld(ZSysInterface& sys)
      : render(sys),
        previousAnimations(InstallSceneAnimation(&animations)),
        previousSound(SetGeomSoundEngine(&sound)) {
    LinkLinkedObjects();
  }
  ~StateWorld() {
    SetGeomSoundEngine(previousSound);
    InstallSceneAnimation(previousAnimations);
  }
  StateWorld(const StateWorld&) = delete;
  StateWorld& operator=(const StateWorld&) = delete;
};

// Script events load their modules from the build's demo module folder (VQ_DEMO_SCRIPT_DIR).
inline void UseBuildScriptModules(ZSysInterface& sys) { sys.SetVariable("OverrideScriptPath", VQ_DEMO_SCRIPT_DIR); }

// The packages a saved state is loaded into, in input order; empty when a description is
// missing or refused.
inline std::vector<ZScenePackageFiles> StateScenes(const std::string& source) {
  std::vector<ZScenePackageFiles> scenes;
  for (const char* name : {"demo/scenes/demo", "demo/scenes/kinds", "fuzz/scenes/hands", "fuzz/scenes/itemactions",
                           "fuzz/scenes/actors", "fuzz/scenes/sounds"}) {
    const std::string path = source + "/" + name + ".scene";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    ZSceneDesc scene;
    ZScenePackageFiles files;
    if (!in || !tool::ParseSceneDescription(text, path, scene, error) ||
        !WriteScenePackageFiles("fuzz", scene, files, error))
      return {};
    scenes.push_back(std::move(files));
  }
  return scenes;
}

// The control stream as a save writes it (`deflate` false) or the data stream (true).
inline StateBytes FrameStateStream(const std::uint8_t* payload, std::size_t size, bool deflate) {
  test::VectorSink sink;
  {
    ZCRCOutputStream crc(&sink);
    if (deflate) {
      ZCompressedOutputStream packed(&crc);
      packed.Write(payload, size);
      packed.Close();
    } else {
      crc.Write(payload, size);
    }
    crc.Close();
  }
  return std::move(sink.bytes);
}

// The payload of a saved stream; false when its framing does not read whole.
inline bool UnframeStateStream(const StateBytes& framed, bool deflate, StateBytes& payload) {
  test::VectorSource source(framed);
  ZCRCInputStream crc(&source);
  // The inflating stream reads ahead from its source as soon as it exists.
  std::optional<ZCompressedInputStream> packed;
  if (deflate) packed.emplace(&crc);
  IInputStream& in = deflate ? static_cast<IInputStream&>(*packed) : crc;
  payload.clear();
  std::uint8_t chunk[4096];
  for (;;) {
    const std::int64_t n = in.Read(chunk, sizeof chunk);
    if (n < 0 || in.HasError()) return false;
    if (n == 0) return true;
    payload.insert(payload.end(), chunk, chunk + n);
  }
}

}  // namespace vq::fuzz
