// The player's action types: what the action control may offer the player at a moment (open a
// door, pick a lock, take a human shield ...). A type is an index into a fixed table of 60
// names; 0 is none. The names are also the keys of the localised action texts, and the HUD's
// action menu shows the same table, so they are used exactly as written, spaces and capitals
// included. Two names stand for more than one type: "Strangle" (7, and 33 in an elevator) and
// "DisposeBody" (55, 56, 57, one a kind of body container); a look-up by name gives the lowest.
//
// Some types take their prompt from the offered operation itself rather than from the
// localised table (IsOperationTextType).
#pragma once

#include <cstdint>

namespace vq {

namespace actiontype {

constexpr int kCount = 60;
constexpr int kNone = 0;
constexpr int kCancel = 1;
constexpr int kOpenDoor = 2;
constexpr int kCloseDoor = 3;
constexpr int kLockDoor = 4;
constexpr int kUnLockDoor = 5;
constexpr int kPickLock = 6;
constexpr int kStrangle = 7;
constexpr int kHackSlash = 8;
constexpr int kPushPerson = 9;
constexpr int kReload = 10;
constexpr int kCombine = 11;
constexpr int kDrop = 12;
constexpr int kThrow = 13;
constexpr int kHolster = 14;
constexpr int kLookKeyhole = 15;
constexpr int kPickup = 16;
constexpr int kChangeClothes = 17;
constexpr int kTalk = 18;
constexpr int kHumanShield = 19;
constexpr int kHumanShieldRelease = 20;
constexpr int kDragBody = 21;
constexpr int kPutInSuitcase = 22;
constexpr int kConcealWeapon = 23;
constexpr int kHideWeapon = 24;
constexpr int kHideInCloset = 25;
constexpr int kDropBody = 26;
constexpr int kOpenLid = 27;
constexpr int kCloseLid = 28;
constexpr int kUseKeyCard = 29;
constexpr int kGrab = 30;
constexpr int kRelease = 31;
constexpr int kClimbHatch = 32;
constexpr int kStrangleInElevator = 33;
constexpr int kPutItemElev = 34;
constexpr int kPlaceItem = 35;
constexpr int kPlaceBomb = 36;
constexpr int kRetrieveItem = 37;
constexpr int kJumpBalcony = 38;
constexpr int kActionKill = 39;
constexpr int kElevatorButton = 40;
constexpr int kPlace = 41;
constexpr int kRetrieve = 42;
constexpr int kUseSwitch = 43;
constexpr int kGeneric = 44;
constexpr int kHideBodyTable = 45;
constexpr int kPlaceItemToPos = 46;
constexpr int kUseWeaponStorage = 47;
constexpr int kBreakUtilBox = 48;
constexpr int kToggleLight = 49;
constexpr int kActivateFirealarm = 50;
constexpr int kExitKeyhole = 51;
constexpr int kExitCloset = 52;
constexpr int kSurrendWeapons = 53;
constexpr int kStealTape = 54;
constexpr int kDisposeBodyKind1 = 55;  // body container kind 1
constexpr int kDisposeBodyKind0 = 56;  // body container kind 0
constexpr int kDisposeBodyKind2 = 57;  // body container kind 2
constexpr int kThrowOverRail = 58;
constexpr int kThrowIntoChute = 59;

// The name of a type; null, with a log line, for a type outside 0..59.
const char* GetName(std::int32_t type);
// The lowest type with exactly that name (compared with case); -1, with a log line, for null
// or a name the table does not hold.
std::int32_t FindByName(const char* name);
// Whether the type's prompt is the offered operation's own text (false outside the table).
bool IsOperationTextType(std::int32_t type);

}  // namespace actiontype

}  // namespace vq
