#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace {
int s_nCurrentMission = 0;
bool s_bCampaignRun = false;
}  // namespace

int ZProfileData::GetCurrentMission() { return s_nCurrentMission; }
const char* ZProfileData::GetMissionName(int mission) {
  static const char* const kNames[] = {"M00", "M01", "M02", "M03", "M04", "M05", "M06",
                                       "M07", "M08", "M09", "M10", "M11", "M12", "M13"};
  return mission >= 0 && mission < int(sizeof kNames / sizeof kNames[0]) ? kNames[mission] : nullptr;
}
bool ZProfileData::IsCampaignRun() { return s_bCampaignRun; }
void ZProfileData::SetCurrentMission(int mission) { s_nCurrentMission = mission; }
void ZProfileData::SetCampaignRun(bool campaign) { s_bCampaignRun = campaign; }

}  // namespace vq
