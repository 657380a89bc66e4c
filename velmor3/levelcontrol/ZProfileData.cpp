#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace {
int s_nCurrentMission = 0;
bool s_bCampaignRun = false;
struct SelectedItem {
  std::int32_t type;
  std::uint32_t upgrades;
};
SelectedItem s_aSelected[ZProfileData::kMaxSelectedItems];
int s_nSelected = 0;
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

bool ZProfileData::GetSelectedItem(std::int32_t itemType, std::uint32_t* upgrades) {
  for (int i = 0; i < s_nSelected; ++i) {
    if (s_aSelected[i].type != itemType) continue;
    if (upgrades) *upgrades = s_aSelected[i].upgrades;
    return true;
  }
  return false;
}

bool ZProfileData::SelectItem(std::int32_t itemType, std::uint32_t upgrades) {
  for (int i = 0; i < s_nSelected; ++i) {
    if (s_aSelected[i].type != itemType) continue;
    s_aSelected[i].upgrades = upgrades;
    return true;
  }
  if (s_nSelected >= kMaxSelectedItems) return false;
  s_aSelected[s_nSelected++] = SelectedItem{itemType, upgrades};
  return true;
}

void ZProfileData::ClearSelectedItems() { s_nSelected = 0; }

}  // namespace vq
