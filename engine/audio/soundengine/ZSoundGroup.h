// Mix groups (kind-23 records of the loaded "snd" block). A group does two jobs for the
// instances that belong to it:
//  - its volume and pitch multiply and add down the tree of groups: the effective volume is the
//    product of its own and its ancestors' volumes, at most 1; the effective pitch its own, or,
//    with "pitch accumulates", the sum down the chain;
//  - with limiting enabled it admits at most "maximum members" instances at once; a newcomer
//    takes the slot of the lowest-priority member (or one not started) when it ranks above it,
//    else it gives way. With "fade on steal" the change fades instead of cutting, over one of
//    two sets of times chosen by the steal style.
// An instance belongs to at most one group, the one it names; the group's member array holds the
// handles of the instances it admitted.
//
// The block is outside input: a parent chain or sub-group tree that cycles is walked at most
// once per group, never for ever.
#pragma once

#include <cstdint>

namespace vq {

class IAudioUserOptions;
class ZSoundBlockView;
class ZSoundInstance;

class ZSoundGroup {
 public:
  // Fade times of a steal: victim out, newcomer in, newcomer's delay.
  static constexpr float kStealOutStyled = 3.2f, kStealInStyled = 2.0f;
  static constexpr float kStealOutPlain = 1.2f, kStealInPlain = 1.3f, kStealDelayPlain = 2.0f;
  // Fade of a newcomer that takes the place of a victim already fading down.
  static constexpr float kFollowInStyled = 1.0f;
  static constexpr float kFollowInPlain = 0.9f, kFollowDelayPlain = 1.0f;

  // True when the instance may go on playing. May stop, release or fade the instance or a
  // member it replaces.
  static bool Admit(const ZSoundBlockView& block, std::uint8_t* group, ZSoundInstance& instance);
  // With limiting enabled: drops the instance's handle from the members and counts one less
  // (never below 0). False when it was not a member.
  static bool Remove(const ZSoundBlockView& block, std::uint8_t* group, std::uint32_t handle);

  static void Recompute(const ZSoundBlockView& block, std::uint8_t* group);
  static void RecomputeTree(const ZSoundBlockView& block, std::uint8_t* group);
  // Stores the own volume, pitch and third value (the 32 bits at the maximum members), then
  // recomputes the group and its sub-tree.
  static void SetValues(const ZSoundBlockView& block, std::uint8_t* group, float volume, float pitch,
                        std::uint32_t third);
  // The options' group named `text` (its name at +60); null when none.
  static std::uint8_t* FindByName(const ZSoundBlockView& block, const IAudioUserOptions& options, const char* text);
  // An options slider: volume = whole part of `slider` as an unsigned byte × 0.01, pitch and
  // third value kept. False when no such group.
  static bool SetUserVolume(const ZSoundBlockView& block, const IAudioUserOptions& options, const char* text,
                            float slider);

  // The effective values (1 and 0 for a group that does not lie inside the block).
  static float EffectiveVolume(const ZSoundBlockView& block, const std::uint8_t* group);
  static float EffectivePitch(const ZSoundBlockView& block, const std::uint8_t* group);
  // The whole record lies inside the block and is a group.
  static bool IsGroup(const ZSoundBlockView& block, const std::uint8_t* group);
};

}  // namespace vq
