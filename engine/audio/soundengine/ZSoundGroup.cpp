/*
 * Computes and edits mix group records in place, as little-endian fields inside the loaded block.
 * A change enters through SetValues, which stores a group's own values and has RecomputeTree
 * refresh the results cached at +48, +52 and +56 for it and its sub-groups. Recompute reads the
 * ancestors' own values, not their cached ones, so the order in which groups are refreshed does
 * not matter. Records are checked with IsGroup before their fields are used.
 */
#include "engine/audio/soundengine/ZSoundGroup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/IAudioUserOptions.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundList.h"

namespace vq {

namespace {

constexpr std::uint32_t kGroupSize = 76;

// No chain of distinct groups is longer than the number of group records the block can hold.
std::uint32_t LongestChain(const ZSoundBlockView& block) { return block.GetSize() / kGroupSize + 1; }

// Gives null when the handle does not lead to a group record, which ends the walk up the chain.
std::uint8_t* Parent(const ZSoundBlockView& block, const std::uint8_t* group) {
  std::uint8_t* parent = block.At(LoadLE32(group + snd::kGroupParent), kGroupSize);
  return ZSoundGroup::IsGroup(block, parent) ? parent : nullptr;
}

}  // namespace

// The kind is read only after the whole record is known to fit in the block, so the order of the
// tests matters.
bool ZSoundGroup::IsGroup(const ZSoundBlockView& block, const std::uint8_t* group) {
  const std::uint32_t id = block.IdOf(group);
  return id != 0 && block.At(id, kGroupSize) && LoadLE32(group) == kSndKindGroup;
}

// Returns the value cached by Recompute, so a change to an own volume shows only after a
// recompute.
float ZSoundGroup::EffectiveVolume(const ZSoundBlockView& block, const std::uint8_t* group) {
  return IsGroup(block, group) ? LoadLEFloat(group + 48) : 1.0f;
}

float ZSoundGroup::EffectivePitch(const ZSoundBlockView& block, const std::uint8_t* group) {
  return IsGroup(block, group) ? LoadLEFloat(group + 52) : 0.0f;
}

void ZSoundGroup::Recompute(const ZSoundBlockView& block, std::uint8_t* group) {
  if (!IsGroup(block, group)) return;
  // The flag of the group being computed decides for the whole chain; the ancestors' flags are not
  // looked at.
  const bool accumulate = group[snd::kGroupPitchAccumulates] != 0;
  float volume = LoadLEFloat(group + snd::kGroupVolume);
  float pitch = LoadLEFloat(group + snd::kGroupPitch);
  const std::uint32_t longest = LongestChain(block);
  const std::uint8_t* at = Parent(block, group);
  // The step limit ends a parent chain that loops: a block of 760 bytes allows 11 steps.
  for (std::uint32_t step = 0; at && step < longest; ++step, at = Parent(block, at)) {
    volume *= LoadLEFloat(at + snd::kGroupVolume);
    if (accumulate) pitch += LoadLEFloat(at + snd::kGroupPitch);
  }
  // The limit applies to the finished product, not to each factor: an own volume of 2.0 under a
  // parent of 0.4 gives 0.8, while under 0.8 it gives 1.6 and is stored as 1.0.
  StoreLE32(group + 48, std::bit_cast<std::uint32_t>(std::min(volume, 1.0f)));
  StoreLE32(group + 52, std::bit_cast<std::uint32_t>(pitch));
  StoreLE32(group + 56, LoadLE32(group + snd::kGroupMaxMembers));
}

void ZSoundGroup::RecomputeTree(const ZSoundBlockView& block, std::uint8_t* group) {
  // Each group of the tree once, so a sub-group list that leads back up ends.
  std::vector<std::uint8_t*> pending{group};
  std::vector<std::uint32_t> seen;
  while (!pending.empty()) {
    std::uint8_t* g = pending.back();
    pending.pop_back();
    if (!IsGroup(block, g)) continue;
    const std::uint32_t id = block.IdOf(g);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    Recompute(block, g);
    const ZSoundHandleArray subGroups(block, g, snd::kGroupSubGroups);
    // Pushed from last to first so that the first sub-group is taken off the stack next. Entries
    // that are not groups are dropped by the check at the top of the loop.
    for (int i = subGroups.GetCount() - 1; i >= 0; --i) pending.push_back(subGroups.GetResolved(i));
  }
}

void ZSoundGroup::SetValues(const ZSoundBlockView& block, std::uint8_t* group, float volume, float pitch,
                            std::uint32_t third) {
  if (!IsGroup(block, group)) return;
  StoreLE32(group + snd::kGroupVolume, std::bit_cast<std::uint32_t>(volume));
  StoreLE32(group + snd::kGroupPitch, std::bit_cast<std::uint32_t>(pitch));
  StoreLE32(group + snd::kGroupMaxMembers, third);
  RecomputeTree(block, group);
}

std::uint8_t* ZSoundGroup::FindByName(const ZSoundBlockView& block, const IAudioUserOptions& options,
                                      const char* text) {
  if (!text) return nullptr;
  for (int i = 0; i < options.Count(); ++i) {
    std::uint8_t* group = options.Group(i);
    if (!IsGroup(block, group)) continue;
    const std::uint32_t nameId = LoadLE32(group + snd::kGroupName);
    const std::uint8_t* name = block.At(nameId, 1);
    // A terminator must exist before the block ends, otherwise strcmp could read past it. Names
    // without one are skipped.
    if (!name || !std::memchr(name, 0, block.GetSize() - nameId)) continue;
    if (std::strcmp(reinterpret_cast<const char*>(name), text) == 0) return group;
  }
  return nullptr;
}

bool ZSoundGroup::SetUserVolume(const ZSoundBlockView& block, const IAudioUserOptions& options, const char* text,
                                float slider) {
  std::uint8_t* group = FindByName(block, options, text);
  if (!group) return false;
  // The upper limit is the largest float below 2^31, which keeps the conversion to a 32-bit
  // integer in range.
  const float whole = std::clamp(slider, -2147483648.0f, 2147483520.0f);
  // Drops the fraction and keeps the low 8 bits: 75.9 becomes 75 and a volume of 0.75, while 256
  // wraps to 0.
  const std::uint8_t percent = std::uint8_t(std::int32_t(whole));
  SetValues(block, group, float(percent) * 0.01f, LoadLEFloat(group + snd::kGroupPitch),
            LoadLE32(group + snd::kGroupMaxMembers));
  return true;
}

bool ZSoundGroup::Remove(const ZSoundBlockView& block, std::uint8_t* group, std::uint32_t handle) {
  if (!IsGroup(block, group) || group[snd::kGroupLimiting] == 0) return false;
  ZSoundHandleArray members(block, group, snd::kGroupMembers);
  if (handle == 0 || !members.Remove(handle)) return false;
  const std::int16_t current = std::int16_t(LoadLE16(group + snd::kGroupCurrent));
  // The count goes down only after a handle was really removed, so repeating the call for the same
  // member does not lower it twice.
  StoreLE16(group + snd::kGroupCurrent, std::uint16_t(std::max<std::int16_t>(current - 1, 0)));
  return true;
}

}  // namespace vq
