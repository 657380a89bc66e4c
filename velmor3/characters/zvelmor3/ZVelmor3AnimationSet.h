// The player's animation set: every animation the player's own code and his actions and
// movement states ask for by path, in one place. The player resolves the members on his
// skeleton when his animation ids are resolved; the level's animation data must hold every
// path listed here under the player's set (the data that does not is reported, and the member
// stays empty: nothing plays for it).
//
// Members are resolved in table order. A first-person member whose own animation the skeleton
// lacks takes the animation of its fall-back path (the third-person member of the same role
// of its weapon). A member with no path always stays empty.
#pragma once

#include <cstdint>

namespace vq {

// How a member is resolved.
enum EVelmor3AnimRule : std::uint8_t {
  kVelmor3AnimHeader = 0,                // the animation of the path
  kVelmor3AnimById = 1,                  // the 16-bit id of the path
  kVelmor3AnimMission12OrFreePlay = 2,   // the animation only in mission 12 or outside a campaign
};

struct ZVelmor3AnimMember {
  const char* path;               // null: a member that stays empty
  const char* fallback = nullptr; // taken when the skeleton lacks `path`
  EVelmor3AnimRule rule = kVelmor3AnimHeader;
};

// The members of the set, in order.
extern const ZVelmor3AnimMember kVelmor3AnimMembers[];
extern const int kVelmor3AnimMemberCount;

// The 16-bit animation ids, looked up by path; one more id is preset to -1.
constexpr int kVelmor3AnimIdCount = 6;
extern const char* const kVelmor3AnimIdPaths[kVelmor3AnimIdCount];

// The hit reactions, looked up once for every player object: head front, torso front and
// back, left and right shoulder front and back, left and right leg front and back.
constexpr int kVelmor3HitAnimCount = 11;
extern const char* const kVelmor3HitAnimPaths[kVelmor3HitAnimCount];

// Short names the player's skeleton does not resolve: their members stay empty.
constexpr int kVelmor3UnresolvedNameCount = 11;
extern const char* const kVelmor3UnresolvedNames[kVelmor3UnresolvedNameCount];

// The carry animations of the player's items, by carry index (null: an entry that stays
// empty). "UB_Hold_Case" is a short name that resolves to nothing.
constexpr int kVelmor3CarryAnimCount = 18;
extern const char* const kVelmor3CarryAnimPaths[kVelmor3CarryAnimCount];

// The animations of the player's movement states: walking, running, sneaking, crouching and
// dragging in their directions, standing, the transitions between them, turns and climbing a
// ladder in the engine's guide mode.
extern const char* const kVelmor3MovementAnimPaths[];
extern const int kVelmor3MovementAnimCount;

// The animations the player's actions and climbing states play beside the set's members.
extern const char* const kVelmor3ActionAnimPaths[];
extern const int kVelmor3ActionAnimCount;

// The name of the player's animation set in the level's animation data.
extern const char* const kVelmor3AnimationSetName;

}  // namespace vq
