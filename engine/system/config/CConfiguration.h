// The user settings: the player's options as named text values layered over the ini
// variables, persisted as "key value" lines in the ini file in use, and packed into one
// text for save data ("strCr<name>;" for removed names, then "strCC<name>=<value>;").
// The user settings file ("Velmor.cfg") holds the key bindings between its Settings and
// Controls tags; this object creates it with the empty tagged skeleton when it is missing
// and never overwrites an existing one, so saving options keeps the player's bindings.
//
// A setting becomes the ini line "<name> <value>", so a name must be one ini key (no
// control character, blank, '=' or ';') and a value one line (no control character);
// anything else is refused where it is set, so no setting, save data included, can add a
// line of its own to the ini file. In the save-data text a value ends at its first ';'.
//
// Rewrites keep every foreign line and go through a temporary file and a rename. A setting
// matches an ini line only on its whole key, after leading blanks, as the ini parser reads
// it ("Use" never replaces "UseMouse"; "  Use 1" is the setting Use).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/zstdlib/text/ZString.h"

namespace vq {

// What the settings need of the system interface: its variable store, file names and
// the video options. The system interface implements it.
class ZConfigurationHost {
 public:
  virtual ~ZConfigurationHost() = default;
  // True when the variable exists; its text is written when asked.
  virtual bool GetVariable(const char* name, const char** text) = 0;
  virtual void SetVariable(const char* name, const char* value) = 0;
  virtual bool DeleteVariable(const char* name) = 0;
  virtual const char* GetIniFileName() = 0;
  // "ConfigFile" of the ini file, "Velmor.cfg" by default.
  virtual const char* GetSettingsFileName() = 0;
  virtual MYSTR MakeAbsolutePath(const char* name) = 0;
  virtual bool WriteVideoOptions() = 0;
  // "DisableOptions": nothing is written.
  virtual bool AreOptionsDisabled() = 0;
};

// Process-wide option values shared with the input, camera and menu code. Their defaults
// are set once per process, by the first settings object constructed.
struct ZUserOptions {
  static constexpr int kPlayers = 4;
  float mouseSpeed = 1.0f;  // [0.1, 2.0]
  bool invertVertical[kPlayers] = {};
  bool invertHorizontal[kPlayers] = {};
  std::int32_t controlMode[kPlayers] = {};
  bool autoSaveEnabled[kPlayers] = {};
  bool useMouse = false;
  bool subtitles = true;  // "Subtitles": spoken lines are shown as text
  bool cheatsEnabled = false;  // nothing in this system sets it
};
extern ZUserOptions g_UserOptions;

class CConfiguration {
 public:
  static constexpr float kMinMouseSpeed = 0.1f;
  static constexpr float kMaxMouseSpeed = 2.0f;

  explicit CConfiguration(ZConfigurationHost& host);
  virtual ~CConfiguration() = default;
  CConfiguration(const CConfiguration&) = delete;
  CConfiguration& operator=(const CConfiguration&) = delete;

  // Creates the settings file with the tagged skeleton when it does not exist; an existing
  // file (which holds the bindings) is kept. True with options disabled, false for an empty
  // file name or a file that cannot be written.
  virtual bool WriteDefaultSettingsFile();
  virtual const char* GetTypeName() const { return "Unknown"; }
  virtual void ParseSettingsText(const char* text);
  virtual void BuildSettingsText(MYSTR& out) const;
  // Rewrites an existing ini file with the settings; false when it does not exist.
  virtual bool SaveToFile(const char* name);
  virtual bool SaveToIni();
  // The stored value, else the ini variable, else null.
  virtual const char* GetString(const char* name);
  virtual float GetFloat(const char* name, float defaultValue);
  virtual std::int32_t GetInt(const char* name, std::int32_t defaultValue);
  virtual bool GetBool(const char* name, bool defaultValue);
  virtual void SetBool(const char* name, bool flag) { SetInt(name, flag ? 1 : 0); }
  // False (nothing stored) for a name or value refused above.
  virtual bool SetString(const char* name, const char* value);
  virtual void Remove(const char* name);
  // Loads the bindings of the settings file into the action manager, then the options.
  virtual void ReadSettings();
  virtual bool SaveAll() { return false; }

  void SetInt(const char* name, std::int32_t value);
  void SetFloat(const char* name, float value);
  void SetByte(const char* name, std::int32_t value);
  void SetMouseSpeed(float speed);
  // Players 0 to 3; any other player is refused (false).
  bool SetInvertVertical(bool flag, int player);
  bool SetInvertHorizontal(bool flag, int player);
  bool IsMouseCaptured();

  // What a setting name / value may hold (see above).
  static bool IsValidName(const char* name);
  static bool IsValidValue(const char* value);

  const MYSTR& GetLineTerminator() const { return m_lineTerminator; }
  std::size_t GetSettingCount() const { return m_settings.size(); }
  bool IsRemoved(const char* name) const;

 protected:
  ZConfigurationHost& m_host;
  MYSTR m_lineTerminator;
  std::vector<std::pair<MYSTR, MYSTR>> m_settings;  // name, value; in the order set
  std::vector<MYSTR> m_removed;

 private:
  std::pair<MYSTR, MYSTR>* Find(const char* name);
};

}  // namespace vq
