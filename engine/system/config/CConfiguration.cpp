/*
 * Keeps changed settings as name and text pairs beside a list of removed names, and carries both
 * into the ini file and the save data. SetString and Remove are the gate: each takes a name out of
 * the other's list, so a later save either writes a setting or drops its line. The numeric setters
 * also hand the text to the host's variables, which GetString falls back on. ReadSettings goes the
 * other way, from host variables into the shared g_UserOptions, so the variables must be loaded
 * before it runs.
 */
#include "engine/system/config/CConfiguration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/config/ZIniFile.h"
#include "platform/os/OsFile.h"

namespace vq {

// One set of options for the whole process, not one for each settings object; SetMouseSpeed, the
// invert setters and ReadSettings write straight into it.
ZUserOptions g_UserOptions;

namespace {

// Set until the first settings object of the process resets the option defaults.
bool s_bResetOptions = true;

const char kRemovedTag[] = "strCr";
const char kSettingTag[] = "strCC";
// The length of both tags: ParseSettingsText compares and cuts by it whichever tag an item has, so
// a tag of another length would break the reading.
constexpr int kTagLength = 5;

// Tabs and line breaks count as control characters; bytes from 0x80 up do not, so accented text
// passes. The unsigned parameter matters, since a negative char would compare as below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The second loop runs in reverse order so that the blocks nest: <Settings>, <Controls>,
// </Controls>, </Settings>, one to a line.
std::string SkeletonText() {
  char buffer[128];
  std::string text;
  for (const char* word : {"Settings", "Controls"}) {
    std::snprintf(buffer, sizeof buffer, "<%s", word);
    text += buffer;
    text += ">\n";
  }
  for (const char* word : {"Controls", "Settings"}) {
    std::snprintf(buffer, sizeof buffer, "</%s>\n", word);
    text += buffer;
  }
  return text;
}

}  // namespace

// Only the first object resets the options; one made later leaves what has been loaded or set
// since then.
CConfiguration::CConfiguration(ZConfigurationHost& host) : m_host(host), m_lineTerminator("\n") {
  if (s_bResetOptions) {
    g_UserOptions = ZUserOptions{};
    s_bResetOptions = false;
  }
}

std::pair<MYSTR, MYSTR>* CConfiguration::Find(const char* name) {
  for (auto& entry : m_settings)
    if (CompareNoCase(entry.first.c_str(), name) == 0) return &entry;
  return nullptr;
}

// The refused characters are the separators of the two written forms: a space ends the name in an
// ini line, '=' and ';' delimit the items of the save text, and a line break would split the line.
bool CConfiguration::IsValidName(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (IsControl(c) || c == ' ' || c == '=' || c == ';') return false;
  }
  return true;
}

// Null counts as empty and passes. Spaces, '=' and ';' are allowed here, unlike in a name.
bool CConfiguration::IsValidValue(const char* value) {
  for (const char* p = value ? value : ""; *p; ++p)
    if (IsControl(static_cast<unsigned char>(*p))) return false;
  return true;
}

bool CConfiguration::IsRemoved(const char* name) const {
  for (const MYSTR& removed : m_removed)
    if (CompareNoCase(removed.c_str(), name) == 0) return true;
  return false;
}

// True also when options are disabled or the file is already there; false means that no file name
// is set or the write failed.
bool CConfiguration::WriteDefaultSettingsFile() {
  if (m_host.AreOptionsDisabled()) return true;
  const char* name = m_host.GetSettingsFileName();
  if (!name || !*name) return false;
  const MYSTR path = m_host.MakeAbsolutePath(name);
  if (os::FileExists(path.c_str())) return true;  // it holds the player's bindings
  const std::string skeleton = SkeletonText();
  if (!os::WriteFileAtomically(path.c_str(), skeleton.data(), skeleton.size())) {
    Log("Could not create the settings file %s", path.c_str());
    return false;
  }
  return true;
}

// Merges into the current settings without clearing them first. Items with neither tag are
// skipped, and the last item needs no closing ';'.
void CConfiguration::ParseSettingsText(const char* text) {
  if (!text) return;
  const std::string all(text);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    if (item.compare(0, kTagLength, kSettingTag) == 0) {
      const std::size_t firstEq = item.find('=');
      if (firstEq == std::string::npos) continue;
      // For "strCCVolume=7" the first '=' is at 11, so the name is the 6 characters from 5,
      // "Volume", and the value is "7".
      const std::string name = item.substr(kTagLength, firstEq - kTagLength);
      const std::string value = item.substr(item.rfind('=') + 1);
      // Values come back as integers, as the save data has always restored them.
      if (!name.empty()) SetInt(name.c_str(), std::atoi(value.c_str()));
    } else if (item.compare(0, kTagLength, kRemovedTag) == 0) {
      const std::string name = item.substr(kTagLength);
      if (!name.empty()) Remove(name.c_str());
    }
  }
}

// Appends to the text already in `out`. The form is the one ParseSettingsText reads: a tag, the
// name, for a setting '=' and the value, then ';'.
void CConfiguration::BuildSettingsText(MYSTR& out) const {
  std::string text;
  for (const MYSTR& removed : m_removed) text += std::string(kRemovedTag) + removed.c_str() + ";";
  for (const auto& entry : m_settings) {
    // ';' ends an item: the rest of such a value would read back as items of its own. The
    // value returns as the integer its text starts with, which the cut keeps.
    const std::string value = entry.second.c_str();
    text += std::string(kSettingTag) + entry.first.c_str() + "=" + value.substr(0, value.find(';')) + ";";
  }
  out.Append(text.c_str());
}

// Merges the settings into an existing file and never creates one: lines of removed names go,
// lines of known settings are rewritten in place, the others stay, and settings without a line are
// added at the end. With options disabled it reports success and writes nothing.
bool CConfiguration::SaveToFile(const char* name) {
  if (m_host.AreOptionsDisabled()) return true;
  if (!name || !os::FileExists(name)) return false;
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(name, bytes)) return false;
  const std::string old(bytes.begin(), bytes.end());
  const bool hasLineFeed = old.find('\n') != std::string::npos;
  // A file without any line feed is split at carriage returns instead, otherwise it would count as
  // one single line.
  const char lineEnd = hasLineFeed ? '\n' : '\r';

  // Runs parallel to m_settings by index, so the list must not change until the last loop has used
  // it.
  std::vector<bool> written(m_settings.size(), false);
  std::string out;
  auto writeSetting = [&](std::size_t i) {
    out += m_settings[i].first.c_str();
    out += ' ';
    out += m_settings[i].second.c_str();
    out += "\r\n";
    written[i] = true;
  };

  std::size_t start = 0;
  while (start < old.size()) {
    std::size_t end = old.find(lineEnd, start);
    // The terminator stays part of the line, so a line is never empty and `line[length - 1]` below
    // is valid.
    end = end == std::string::npos ? old.size() : end + 1;
    const char* line = old.data() + start;
    const std::size_t length = end - start;
    start = end;

    bool removed = false;
    for (const MYSTR& r : m_removed) removed = removed || IniLineHasKey(line, length, r.c_str());
    if (removed) continue;

    bool matched = false, replaced = false;
    // With Volume set to 7 and the lines "Volume 3" and "Volume 5", the first becomes "Volume 7";
    // the second finds it already written, so it matches without being replaced and is dropped.
    for (std::size_t i = 0; i < m_settings.size() && !replaced; ++i) {
      if (!IniLineHasKey(line, length, m_settings[i].first.c_str())) continue;
      matched = true;
      if (!written[i]) {
        writeSetting(i);
        replaced = true;
      }
    }
    if (matched) continue;  // replaced, or a duplicate of a setting already written
    out.append(line, length);
    // Completes a last line without an ending, and turns the "\r" of a carriage-return file into
    // "\r\n", so that the next line written starts on its own.
    if (line[length - 1] != '\n') out += m_lineTerminator.c_str();
  }
  for (std::size_t i = 0; i < m_settings.size(); ++i)
    if (!written[i]) writeSetting(i);

  if (!os::WriteFileAtomically(name, out.data(), out.size())) {
    Log("Could not rewrite %s", name);
    return false;
  }
  return true;
}

bool CConfiguration::SaveToIni() { return SaveToFile(m_host.GetIniFileName()); }

// A setting held here wins over the host's variable of that name. Null means neither has it; a
// variable without text gives "". The pointer may lead into the stored entry, so copy the text
// before changing or removing that setting.
const char* CConfiguration::GetString(const char* name) {
  if (!name) return nullptr;
  if (auto* entry = Find(name)) return entry->second.c_str();
  const char* text = nullptr;
  if (m_host.GetVariable(name, &text)) return text ? text : "";
  return nullptr;
}

float CConfiguration::GetFloat(const char* name, float defaultValue) {
  const char* text = GetString(name);
  return text ? static_cast<float>(std::atof(text)) : defaultValue;
}

// The default serves only for an unknown name: text that does not start with a number, the empty
// one included, gives 0.
std::int32_t CConfiguration::GetInt(const char* name, std::int32_t defaultValue) {
  const char* text = GetString(name);
  return text ? std::atoi(text) : defaultValue;
}

// Goes by the leading integer: "1" and "-1" are true, while "0" and a word such as "true" are
// false.
bool CConfiguration::GetBool(const char* name, bool defaultValue) {
  const char* text = GetString(name);
  return text ? std::atoi(text) != 0 : defaultValue;
}

// Changes only this object's list; SetInt, SetFloat and SetByte pass the text on to the host
// themselves, and only after it was accepted here.
bool CConfiguration::SetString(const char* name, const char* value) {
  if (!IsValidName(name)) {
    Log("Settings: a setting name must be one word without control characters, '=' or ';'; refused");
    return false;
  }
  if (!IsValidValue(value)) {
    Log("Settings: the value of %s holds a control character; refused", name);
    return false;
  }
  // Setting a name again cancels its removal; left in m_removed, its line would be dropped from
  // the file before the setting could replace it.
  for (auto it = m_removed.begin(); it != m_removed.end(); ++it) {
    if (CompareNoCase(it->c_str(), name) == 0) {
      m_removed.erase(it);
      break;
    }
  }
  if (auto* entry = Find(name)) entry->second = value;
  else m_settings.emplace_back(MYSTR(name), MYSTR(value));
  return true;
}

void CConfiguration::Remove(const char* name) {
  if (!IsValidName(name)) {
    Log("Settings: a setting name must be one word without control characters, '=' or ';'; refused");
    return;
  }
  // The name is noted even when no setting holds it, because the ini file may still have a line
  // for it that SaveToFile must drop.
  if (!IsRemoved(name)) m_removed.emplace_back(name);
  for (auto it = m_settings.begin(); it != m_settings.end(); ++it) {
    if (CompareNoCase(it->first.c_str(), name) == 0) {
      m_settings.erase(it);
      break;
    }
  }
  // Without this, GetString would go on finding the host's value after the removal.
  m_host.DeleteVariable(name);
}

void CConfiguration::SetInt(const char* name, std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  if (SetString(name, text)) m_host.SetVariable(name, text);
}

void CConfiguration::SetFloat(const char* name, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  if (SetString(name, text)) m_host.SetVariable(name, text);
}

// Keeps the low eight bits, so the stored number is 0 to 255: 300 becomes 44 and -1 becomes 255.
void CConfiguration::SetByte(const char* name, std::int32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", value & 0xFF);
  if (SetString(name, text)) m_host.SetVariable(name, text);
}

// An unchanged speed returns early and makes no settings entry. Others are limited to the allowed
// range first, so the option and the saved text hold the limited value.
void CConfiguration::SetMouseSpeed(float speed) {
  if (speed == g_UserOptions.mouseSpeed) return;
  if (speed < kMinMouseSpeed) speed = kMinMouseSpeed;
  if (speed > kMaxMouseSpeed) speed = kMaxMouseSpeed;
  g_UserOptions.mouseSpeed = speed;
  SetFloat("MouseSpeed", speed);
}

// Changes the option in memory only: no settings entry is made, so SaveToFile does not write it.
// Players count from 0.
bool CConfiguration::SetInvertVertical(bool flag, int player) {
  if (player < 0 || player >= ZUserOptions::kPlayers) {
    Log("SetInvertVertical: no player %d", player);
    return false;
  }
  g_UserOptions.invertVertical[player] = flag;
  return true;
}

bool CConfiguration::SetInvertHorizontal(bool flag, int player) {
  if (player < 0 || player >= ZUserOptions::kPlayers) {
    Log("SetInvertHorizontal: no player %d", player);
    return false;
  }
  g_UserOptions.invertHorizontal[player] = flag;
  return true;
}

// The mere presence of "UseGameController" turns capture off, whatever its text. Otherwise
// "CaptureMouse" decides by its leading integer.
bool CConfiguration::IsMouseCaptured() {
  const char* text = nullptr;
  if (m_host.GetVariable("UseGameController", &text)) return false;
  if (!m_host.GetVariable("CaptureMouse", &text) || !text || !*text) return true;  // on by default
  return std::atoi(text) != 0;
}

// An option whose variable is absent keeps its current value. Values go directly into
// g_UserOptions rather than through the setters, so reading adds nothing to the settings to be
// saved.
void CConfiguration::ReadSettings() {
  const char* file = m_host.GetSettingsFileName();
  const MYSTR bindings = file && *file ? m_host.MakeAbsolutePath(file) : MYSTR();
  // Managers are created per scene; each one created from now on loads the bindings too.
  ZActionManager::SetUserBindingFile(bindings.c_str());
  if (g_pActionManager && *bindings.c_str()) g_pActionManager->LoadBindingFile(bindings.c_str());
  const char* text = nullptr;
  if (m_host.GetVariable("MouseSpeed", &text) && text) {
    float speed = static_cast<float>(std::atof(text));
    if (speed < kMinMouseSpeed) speed = kMinMouseSpeed;
    if (speed > kMaxMouseSpeed) speed = kMaxMouseSpeed;
    g_UserOptions.mouseSpeed = speed;
  }
  char key[40];
  for (int p = 0; p < ZUserOptions::kPlayers; ++p) {
    std::snprintf(key, sizeof key, "InvertVerticalPlayer%d", p);
    if (m_host.GetVariable(key, &text) && text) g_UserOptions.invertVertical[p] = std::atoi(text) != 0;
  }
  for (int p = 0; p < ZUserOptions::kPlayers; ++p) {
    std::snprintf(key, sizeof key, "InvertHorizontalPlayer%d", p);
    if (m_host.GetVariable(key, &text) && text) g_UserOptions.invertHorizontal[p] = std::atoi(text) != 0;
  }
  if (m_host.GetVariable("UseMouse", &text) && text) {
    int use = std::atoi(text);
    // Limits to 0 or 1, so a negative number means off here, while the flags read with a plain `!=
    // 0` take it as on.
    use = use < 0 ? 0 : use > 1 ? 1 : use;
    g_UserOptions.useMouse = use != 0;
  }
  if (m_host.GetVariable("Subtitles", &text) && text) g_UserOptions.subtitles = std::atoi(text) != 0;
  if (m_host.GetVariable("EnableCheats", &text)) g_UserOptions.cheatsEnabled = false;
  for (int p = 0; p < ZUserOptions::kPlayers; ++p) {
    std::snprintf(key, sizeof key, "ControlModePlayer%d", p);
    if (m_host.GetVariable(key, &text) && text) g_UserOptions.controlMode[p] = std::atoi(text);
  }
  for (int p = 0; p < ZUserOptions::kPlayers; ++p) {
    std::snprintf(key, sizeof key, "AutoSaveEnabledPlayer%d", p);
    if (m_host.GetVariable(key, &text) && text) g_UserOptions.autoSaveEnabled[p] = std::atoi(text) != 0;
  }
}

}  // namespace vq
