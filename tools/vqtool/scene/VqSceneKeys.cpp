#include "tools/vqtool/scene/VqSceneKeys.h"

#include <fstream>
#include <sstream>

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"

namespace vq::tool {

namespace scene_keys {

// The keys of the game's default bindings that move the player, pick items up, choose them
// from what he carries (i), drop them (g) and raise or lower a scoped weapon's scope (x), and
// those that work the menus, by the keyboard's control names.
constexpr const char* kKeys[] = {"w",     "a",     "s",      "d",  "e",    "space", "lshift", "i",
                                 "g",     "x",     "lctrl", "escape", "return", "up", "down"};
// The mouse's buttons the key file names: the left one fires.
constexpr const char* kMouseButtons[] = {"mb1"};
// Held like keys, these move the mouse sideways by kMouseStep a frame of 1/60 s (turning the
// view): "mleft" to the left, "mright" to the right.
constexpr const char* kMouseMoves[] = {"mleft", "mright"};
constexpr float kMouseStep = 10.0f;

bool IsMouseButton(const std::string& key) {
  for (const char* b : kMouseButtons)
    if (key == b) return true;
  return false;
}

bool IsMouseMove(const std::string& key) {
  for (const char* m : kMouseMoves)
    if (key == m) return true;
  return false;
}

bool IsKnownKey(const std::string& key) {
  for (const char* k : kKeys)
    if (key == k) return true;
  return IsMouseButton(key) || IsMouseMove(key);
}

std::int32_t Clock(void* user) { return *static_cast<const std::int32_t*>(user); }

}  // namespace scene_keys

std::unique_ptr<VqSceneKeys> VqSceneKeys::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the key file " + path;
    return nullptr;
  }
  std::unique_ptr<VqSceneKeys> keys(new VqSceneKeys);
  std::string line;
  long previous = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    Step step;
    if (!(words >> step.frame)) {
      std::string word;
      if (std::istringstream(line) >> word) {
        error = path + ":" + std::to_string(number) + ": expected FRAME KEY down|up";
        return nullptr;
      }
      continue;  // an empty line
    }
    std::string change, extra;
    if (!(words >> step.key >> change) || (words >> extra) || (change != "down" && change != "up") ||
        step.frame < previous) {
      error = path + ":" + std::to_string(number) + ": expected FRAME KEY down|up, frames in order";
      return nullptr;
    }
    if (!scene_keys::IsKnownKey(step.key)) {
      error = path + ":" + std::to_string(number) + ": no key named \"" + step.key + "\"";
      return nullptr;
    }
    step.down = change == "down";
    previous = step.frame;
    keys->m_steps.push_back(step);
  }
  keys->Install();
  return keys;
}

void VqSceneKeys::Install() {
  m_pPreviousInput = g_pSysInput;
  m_pInput = std::make_unique<ZSysInput>();
  g_pSysInput = m_pInput.get();
  m_pInput->AddDevice(std::make_unique<ZKeyboardDevice>());
  m_pInput->AddDevice(std::make_unique<ZMouseDevice>());
  m_pInput->SetClock(&scene_keys::Clock, &m_now);
  // Made over the devices above: the bindings resolve against them.
  m_pPreviousActions = g_pActionManager;
  m_pActions = std::make_unique<ZActionManager>(true);
  g_pActionManager = m_pActions.get();
}

VqSceneKeys::~VqSceneKeys() {
  if (g_pActionManager == m_pActions.get()) g_pActionManager = m_pPreviousActions;
  m_pActions.reset();
  if (g_pSysInput == m_pInput.get()) g_pSysInput = m_pPreviousInput;
  m_pInput.reset();
}

void VqSceneKeys::Apply(int frame, std::int32_t nowTicks) {
  m_now = nowTicks;
  ZInputDevice& keyboard = *m_pInput->GetDevice(0);
  ZInputDevice& mouse = *m_pInput->GetDevice(1);
  while (m_next < m_steps.size() && m_steps[m_next].frame <= 2L * frame) {
    const Step& step = m_steps[m_next++];
    if (scene_keys::IsMouseMove(step.key)) {
      (step.key == "mleft" ? m_bMouseLeft : m_bMouseRight) = step.down;
      continue;
    }
    ZInputDevice& device = scene_keys::IsMouseButton(step.key) ? mouse : keyboard;
    device.SetControlState(device.FindControl(step.key.c_str()), step.down ? 1 : 0, nowTicks);
  }
  // A scene frame is two frames of the key file: the mouse moves two steps.
  const float move = (m_bMouseRight ? 1.0f : 0.0f) - (m_bMouseLeft ? 1.0f : 0.0f);
  mouse.AddAxisChange(0, 2.0f * scene_keys::kMouseStep * move);
  m_pInput->Poll();
}

}  // namespace vq::tool
