/*
 * Makes one start of the game after another for the options tests. Prepare comes first and once,
 * building the sound block and the input devices; Start then replaces the system interface and the
 * store, and Restart saves the settings and starts again from the file. The sound block stays
 * across starts, so group volumes carry over, while the process-wide g_UserOptions has to be reset
 * by hand.
 */
#include "tests/engine/zwindows/xmlinterface/options/OptionsTestRig.h"

#include <cstdio>
#include <fstream>

#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundGroup.h"

namespace vq::test {

namespace {

// The five categories, each at a low volume so a change to full volume shows.
constexpr const char* kGroups = R"(
group SFX_User user volume 0.1
group Dialog_User user volume 0.1
group Music_User user volume 0.1
group Ambient_User user volume 0.1
group Movie user volume 0.1
group Under parent Music_User volume 0.5
)";

}  // namespace

OptionsSystem::OptionsSystem(const std::string& ini) : ZSysInterface(nullptr), m_ini(ini) {
  std::ifstream in(ini);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find(' ');
    // The first blank splits a line: "Audio_Volume_Music 40" gives the value "40". A line without
    // a blank is dropped, and a repeated name keeps its last value.
    if (blank != std::string::npos) vars[line.substr(0, blank)] = line.substr(blank + 1);
  }
}

bool OptionsSystem::GetVariable(const char* name, const char** text) {
  auto it = vars.find(name);
  if (it == vars.end()) return false;
  if (text) *text = it->second.c_str();
  return true;
}

void TestOptions::GetValueText(const char* key, char* text, int size) {
  if (size > 0) std::snprintf(text, std::size_t(size), "%s=%d", key ? key : "", int(GetByName(key, 0)));
}

OptionsRig::~OptionsRig() {
  m_pOptions.reset();
  m_pSys.reset();
  g_UserOptions = ZUserOptions{};
}

bool OptionsRig::Prepare(std::string& error) {
  g_UserOptions = ZUserOptions{};
  if (!tool::BuildSoundDefinitions(kGroups, "options", m_Built, error)) return false;
  if (!m_Sound.Attach(m_Built.bytes.data(), std::uint32_t(m_Built.bytes.size()), error)) return false;
  auto pad = std::make_unique<RumblePad>();
  // Taken before the move below, which gives the pad to m_Input.
  m_pPad = pad.get();
  m_Input.AddDevice(std::make_unique<ZKeyboardDevice>());
  m_Input.AddDevice(std::move(pad));
  return true;
}

void OptionsRig::Start(const std::string& iniText) {
  m_pOptions.reset();
  m_pSys.reset();
  // An empty text leaves the file alone, which is how Restart reads back what it just saved.
  if (!iniText.empty()) dir.Write("main.ini", iniText);
  m_pSys = std::make_unique<OptionsSystem>(Ini());
  m_pSys->settings.ReadSettings();
  m_pOptions = std::make_unique<TestOptions>(&m_Sound);
}

bool OptionsRig::Restart() {
  if (!m_pSys->settings.SaveToIni()) return false;
  g_UserOptions = ZUserOptions{};
  Start();
  return true;
}

float OptionsRig::CategoryVolume(const char* name) {
  const ZSoundBlockView block(m_Built.bytes.data(), std::uint32_t(m_Built.bytes.size()));
  return ZSoundGroup::EffectiveVolume(block, m_Sound.Block() + m_Built.ids.at(name));
}

}  // namespace vq::test
