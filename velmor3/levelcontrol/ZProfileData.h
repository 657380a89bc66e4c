// ZProfileData: the player's profile as the game's other subsystems read it while the mission
// control does not exist yet: the mission being played (0 to 13) and whether the game is a
// campaign run. One profile for the program; a program starts outside a campaign, in mission 0.
#pragma once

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
};

}  // namespace vq
