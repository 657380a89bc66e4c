// vqrecordrun: records a run of the game with the game's own value recording ("RecordFile"),
// played on a scripted keyboard instead of by hand, so that a recorded run can be made again
// the same way whenever the game changes what it reads.
//
//   vqrecordrun [--fixed-frames] KEYS RECORDFILE [INIFILE]
//
// Run it in the game's folder (build/demo for the demo). It plays the game as `velmor` does,
// with the engine options of INIFILE (default main.ini) less any "PlayFile" and "RecordFile",
// plus "RecordFile RECORDFILE"; the recording is written when the game ends (its "AutoExit").
// The input devices are a keyboard and a mouse, the devices the host's backend presents on a
// machine without game controllers, so the recording plays back there with "PlayFile".
// With --fixed-frames every frame counts as 1/60 s of game time whatever the host takes to
// draw it: the keys are counted in frames, so a machine that draws slower than 60 frames a
// second would otherwise carry the player farther between two key changes.
//
// KEYS is a text file, one key change a line ('#' starts a comment):
//   FRAME KEY down|up
// FRAME counts the keyboard's reads from the first (one a frame), KEY is one of the names in
// kKeys below, mb1 for the mouse's left button (fire), or mleft / mright, which move the mouse
// sideways by kMouseStep a frame while held (turning the view). Lines must come in frame order.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/startup/ZEngineStartup.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "platform/input/PlatformInput.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace {

struct KeyName {
  const char* name;
  std::uint8_t scanCode;  // the PC set-1 numbering of PlatformInput.h
};

// The keys of the game's default bindings that move the player, pick items up, choose them
// from what he carries (i) and drop them (g), and those that work the menus.
constexpr KeyName kKeys[] = {
    {"w", 0x11},      {"a", 0x1E},      {"s", 0x1F},     {"d", 0x20},      {"e", 0x12},      {"space", 0x39},
    {"i", 0x17},      {"g", 0x22},
    {"lshift", 0x2A}, {"lctrl", 0x1D},  {"escape", 0x01}, {"return", 0x1C}, {"up", 0xC8},     {"down", 0xD0},
    {"left", 0xCB},   {"right", 0xCD},
};

// The mouse's buttons a key file names, by their button index.
struct MouseButtonName {
  const char* name;
  int button;
};
constexpr MouseButtonName kMouseButtons[] = {{"mb1", 0}};

// The mouse's sideways moves a key file names, held like keys: the counts a frame each moves.
struct MouseMoveName {
  const char* name;
  int dx;
};
constexpr int kMouseStep = 10;  // as vqtool's scene commands move it
constexpr MouseMoveName kMouseMoves[] = {{"mleft", -kMouseStep}, {"mright", kMouseStep}};

struct KeyStep {
  long frame = 0;
  std::uint8_t scanCode = 0;
  int mouseButton = -1;  // a mouse button instead of a key; -1 a key
  int mouseMove = 0;     // a sideways mouse move instead of a key (its counts a frame); 0 none
  bool down = false;
};

std::vector<KeyStep> s_steps;
bool s_fixedFrames = false;

void FixFrameLength() {
  if (auto* sys = dynamic_cast<vq::ZSysInterfaceWintel*>(vq::g_pSys))
    sys->SetFixedFrameTime(1.0f / 60.0f);
  else
    std::fprintf(stderr, "vqrecordrun: no system interface to fix the frame length of\n");
}

// A keyboard that presses and releases keys at the frames of the steps, and a mouse that
// does not move. Everything else is the headless backend's.
class ScriptedInput final : public vq::input::InputBackend {
 public:
  ScriptedInput() {
    m_keyboard = m_devices.AddDevice(vq::input::DeviceKind::Keyboard, "Keyboard", 0, 0);
    m_mouse = m_devices.AddDevice(vq::input::DeviceKind::Mouse, "Mouse", 3, 8);
  }

  void Enumerate(std::vector<vq::input::DeviceInfo>& devices) override { m_devices.Enumerate(devices); }
  bool DevicesChanged() const override { return m_devices.DevicesChanged(); }
  bool Acquire(std::uint32_t id) override { return m_devices.Acquire(id); }
  void Unacquire(std::uint32_t id) override { m_devices.Unacquire(id); }
  int ReadKeyEvents(std::uint32_t id, vq::input::KeyEvent* events, int max) override {
    if (id == m_keyboard) {
      // The first read comes with the first frame, after the engine has measured its
      // counter: fixing the frame length before then would read the counter out of the
      // order a played run reads it in.
      if (m_frame == 0 && s_fixedFrames) FixFrameLength();
      while (m_next < s_steps.size() && s_steps[m_next].frame <= m_frame) {
        const KeyStep& step = s_steps[m_next++];
        if (step.mouseButton >= 0) {
          m_devices.SetMouseButton(m_mouse, step.mouseButton, step.down);
          continue;
        }
        if (step.mouseMove != 0) {
          m_mouseMove += step.down ? step.mouseMove : -step.mouseMove;
          continue;
        }
        m_devices.QueueKey(m_keyboard, step.scanCode, step.down);
        m_devices.SetKeyDownNow(step.scanCode, step.down);
      }
      if (m_mouseMove != 0) m_devices.MoveMouse(m_mouse, m_mouseMove, 0, 0);
      ++m_frame;
    }
    return m_devices.ReadKeyEvents(id, events, max);
  }
  bool IsKeyDownNow(std::uint8_t scanCode) override { return m_devices.IsKeyDownNow(scanCode); }
  int TranslateKey(std::uint8_t scanCode, bool shift, bool control, bool alt) override {
    return m_devices.TranslateKey(scanCode, shift, control, alt);
  }
  std::string GetKeyName(std::uint8_t scanCode) override { return m_devices.GetKeyName(scanCode); }
  bool ReadMouse(std::uint32_t id, vq::input::MouseState& state) override { return m_devices.ReadMouse(id, state); }
  bool ReadController(std::uint32_t id, vq::input::ControllerState& state) override {
    return m_devices.ReadController(id, state);
  }
  bool IsHeadless() const override { return true; }

 private:
  vq::input::HeadlessInput m_devices;
  std::uint32_t m_keyboard = 0;
  std::uint32_t m_mouse = 0;
  long m_frame = 0;
  std::size_t m_next = 0;
  int m_mouseMove = 0;  // the counts the held moves add each frame
};

std::unique_ptr<vq::input::InputBackend> CreateScriptedInput() { return std::make_unique<ScriptedInput>(); }

bool ReadSteps(const char* path, std::vector<KeyStep>& steps) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "vqrecordrun: cannot read %s\n", path);
    return false;
  }
  std::string line;
  long previous = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key, change;
    KeyStep step;
    if (!(words >> step.frame)) continue;  // an empty line
    std::string extra;
    if (!(words >> key >> change) || (words >> extra) || (change != "down" && change != "up") || step.frame < previous) {
      std::fprintf(stderr, "%s:%d: expected FRAME KEY down|up, frames in order\n", path, number);
      return false;
    }
    bool known = false;
    for (const KeyName& k : kKeys) {
      if (key == k.name) {
        step.scanCode = k.scanCode;
        known = true;
      }
    }
    for (const MouseButtonName& b : kMouseButtons) {
      if (key == b.name) {
        step.mouseButton = b.button;
        known = true;
      }
    }
    for (const MouseMoveName& m : kMouseMoves) {
      if (key == m.name) {
        step.mouseMove = m.dx;
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "%s:%d: no key named \"%s\"\n", path, number, key.c_str());
      return false;
    }
    step.down = change == "down";
    previous = step.frame;
    steps.push_back(step);
  }
  return true;
}

// The engine options of `iniPath` less its play and record files, with `recordFile` to record.
bool WriteRecordingIni(const char* iniPath, const char* recordFile, const std::string& outPath) {
  std::ifstream in(iniPath);
  if (!in) {
    std::fprintf(stderr, "vqrecordrun: cannot read %s\n", iniPath);
    return false;
  }
  std::ofstream out(outPath);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    const std::string word = start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t", start) - start);
    if (word == "PlayFile" || word == "RecordFile") continue;
    out << line << '\n';
  }
  out << "RecordFile " << recordFile << '\n';
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--fixed-frames") {
    s_fixedFrames = true;
    --argc;
    ++argv;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: vqrecordrun [--fixed-frames] KEYS RECORDFILE [INIFILE]\n");
    return 2;
  }
  if (!ReadSteps(argv[1], s_steps)) return 1;
  char folder[] = "/tmp/vqrecordrun.XXXXXX";
  if (!mkdtemp(folder)) {
    std::fprintf(stderr, "vqrecordrun: cannot make a private folder\n");
    return 1;
  }
  const std::string ini = std::string(folder) + "/record.ini";
  if (!WriteRecordingIni(argc == 4 ? argv[3] : "main.ini", argv[2], ini)) return 1;

  vq::LinkGameCharacters();
  vq::LinkGameCamera();
  vq::LinkWindowClasses();
  vq::LinkGameData();
  vq::SetInputBackendFactory(&CreateScriptedInput);
  const std::string arguments = "@\"" + ini + "\"";
  const int status = vq::GameMain(nullptr, 0, arguments.c_str());
  std::remove(ini.c_str());
  std::remove(folder);
  std::fprintf(stderr, "vqrecordrun: %zu key changes played; the game ended with %d\n", s_steps.size(), status);
  return status;
}
