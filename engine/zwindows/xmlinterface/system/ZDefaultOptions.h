// ZDefaultOptions: the engine's twelve options, kept in the user settings and in the live
// state of the engine (input, subtitles, blood, sound categories). The game's store derives
// from it, gives the keyed operations substance and adds its own keys.
//
// Index  key                      value
//  0-4   "Audio_Volume_Sfx" ...   0..100, the settings' number; sets its sound category
//  5     "UseEAX"                 0/1, the settings' "UseEAX" (default 1)
//  6     "MouseSensitivity"       1..10, the mouse speed x 5 (speed = value x 0.2)
//  7, 8  "InvertVertical/..."     0/1, the player's inversion ("Invert...Player<n>")
//  9     "Subtitles"              0/1
//  10    "ShowBlood"              0/1, stored as "WantBlood"
//  11    "Vibration"              0/1, "VibrationMode"; off -> on plays a test rumble
//
// The settings file is outside input: a stored value outside its key's range is clamped
// (logged) when read. An index outside the table, an unknown key and a values array too
// small for every option are refused (logged); nothing is read or written.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/zwindows/xmlinterface/system/IOptionsInterface.h"

namespace vq {

class CConfiguration;
class ZAudioCategoryTable;

class ZDefaultOptions : public IOptionsInterface {
 public:
  static constexpr int kOptionCount = 12;
  static constexpr int kVolumeCount = 5;
  static constexpr int kUseEAX = 5, kMouseSensitivity = 6, kInvertVertical = 7, kInvertHorizontal = 8,
                       kSubtitles = 9, kShowBlood = 10, kVibration = 11;
  static constexpr int kRumbleEffect = 12;  // the controller's test rumble

  // The settings are the system interface's; "WantBlood", when stored, sets its show-blood flag.
  ZDefaultOptions();
  ~ZDefaultOptions() override;

  // The index of the key (exact compare), kOptionCount when unknown.
  static int FindKeyIndex(const char* name);
  static const char* GetKeyName(int index);
  // The audio category of a volume index 0..4, else null.
  static const char* GetCategoryName(int index);
  // The key's range; false for an index outside the table.
  static bool GetIndexedRange(int index, std::int32_t& lower, std::int32_t& upper);

  // 0 (logged) for an index outside 0..11.
  std::int32_t GetIndexedValue(int index, int player);
  // False (logged, nothing written) for an index outside 0..11 or a player out of range.
  bool SetIndexedValue(int index, std::int32_t value, int player);
  std::int32_t GetByName(const char* key, int player);
  bool SetByName(const char* key, std::int32_t value, int player);

  // The twelve keys; a store that adds keys answers for them too.
  bool HasKey(const char* key) override { return FindKeyIndex(key) < kOptionCount; }
  bool GetAll(std::int32_t* values, int count, int player) override;
  bool SetAll(const std::int32_t* values, int count, int player) override;
  int GetOptionCount() override { return kOptionCount; }
  void SetAutoApply(bool flag) override { m_bAutoApply = flag; }
  // Once per settings file ("ReadMainIni", default on, then stored as 0): the volume keys the
  // ini file defines become settings. Then each volume (default 100) is stored and its
  // category set.
  void ReadMainIni() override;

  CConfiguration* GetSettings() const { return m_pSettings; }

 protected:
  // The sound categories ReadMainIni adjusts from then on: by default those of the sound
  // engine in use.
  virtual std::unique_ptr<ZAudioCategoryTable> CreateAudioCategoryTable();

 private:
  std::int32_t ReadVolume(int index);
  void SetCategoryVolume(int index, std::int32_t value);

  CConfiguration* m_pSettings = nullptr;  // the system interface's; null without one
  std::unique_ptr<ZAudioCategoryTable> m_pCategories;
  bool m_bBulkSet = false;    // SetAll is running
  bool m_bAutoApply = true;
};

}  // namespace vq
