// ZProfileData: the player's profile as the game's other subsystems read it while the mission
// control does not exist yet: the mission being played (0 to 13) and whether the game is a
// campaign run, and the items selected for the mission with their first upgrade word. One
// profile for the program; a program starts outside a campaign, in mission 0, with nothing
// selected.
#pragma once

#include <cstdint>

namespace vq {

class ZProfileData {
 public:
  static int GetCurrentMission();
  // "M00" to "M13" for missions 0 to 13; null for any other index.
  static const char* GetMissionName(int mission);
  static const char* GetCurrentMissionName() { return GetMissionName(GetCurrentMission()); }
  static bool IsCampaignRun();
  static void SetCurrentMission(int mission);
  static void SetCampaignRun(bool campaign);
  // Whether the item type is selected for the mission; its first upgrade word into `upgrades`
  // (when given). At most kMaxSelectedItems types are selected.
  static constexpr int kMaxSelectedItems = 64;
  static bool GetSelectedItem(std::int32_t itemType, std::uint32_t* upgrades);
  // Selects the type with its first upgrade word (again: the word is replaced); false when the
  // selection is full.
  static bool SelectItem(std::int32_t itemType, std::uint32_t upgrades);
  static void ClearSelectedItems();
};

}  // namespace vq
