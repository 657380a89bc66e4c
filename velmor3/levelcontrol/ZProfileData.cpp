#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace {
int s_nCurrentMission = 0;
bool s_bCampaignRun = false;
}  // namespace

int ZProfileData::GetCurrentMission() { return s_nCurrentMission; }
bool ZProfileData::IsCampaignRun() { return s_bCampaignRun; }
void ZProfileData::SetCurrentMission(int mission) { s_nCurrentMission = mission; }
void ZProfileData::SetCampaignRun(bool campaign) { s_bCampaignRun = campaign; }

}  // namespace vq
