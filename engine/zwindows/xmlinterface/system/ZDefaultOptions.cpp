/*
 * Reads and writes a fixed table of options by index, by key or all at once, each option living in
 * the settings, in the engine's live state or in both. The keyed calls turn the key into an index
 * and pass on to the indexed pair, which holds the range checks and one case per option; the bulk
 * calls loop over that pair. Settings, system interface and input may each be null, and the code
 * then falls back to defaults or to the live state. Volumes reach the sound categories only once
 * ReadMainIni has built the category table.
 */
#include "engine/zwindows/xmlinterface/system/ZDefaultOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZAudioCategoryTable.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// The order is the option index: positions 0 to 4 line up with kCategories and 5 to 11 with the
// index constants such as kUseEAX, so an entry moved here has to move there too.
const char* const kKeys[ZDefaultOptions::kOptionCount] = {
    "Audio_Volume_Sfx", "Audio_Volume_Dialog", "Audio_Volume_Music", "Audio_Volume_Ambience",
    "Audio_Volume_Movie", "UseEAX", "MouseSensitivity", "InvertVertical", "InvertHorizontal",
    "Subtitles", "ShowBlood", "Vibration"};

const char* const kCategories[ZDefaultOptions::kVolumeCount] = {"SFX_User", "Dialog_User", "Music_User",
                                                                "Ambient_User", "Movie"};

constexpr std::int32_t kMaxVolume = 100;
// Mouse speeds 0.1 .. 2.0 read as 0.1 x 5 + 0.5 = 1 .. 10.
constexpr std::int32_t kMinSensitivity = 1, kMaxSensitivity = 10;
constexpr float kSensitivityStep = 0.2f;

std::int32_t Clamp(std::int32_t value, std::int32_t lower, std::int32_t upper) {
  return value < lower ? lower : value > upper ? upper : value;
}

bool IsPlayer(int player) { return player >= 0 && player < ZUserOptions::kPlayers; }

// Index 7 and player 0 give "InvertVerticalPlayer0". An index other than kInvertVertical yields
// the horizontal key, so callers pass only the two inversion indices.
void InversionKey(char (&key)[40], int index, int player) {
  std::snprintf(key, sizeof key, "%sPlayer%d", index == ZDefaultOptions::kInvertVertical ? "InvertVertical" : "InvertHorizontal",
                player);
}

}  // namespace

ZDefaultOptions::ZDefaultOptions() {
  m_pSettings = g_pSys ? g_pSys->GetConfiguration() : nullptr;
  // GetString serves as the presence test: without a stored "WantBlood" the flag keeps the value
  // the system interface already had. A non-null m_pSettings implies a non-null g_pSys, hence no
  // second check.
  if (m_pSettings && m_pSettings->GetString("WantBlood"))
    g_pSys->m_bShowBlood = m_pSettings->GetBool("WantBlood", true);
}

// Defined here because destroying m_pCategories needs the complete ZAudioCategoryTable, which the
// header only forward-declares.
ZDefaultOptions::~ZDefaultOptions() = default;

int ZDefaultOptions::FindKeyIndex(const char* name) {
  if (!name) return kOptionCount;
  for (int i = 0; i < kOptionCount; ++i)
    if (std::strcmp(kKeys[i], name) == 0) return i;
  return kOptionCount;
}

const char* ZDefaultOptions::GetKeyName(int index) {
  return index >= 0 && index < kOptionCount ? kKeys[index] : nullptr;
}

const char* ZDefaultOptions::GetCategoryName(int index) {
  return index >= 0 && index < kVolumeCount ? kCategories[index] : nullptr;
}

bool ZDefaultOptions::GetIndexedRange(int index, std::int32_t& lower, std::int32_t& upper) {
  if (index < 0 || index >= kOptionCount) return false;
  // Only the mouse sensitivity has a lower bound other than 0, and only flags keep the upper bound
  // 1, which SetIndexedValue uses to tell flags from numbers.
  lower = 0;
  upper = 1;
  if (index < kVolumeCount) upper = kMaxVolume;
  if (index == kMouseSensitivity) lower = kMinSensitivity, upper = kMaxSensitivity;
  return true;
}

std::unique_ptr<ZAudioCategoryTable> ZDefaultOptions::CreateAudioCategoryTable() {
  return std::make_unique<ZAudioCategoryTable>();
}

std::int32_t ZDefaultOptions::ReadVolume(int index) {
  const std::int32_t stored = m_pSettings ? m_pSettings->GetInt(kKeys[index], 0) : 0;
  const std::int32_t value = Clamp(stored, 0, kMaxVolume);
  if (value != stored) Log("Options: %s %d in the settings is outside 0..100; %d used", kKeys[index], stored, value);
  return value;
}

void ZDefaultOptions::SetCategoryVolume(int index, std::int32_t value) {
  if (!m_pCategories) return;  // made by ReadMainIni
  // A category the loaded sound definitions lack is skipped.
  m_pCategories->SetVolume(kCategories[index], float(value & 0xFF));
}

std::int32_t ZDefaultOptions::GetIndexedValue(int index, int player) {
  if (index < 0 || index >= kOptionCount) {
    Log("Options: no option %d (0..11); read as 0", index);
    return 0;
  }
  if (index < kVolumeCount) return ReadVolume(index);
  switch (index) {
    case kUseEAX:
      return m_pSettings && m_pSettings->GetInt("UseEAX", 1) == 0 ? 0 : 1;
    case kMouseSensitivity:
      // The added 0.5 rounds to nearest before the cast cuts the fraction: a speed of 1.0 gives
      // 5.5 and so 5, which SetIndexedValue turns back into 5 x 0.2 = 1.0.
      return Clamp(std::int32_t(g_UserOptions.mouseSpeed * 5.0f + 0.5f), kMinSensitivity, kMaxSensitivity);
    case kInvertVertical:
    case kInvertHorizontal:
      if (!IsPlayer(player)) {
        Log("Options: %s of player %d: no such player; read as 0", kKeys[index], player);
        return 0;
      }
      return (index == kInvertVertical ? g_UserOptions.invertVertical : g_UserOptions.invertHorizontal)[player] ? 1 : 0;
    case kSubtitles:
      return g_UserOptions.subtitles ? 1 : 0;
    case kShowBlood:
      return g_pSys && !g_pSys->m_bShowBlood ? 0 : 1;
    default:  // kVibration
      return m_pSettings && m_pSettings->GetInt("VibrationMode", 0) != 0 ? 1 : 0;
  }
}

bool ZDefaultOptions::SetIndexedValue(int index, std::int32_t value, int player) {
  std::int32_t lower = 0, upper = 0;
  if (!GetIndexedRange(index, lower, upper)) {
    Log("Options: no option %d (0..11); nothing written", index);
    return false;
  }
  if ((index == kInvertVertical || index == kInvertHorizontal) && !IsPlayer(player)) {
    Log("Options: %s of player %d: no such player; nothing written", kKeys[index], player);
    return false;
  }
  // Flags take any non-zero value as on; numbers are held to their range.
  const std::int32_t wanted = upper == 1 ? (value != 0 ? 1 : 0) : value;
  // A volume of 150 becomes 100 and is logged; a flag of 7 has already become 1 and passes
  // silently.
  const std::int32_t v = Clamp(wanted, lower, upper);
  if (v != wanted) Log("Options: %s %d is outside %d..%d; %d used", kKeys[index], value, lower, upper, v);

  if (index < kVolumeCount) {
    if (m_pSettings) m_pSettings->SetInt(kKeys[index], v);
    SetCategoryVolume(index, v);
    return true;
  }
  switch (index) {
    case kUseEAX:
      if (m_pSettings) m_pSettings->SetInt("UseEAX", v);
      break;
    case kMouseSensitivity:
      if (m_pSettings) m_pSettings->SetMouseSpeed(float(v) * kSensitivityStep);
      else g_UserOptions.mouseSpeed = float(v) * kSensitivityStep;
      break;
    case kInvertVertical:
    case kInvertHorizontal: {
      if (m_pSettings) {
        if (index == kInvertVertical) m_pSettings->SetInvertVertical(v != 0, player);
        else m_pSettings->SetInvertHorizontal(v != 0, player);
        // Kept in the settings too, where the next start reads the inversion from.
        char key[40];
        InversionKey(key, index, player);
        m_pSettings->SetBool(key, v != 0);
      } else {
        (index == kInvertVertical ? g_UserOptions.invertVertical : g_UserOptions.invertHorizontal)[player] = v != 0;
      }
      break;
    }
    case kSubtitles:
      g_UserOptions.subtitles = v != 0;
      if (m_pSettings) m_pSettings->SetBool("Subtitles", v != 0);
      break;
    case kShowBlood:
      if (g_pSys) g_pSys->m_bShowBlood = v != 0;
      if (m_pSettings) m_pSettings->SetBool("WantBlood", v != 0);
      break;
    default: {  // kVibration
      // The old state has to be read before the write below; afterwards it would equal v and the
      // change from off to on could not be seen.
      const bool wasOn = GetIndexedValue(kVibration, player) != 0;
      if (m_pSettings) m_pSettings->SetInt("VibrationMode", v);
      if (v != 0 && !wasOn && !m_bBulkSet && m_bAutoApply) {
        ZInputDevice* pad = g_pSysInput ? g_pSysInput->GetFirstDeviceOfClass(kInputGameControl) : nullptr;
        if (pad) pad->Rumble(kRumbleEffect, 0, 1.0f, 1);
        else Log("Options: no game controller for the test rumble");
      }
      break;
    }
  }
  return true;
}

std::int32_t ZDefaultOptions::GetByName(const char* key, int player) {
  const int index = FindKeyIndex(key);
  if (index == kOptionCount) {
    Log("Options: no option \"%s\"; read as 0", key ? key : "");
    return 0;
  }
  return GetIndexedValue(index, player);
}

bool ZDefaultOptions::SetByName(const char* key, std::int32_t value, int player) {
  const int index = FindKeyIndex(key);
  if (index == kOptionCount) {
    Log("Options: no option \"%s\"; nothing written", key ? key : "");
    return false;
  }
  return SetIndexedValue(index, value, player);
}

bool ZDefaultOptions::GetAll(std::int32_t* values, int count, int player) {
  if (!values || count < kOptionCount) {
    Log("Options: GetAll needs room for %d values, has %d; nothing written", kOptionCount, values ? count : 0);
    return false;
  }
  for (int i = 0; i < kOptionCount; ++i) values[i] = GetIndexedValue(i, player);
  return true;
}

bool ZDefaultOptions::SetAll(const std::int32_t* values, int count, int player) {
  if (!values || count < kOptionCount) {
    Log("Options: SetAll needs %d values, has %d; nothing set", kOptionCount, values ? count : 0);
    return false;
  }
  m_bBulkSet = true;
  bool all = true;
  // The call stands left of && so that every option is still written after one has failed. With a
  // bad player only the two inversions are refused, the other ten are set and the result is false.
  for (int i = 0; i < kOptionCount; ++i) all = SetIndexedValue(i, values[i], player) && all;
  m_bBulkSet = false;
  return all;
}

void ZDefaultOptions::ReadMainIni() {
  if (m_pSettings && m_pSettings->GetBool("ReadMainIni", true)) {
    for (int i = 0; i < kVolumeCount; ++i) {
      const char* text = nullptr;
      // The number from the ini text is stored unclamped, so "150" goes in as 150; the loop
      // further down reads it through ReadVolume and stores 100.
      if (g_pSys && g_pSys->GetVariable(kKeys[i], &text) && text)
        m_pSettings->SetInt(kKeys[i], std::atoi(text));
    }
    // Once per settings file: from now on the settings are what the player chose.
    m_pSettings->SetBool("ReadMainIni", false);
  }
  // The table has to exist before the loop, because SetCategoryVolume does nothing without one.
  // Running this again replaces the table and applies the volumes anew.
  m_pCategories = CreateAudioCategoryTable();
  for (int i = 0; i < kVolumeCount; ++i) {
    // A volume with no stored value starts at 100 rather than at the 0 ReadVolume would give, and
    // writing it back means later reads find a number.
    std::int32_t value = 100;
    if (m_pSettings && m_pSettings->GetString(kKeys[i])) value = ReadVolume(i);
    if (m_pSettings) m_pSettings->SetInt(kKeys[i], value);
    SetCategoryVolume(i, value);
  }
}

}  // namespace vq
