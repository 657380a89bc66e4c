/*
 * Turns action type numbers into names and names into numbers, and tells which types show the
 * offered operation's own prompt. It works from two constant tables and keeps no state, so calls
 * may come in any order. A name's position in its table is the type number, so that table and the
 * header's constants have to change together.
 */
#include "velmor3/characters/zvelmor3/ZWQ3ActionTypes.h"

#include <cstring>

#include "common/basic/ZLog.h"

namespace vq {

namespace actiontype {

// Three names stand on a row, so row 5 begins with type 15, "LookKeyhole". A surplus name fails to
// compile, but a missing one leaves a null last entry, which strcmp in FindByName would read.
static const char* const kNames[kCount] = {
    "None",          "Cancel",          "OpenDoor",
    "CloseDoor",     "LockDoor",        "UnLockDoor",
    "PickLock",      "Strangle",        "HackSlash",
    "PushPerson",    "Reload",          "Combine",
    "Drop",          "Throw",           "Holster",
    "LookKeyhole",   "Pickup",          "ChangeClothes",
    "Talk",          "HumanShield",     "HumanShieldRelease",
    "DragBody",      "PutInSuitcase",   "ConcealWeapon",
    "HideWeapon",    "HideInCloset",    "DropBody",
    "Open lid",      "Close lid",       "UseKeyCard",
    "Grab",          "Release",         "ClimbHatch",
    "Strangle",      "PutItemElev",     "Place Item",
    "Place Bomb",    "Retrieve Item",   "Jump Balcony",
    "Action Kill",   "Elevator Button", "Place",
    "Retrieve",      "Use Switch",      "Generic",
    "HideBodyTable", "PlaceItemToPos",  "UseWQWeaponStorage",
    "Break UtilBox", "ToggleLight",     "Activate Firealarm",
    "ExitKeyhole",   "ExitCloset",      "Surrend Weapons",
    "StealTape",     "DisposeBody",     "DisposeBody",
    "DisposeBody",   "ThrowOverRail",   "ThrowIntoChute",
};

// Types whose prompt comes from the offered operation (type 0 has no text of its own either).
static constexpr std::int32_t kOperationTextTypes[] = {8,  9,  10, 11, 14, 17, 22, 23, 24, 30, 31, 35, 36,
                                                       37, 38, 39, 40, 43, 44, 46, 48, 49, 50, 53, 54};

const char* GetName(std::int32_t type) {
  if (type < 0 || type >= kCount) {
    Log("Action types: no action type %d (the table holds 0 to %d)\n", int(type), kCount - 1);
    return nullptr;
  }
  return kNames[type];
}

std::int32_t FindByName(const char* name) {
  if (name)
    for (std::int32_t type = 0; type < kCount; ++type)
      if (std::strcmp(kNames[type], name) == 0) return type;
  // A null name skips the search and lands here too, hence the substitute text for the log.
  Log("Action types: no action type is named \"%s\"\n", name ? name : "(none)");
  return -1;
}

// Type 0 is not listed and gives false, so a caller that treats it alike has to test for it
// separately.
bool IsOperationTextType(std::int32_t type) {
  for (std::int32_t t : kOperationTextTypes)
    if (t == type) return true;
  return false;
}

}  // namespace actiontype

}  // namespace vq
