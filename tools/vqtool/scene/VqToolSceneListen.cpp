// vqtool scene listen PACKAGE --seconds S --out FILE.wav [--from-camera PATH] [--keys FILE]:
// loads a scene package as `scene render` does and plays it for S seconds of game time in
// frames of 1/30 s (with --keys, a key file played into them moves the player, as in `scene
// render`),
// with the game's platform sound engine started on a loopback sound device (OpenAL Soft
// rendering into memory, no sound server) in place of the default output, and writes what the
// listener hears as a 44,100 Hz stereo 16-bit PCM WAV file of exactly S seconds.
//
// The level's music starts when the level has loaded, as the game's level start starts it:
// the music controller plays the sound the level names as its music, streamed from the stream
// file beside the package (read as each read is issued, so that it too plays the same every
// run).
//
// The scene's characters walk their routes as in the game: a package carrying navigation has
// its path finder and its walkers' boid list while it plays, so a patrolling guard strides and
// is heard stepping. The frames are drawn as the game draws them, through the game's renderer
// on the null device (as `scene dump --draw` draws them), since what a drawn frame leaves
// behind plays on: who is in view, and so where a shot leaves from and what it strikes (a
// lantern it breaks is heard breaking). The characters hear the game's noises by the game's
// own noise table (its kinds of noise and their ranges, as the game's data hands it to the
// sound engine), so a guard hears a shot and turns toward the shooter.
//
// The listener stands where the game puts it: at the camera the game's view shows (a running
// cut sequence's camera, else the level's "MainCamera", else the default camera the scene
// makes); --from-camera puts it at the camera at that path below the root instead.
//
// What the player chose in the options plays as in the game started in the project folder: the
// user settings are those of the folder's ini file ("main.ini", where the options are written),
// and the game's options store sets the volumes of the sound categories from them (music,
// effects and the others; 100 each without the file). Sound definitions' controller records
// act as in the game. Nothing is written back.
//
// The run is deterministic: the clocks are the session's fixed frame steps, the synthesiser
// runs without its thread (each frame's commands are executed when the engine hands them over,
// and the synthesiser updates every 490 output frames, a third of a frame), and the device
// mixes only when asked, so two runs write the same bytes.
//
// A package without sound definitions is played all the same and gives silence, with a
// warning. Bad arguments (a key file that cannot be read among them) exit with 2; a package that does not load, a camera that is not
// there, sound definitions the engine refuses, no loopback device, or a sound engine that
// does not start on it exit with 1 and say why.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"
#include "engine/audio/soundengine/ZDllSoundScene.h"
#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZSceneDataKind.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/config/ZIniFile.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/dsound/openal/OpenAlDevice.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "tools/vqtool/VqTool.h"
#include "tools/vqtool/VqToolSys.h"
#include "velmor3/gui/ZWQ3Options.h"
#include "velmor3/velmor3/ZWQ3GameData.h"
#include "velmor3/levelcontrol/ZMusicController.h"

namespace vq::tool {

namespace scene_listen {

constexpr const char* kUsage =
    "usage: vqtool scene listen PACKAGE --seconds S --out FILE.wav [--from-camera PATH] [--keys FILE]\n";
constexpr std::uint32_t kRate = 44100;
constexpr int kFramesPerSecond = 30;
constexpr std::uint32_t kFramesPerTick = kRate / kFramesPerSecond;  // 1,470 output frames
constexpr std::uint32_t kSynthPassesPerTick = 3;                    // a pass every 490 frames
constexpr double kMaxSeconds = 600.0;

int ListenUsage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "vqtool scene listen: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  return end && end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0.0 && seconds <= kMaxSeconds;
}

bool IsWavName(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0; }

// A RIFF WAVE file of 16-bit stereo PCM at 44,100 Hz, written field by field.
std::vector<std::uint8_t> WavFile(const std::vector<std::int16_t>& samples) {
  const std::uint32_t data = std::uint32_t(samples.size() * 2);
  std::vector<std::uint8_t> out(44 + std::size_t(data));
  std::uint8_t* p = out.data();
  const auto tag = [](std::uint8_t* at, const char* four) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(four[i]);
  };
  tag(p, "RIFF");
  StoreLE32(p + 4, 36 + data);
  tag(p + 8, "WAVE");
  tag(p + 12, "fmt ");
  StoreLE32(p + 16, 16);
  StoreLE16(p + 20, 1);  // PCM
  StoreLE16(p + 22, 2);
  StoreLE32(p + 24, kRate);
  StoreLE32(p + 28, kRate * 4);
  StoreLE16(p + 32, 4);
  StoreLE16(p + 34, 16);
  tag(p + 36, "data");
  StoreLE32(p + 40, data);
  for (std::size_t i = 0; i < samples.size(); ++i) StoreLE16(p + 44 + 2 * i, std::uint16_t(samples[i]));
  return out;
}

// The ini file the game reads in its project folder, the folder the tool runs in.
constexpr const char* kProjectIni = "main.ini";

// The ini keys and user settings of the tool's engine: those of the project folder's ini file,
// where the game writes the options the player chose; without the file every one takes its
// default, whatever else the host's files say. Options are disabled: nothing is written.
class ProjectVariables : public ZConfigurationHost {
 public:
  // False (logged) when the file exists but cannot be read.
  bool Read() {
    if (!os::FileExists(kProjectIni)) return true;
    m_bRead = ReadIniFile(kProjectIni, m_Variables);
    return m_bRead;
  }
  bool HasIniFile() const { return m_bRead; }
  bool GetVariable(const char* name, const char** text) override {
    const char* value = name ? m_Variables.GetString(name) : nullptr;
    if (!value) return false;
    if (text) *text = value;
    return true;
  }
  // The settings keep what is set; the file's values stay as read.
  void SetVariable(const char*, const char*) override {}
  bool DeleteVariable(const char*) override { return false; }
  const char* GetIniFileName() override { return kProjectIni; }
  const char* GetSettingsFileName() override { return ""; }
  MYSTR MakeAbsolutePath(const char* name) override { return MYSTR(name); }
  bool WriteVideoOptions() override { return true; }
  bool AreOptionsDisabled() override { return true; }

 private:
  CCom m_Variables;
  bool m_bRead = false;
};

// The volumes of the sound categories, set as the game's options store sets them when the
// game starts: from the user settings, 100 where they hold none.
void ApplyUserVolumes(bool fromIniFile) {
  ZWQ3Options options;
  options.ReadMainIni();
  std::string volumes;
  for (int i = 0; i < ZDefaultOptions::kVolumeCount; ++i) {
    volumes += std::string(i ? ", " : "") + ZDefaultOptions::GetCategoryName(i) + " " +
               std::to_string(options.GetIndexedValue(i, 0));
  }
  std::fprintf(stderr, "vqtool scene listen: sound volumes%s: %s\n", fromIniFile ? " of main.ini" : "", volumes.c_str());
}

// The camera the game's view shows: a running cut sequence's, else the level's main camera,
// else the default camera the load made below the root.
ZGEOM* GameViewCamera(VqSceneSession& session) {
  ZGEOM* attached = GetGeomFromRef(GetRenderCameras().GetAttachedCamera(0));
  if (attached && attached->IsKindOf<ZCAMERA>()) return attached;
  if (const std::optional<ZLevelValue> main = session.Database().FindLevelValue("MainCamera")) {
    ZGEOM* geom = main->refs.empty() ? nullptr : GetGeomFromRef(main->refs.front());
    if (geom && geom->IsKindOf<ZCAMERA>()) return geom;
  }
  ZGEOM* fallback = session.FindGeom("DefaultCam");
  return fallback && fallback->IsKindOf<ZCAMERA>() ? fallback : nullptr;
}

struct Options {
  std::string package, out, camera;
  double seconds = 0;
  std::unique_ptr<VqSceneKeys> keys;  // null: no input
};

// Loads the package from its files and plays it, rendering each frame's sound after its tick;
// the exit status.
int Play(const Options& options, const std::string& package, const ZScenePackageFiles& files,
         VqSceneSession& session, VqHeadlessRender& drawn, const ProjectVariables& variables,
         ZDllSoundWintel& engine, const ZDllSoundScene& sceneSound, dsound::OpenAlDevice& device,
         const std::string& outPath) {
  std::string error;
  if (!session.Load(package, files, error)) {
    std::fprintf(stderr, "vqtool scene listen: %s\n", error.c_str());
    return 1;
  }
  drawn.StartViews();
  drawn.SetTicksDraw(true);
  ZSysInterface& sys = drawn.Sys();
  // The game's noise table, held while the scene plays and taken back from the engine after.
  ZSoundEventType noises[ZWQ3GameData::kNoiseEventCount];
  ZWQ3GameData::MakeNoiseEventTable(noises);
  engine.SetSoundEventTypes(noises, ZWQ3GameData::kNoiseEventCount, nullptr, 0);
  struct TableBack {
    ZDllSoundWintel& engine;
    const ZSoundEventType* table;
    ~TableBack() {
      if (engine.GetSoundEventTypes() == table) engine.SetSoundEventTypes(nullptr, 0, nullptr, 0);
    }
  } tableBack{engine, noises};
  if (!sceneSound.GetFailure().empty()) {
    std::fprintf(stderr, "vqtool scene listen: the package's sound does not load: %s\n", sceneSound.GetFailure().c_str());
    return 1;
  }
  if (!files.Has(ZSceneDataKind::kSnd)) std::fprintf(stderr, "vqtool scene listen: warning: the package carries no sound; the file is silence\n");
  ApplyUserVolumes(variables.HasIniFile());
  ZMusicController music(&engine);
  if (music.StartLevelMusic(session.Database())) std::fprintf(stderr, "vqtool scene listen: the level's music plays\n");
  ZGEOM* camera = nullptr;
  if (!options.camera.empty()) {
    camera = session.FindGeom(options.camera);
    if (!camera || !camera->IsKindOf<ZCAMERA>()) {
      std::fprintf(stderr, "vqtool scene listen: no camera \"%s\" below the root\n", options.camera.c_str());
      return 1;
    }
  }
  const std::uint64_t frames = std::uint64_t(std::llround(options.seconds * kRate));
  const std::uint64_t ticks = (frames + kFramesPerTick - 1) / kFramesPerTick;
  std::vector<std::int16_t> samples(std::size_t(ticks * kFramesPerTick * 2));
  constexpr std::uint32_t kPass = kFramesPerTick / kSynthPassesPerTick;
  for (std::uint64_t t = 0; t < ticks; ++t) {
    engine.SetCamera2(camera ? camera : GameViewCamera(session));
    session.Tick(sys, 1);
    for (std::uint32_t pass = 0; pass < kSynthPassesPerTick; ++pass) {
      engine.Runner().Step();
      std::int16_t* at = samples.data() + 2 * (t * kFramesPerTick + pass * kPass);
      if (!dsound::Succeeded(device.RenderFrames(kPass, at))) {
        std::fprintf(stderr, "vqtool scene listen: the loopback device did not render\n");
        return 1;
      }
    }
  }
  samples.resize(std::size_t(frames * 2));
  const std::vector<std::uint8_t> wav = WavFile(samples);
  if (!os::WriteFileAtomically(outPath.c_str(), wav.data(), wav.size())) {
    std::fprintf(stderr, "vqtool scene listen: '%s' cannot be written\n", outPath.c_str());
    return 1;
  }
  std::printf("%s: %llu frames of 44100 Hz stereo, %llu scene frames\n", options.out.c_str(),
              static_cast<unsigned long long>(frames), static_cast<unsigned long long>(ticks));
  return 0;
}

int Listen(Options& options, const std::string& package, const std::string& outPath) {
  // The package is read once: the scene loads from these files, and the synthesiser reads its
  // banks from them.
  ZScenePackageFiles files;
  std::string error;
  if (!LoadScenePackageFiles(package, files, error)) {
    std::fprintf(stderr, "vqtool scene listen: %s\n", error.c_str());
    return 1;
  }

  std::string why;
  dsound::OpenAlDevice* device = dsound::CreateLoopbackDevice(&why);
  if (!device) {
    std::fprintf(stderr, "vqtool scene listen: no loopback sound device: %s\n", why.c_str());
    return 1;
  }
  const auto opener = [device]() -> dsound::Device* {
    device->AddRef();
    return device;
  };

  ProjectVariables variables;
  if (!variables.Read()) {
    std::fprintf(stderr, "vqtool scene listen: the project's %s cannot be read\n", kProjectIni);
    device->Release();
    return 1;
  }
  // The controller types fill the type table the scene session's components make.
  LinkAudioControllerTypes();
  int status = 1;
  {
    // The game's renderer on the null device, made before the scene and gone after it; its
    // clocks are those the scene and the sound engine read.
    VqHeadlessRender drawn;
    if (!drawn.Open("null", 320, 240, error)) {
      std::fprintf(stderr, "vqtool scene listen: no renderer on the null device: %s\n", error.c_str());
      device->Release();
      return 1;
    }
    VqToolSys& sys = drawn.ToolSys();
    CConfiguration user(variables);
    sys.SetConfiguration(&user);
    ZDllSoundWintel engine;
    engine.SetVariables(&variables);
    engine.SetConfiguration(&user);
    engine.SetDeviceOpeners({opener, opener});
    engine.Runner().SetThreadless(true);
    // The banks go by the names the scene database gives the sound engine for them.
    engine.Runner().SetFileReader([&files, &package](const char* name, std::vector<std::uint8_t>& bytes) {
      for (ZSceneDataKind kind : {ZSceneDataKind::kWhd, ZSceneDataKind::kWav}) {
        if (files.Has(kind) && name == MakeSceneDataPath(package, kind)) {
          bytes = files.Get(kind);
          return true;
        }
      }
      return os::ReadWholeFile(name, bytes);
    });
    if (!engine.Init()) {
      std::fprintf(stderr, "vqtool scene listen: the sound engine did not start on the loopback device\n");
    } else {
      ZDllSoundScene sceneSound(&engine);
      ISceneSound* previous = InstallSceneSound(&sceneSound);
      {
        VqSceneSession session;
        if (options.keys) session.PlayKeys(std::move(options.keys));
        status = Play(options, package, files, session, drawn, variables, engine, sceneSound, *device, outPath);
      }
      InstallSceneSound(previous);
    }
    engine.Shutdown();
  }
  device->Release();
  return status;
}

}  // namespace scene_listen

using namespace scene_listen;

int SceneListenMain(int argc, char** argv) {
  if (argc < 1) return ListenUsage();
  Options options;
  options.package = argv[0];
  std::string keyFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return ListenUsage();
    const std::string value = argv[++i];
    if (arg == "--seconds") {
      if (!ParseSeconds(value.c_str(), options.seconds)) return ListenUsage("--seconds takes a time above 0, at most 600");
    } else if (arg == "--out") {
      if (!IsWavName(value)) return ListenUsage("--out names a .wav file");
      options.out = value;
    } else if (arg == "--from-camera") {
      if (value.empty()) return ListenUsage("--from-camera names a camera");
      options.camera = value;
    } else if (arg == "--keys") {
      keyFile = value;
    } else {
      return ListenUsage();
    }
  }
  if (options.seconds <= 0 || options.out.empty()) return ListenUsage();
  // Read before the working folder changes, where a relative name still means what it said.
  if (!keyFile.empty()) {
    std::string error;
    options.keys = VqSceneKeys::Load(keyFile, error);
    if (!options.keys) return ListenUsage(error.c_str());
  }

  // The package opens as the game opens it (see `scene render`): from its project folder.
  std::error_code failed;
  const std::filesystem::path packagePath = std::filesystem::absolute(options.package, failed);
  const std::string outPath = std::filesystem::absolute(options.out, failed).string();
  const std::filesystem::path project = packagePath.parent_path().parent_path();
  std::filesystem::current_path(project, failed);
  if (failed) {
    std::fprintf(stderr, "vqtool scene listen: the package's project folder '%s' cannot be entered\n",
                 project.string().c_str());
    return 1;
  }
  const std::string relative = (packagePath.parent_path().filename() / packagePath.filename()).string();
  CGlobalCom::Global().Clear();
  const int status = Listen(options, relative, outPath);
  CGlobalCom::Global().Clear();
  return status;
}

}  // namespace vq::tool
