// The options store the options tests run against: one start of the game (a system interface
// whose variables are the ini file's lines, new user settings, the five sound categories of
// the user volumes at a low volume) and a store of the twelve default keys whose keyed
// operations go by name, with switches for a key's enabled state and a record of the revert
// brackets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZAudioCategoryTable.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/system/ZDefaultOptions.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::test {

class OptionsSystem : public ZSysInterface {
 public:
  explicit OptionsSystem(const std::string& ini);
  bool GetVariable(const char* name, const char** text) override;
  void SetVariable(const char* name, const char* value) override { vars[name] = value ? value : ""; }
  bool DeleteVariable(const char* name) override { return vars.erase(name) > 0; }
  const char* GetIniFileName() override { return m_ini.c_str(); }
  CConfiguration* GetConfiguration() override { return &settings; }

  std::map<std::string, std::string> vars;
  std::string m_ini;
  CConfiguration settings{*this};
};

class TestOptions : public ZDefaultOptions {
 public:
  explicit TestOptions(const ZSoundDefinitions* sound) : m_pSound(sound) {}
  std::int32_t GetValue(const char* key, int player) override { return GetByName(key, player); }
  void SetValue(const char* key, std::int32_t value, int player) override { SetByName(key, value, player); }
  // "<key>=<value>".
  void GetValueText(const char* key, char* text, int size) override;
  void RevertBracket(int state) override { brackets.push_back(state); }
  bool IsEnabled(const char* key, int) override { return !disabled.count(key ? key : ""); }
  void GetRange(const char* key, std::int32_t& lower, std::int32_t& upper) override {
    GetIndexedRange(FindKeyIndex(key), lower, upper);
  }

  std::set<std::string> disabled;  // keys the store calls not enabled
  std::vector<int> brackets;       // the revert bracket states, in order

 protected:
  std::unique_ptr<ZAudioCategoryTable> CreateAudioCategoryTable() override {
    return std::make_unique<ZAudioCategoryTable>(m_pSound);
  }

 private:
  const ZSoundDefinitions* m_pSound;
};

// A game controller that records the rumbles asked of it.
class RumblePad : public ZGameControlDevice {
 public:
  bool Rumble(int effect, int previous, float strength, int count) override {
    rumbles.push_back({effect, previous, strength, count});
    return true;
  }
  struct Call {
    int effect, previous;
    float strength;
    int count;
  };
  std::vector<Call> rumbles;
};

class OptionsRig {
 public:
  OptionsRig() = default;
  ~OptionsRig();
  OptionsRig(const OptionsRig&) = delete;
  OptionsRig& operator=(const OptionsRig&) = delete;

  // Builds the sound categories and the input devices; false, with the reason, on failure.
  bool Prepare(std::string& error);
  // A start: the ini file as it is now, new settings, a new store.
  void Start(const std::string& iniText = "");
  // A restart after the settings were saved: the process-wide live state is new too. False
  // when the settings could not be saved.
  bool Restart();
  std::string Ini() const { return dir.File("main.ini"); }
  // The effective volume of a sound group (a category or one under it).
  float CategoryVolume(const char* name);

  TempDir dir;
  tool::SoundDefinitionBlock m_Built;
  ZSoundDefinitions m_Sound;
  ZSysInput m_Input;
  RumblePad* m_pPad = nullptr;
  std::unique_ptr<OptionsSystem> m_pSys;
  std::unique_ptr<TestOptions> m_pOptions;
};

}  // namespace vq::test
