// ZProfileData: the player's profile as the game's other subsystems read it while the mission
// control does not exist yet: the mission being played (0 to 13) and whether the game is a
// campaign run, and the profile's inventory: up to kMaxSelectedItems entries, each an item
// type with its count, its two upgrade words and whether it is selected for the mission. One
// profile for the program; a program starts outside a campaign, in mission 0, with an empty
// inventory.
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

  // An inventory entry: the item type, how many, the two upgrade words (the equipped upgrades:
  // bit n of the pair, low word first, is upgrade id n) and whether the mission takes it.
  struct InventoryEntry {
    std::int32_t type = 0;
    std::int32_t count = 1;
    std::uint32_t upgrades[2] = {0, 0};
    bool selected = true;
  };
  static constexpr int kMaxSelectedItems = 64;
  // Whether the item type is selected for the mission; its first upgrade word into `upgrades`
  // (when given).
  static bool GetSelectedItem(std::int32_t itemType, std::uint32_t* upgrades);
  // The entry of the type, selected or not, into `out` (when given); false when absent.
  static bool FindItem(std::int32_t itemType, InventoryEntry* out);
  // Selects the type with its first upgrade word, adding an entry of count 1 when absent (the
  // word is replaced otherwise); false when the inventory is full.
  static bool SelectItem(std::int32_t itemType, std::uint32_t upgrades);
  // Selects an entry the inventory holds; false when it holds none of the type.
  static bool SelectItem(std::int32_t itemType);
  // The entry of its type replaced by `entry` (count, both words, selected), or appended; false
  // when the inventory is full.
  static bool SetItem(const InventoryEntry& entry);
  // Empties the inventory.
  static void ClearSelectedItems();
  // The selected entries in the inventory's order: IterateInventory with `restart` starts
  // again from the first entry, NextInventoryItem goes on from the last one read; each copies
  // the next selected entry into `out`, false when none is left.
  static bool IterateInventory(InventoryEntry& out, bool restart);
  static bool NextInventoryItem(InventoryEntry& out) { return IterateInventory(out, false); }
};

}  // namespace vq
