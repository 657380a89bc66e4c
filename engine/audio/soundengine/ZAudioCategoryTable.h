// ZAudioCategoryTable: the sound categories the player's options adjust ("SFX_User",
// "Dialog_User", "Music_User", "Ambient_User", "Movie"): the user-adjustable mix groups of
// the loaded sound definitions, found by name and given a volume.
//
// The table holds no pointer into the definitions block: each call finds the group again, so
// a block loaded after the table was made (a new scene) is the one adjusted. A category the
// definitions lack is skipped (false), never an error.
#pragma once

namespace vq {

class ZSoundDefinitions;

class ZAudioCategoryTable {
 public:
  // The categories of the sound engine in use, whatever it has loaded at each call.
  ZAudioCategoryTable() = default;
  // The categories of these definitions (borrowed; they must outlive the table).
  explicit ZAudioCategoryTable(const ZSoundDefinitions* definitions)
      : m_pDefinitions(definitions), m_bFixed(true) {}

  // True when the category exists.
  bool HasCategory(const char* name) const;
  // Volume = the whole part of `percent` as an unsigned byte x 0.01 (100 is full volume);
  // the group's sub-tree follows. False when there is no such category.
  bool SetVolume(const char* name, float percent) const;

 private:
  const ZSoundDefinitions* Definitions() const;

  const ZSoundDefinitions* m_pDefinitions = nullptr;
  bool m_bFixed = false;  // the definitions were given; otherwise the sound engine's
};

}  // namespace vq
