/*
 * Holds the profile in file-local statics, so all callers share one mission, one inventory and one
 * walk position. The inventory is a packed array in insertion order, searched from the front. Both
 * ways of adding look the type up first, which keeps one entry per type.
 */
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace {
int s_nCurrentMission = 0;
bool s_bCampaignRun = false;
ZProfileData::InventoryEntry s_aEntries[ZProfileData::kMaxSelectedItems];
int s_nEntries = 0;
int s_nCursor = 0;  // the inventory walk's next entry

// Returns a pointer into the array itself, so callers change the held entry in place.
ZProfileData::InventoryEntry* Find(std::int32_t itemType) {
  for (int i = 0; i < s_nEntries; ++i)
    if (s_aEntries[i].type == itemType) return &s_aEntries[i];
  return nullptr;
}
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
  const InventoryEntry* entry = Find(itemType);
  if (!entry || !entry->selected) return false;
  // Reached for a selected entry alone; otherwise the caller's word is left untouched. Upgrade ids
  // from 32 up sit in the second word and are not reported here.
  if (upgrades) *upgrades = entry->upgrades[0];
  return true;
}

bool ZProfileData::FindItem(std::int32_t itemType, InventoryEntry* out) {
  const InventoryEntry* entry = Find(itemType);
  if (entry && out) *out = *entry;
  return entry != nullptr;
}

bool ZProfileData::SelectItem(std::int32_t itemType, std::uint32_t upgrades) {
  if (InventoryEntry* entry = Find(itemType)) {
    // The count and the second upgrade word stay as they were.
    entry->upgrades[0] = upgrades;
    entry->selected = true;
    return true;
  }
  InventoryEntry entry;
  entry.type = itemType;
  entry.upgrades[0] = upgrades;
  return SetItem(entry);
}

bool ZProfileData::SelectItem(std::int32_t itemType) {
  InventoryEntry* entry = Find(itemType);
  if (entry) entry->selected = true;
  return entry != nullptr;
}

bool ZProfileData::SetItem(const InventoryEntry& entry) {
  if (InventoryEntry* held = Find(entry.type)) {
    *held = entry;
    return true;
  }
  // Tested after the lookup, so a full inventory of 64 still accepts a replacement for a type it
  // holds.
  if (s_nEntries >= kMaxSelectedItems) return false;
  s_aEntries[s_nEntries++] = entry;
  return true;
}

// Old entries stay in the array but lie beyond the count; resetting the cursor too lets the next
// walk begin at the first new entry.
void ZProfileData::ClearSelectedItems() { s_nEntries = s_nCursor = 0; }

bool ZProfileData::IterateInventory(InventoryEntry& out, bool restart) {
  if (restart) s_nCursor = 0;
  while (s_nCursor < s_nEntries) {
    // The cursor moves on before the selected test, so a skipped entry is not met again: with
    // entries 0 and 2 selected out of three, successive calls give 0, then 2, then false with
    // `out` unchanged.
    const InventoryEntry& entry = s_aEntries[s_nCursor++];
    if (!entry.selected) continue;
    out = entry;
    return true;
  }
  return false;
}

}  // namespace vq
