// Control and axis names of the input devices. Names are exact and case-sensitive; the
// first entry of an id is its name, later entries are aliases. "num," appears twice (179
// and 83): a lookup by name finds 179 first.
#include "engine/system/input/ZInputDevice.h"

namespace vq {

// The ids index the keyboard's 256 control states, so a new one must stay below 256. Digit names
// are not their ids: "1" is 2 and "0" is 11. Putting an alias ahead of the first entry changes
// what GetControlName returns: 14 reads "backspace" today, while "bckspc" and "back" also find 14.
// The null entry ends the scans and must stay last.
const ZInputName g_KeyboardControlNames[] = {
    {"esc", 1}, {"escape", 1}, {"1", 2}, {"2", 3}, {"3", 4}, {"4", 5},
    {"5", 6}, {"6", 7}, {"7", 8}, {"8", 9}, {"9", 10}, {"0", 11},
    {"backspace", 14}, {"bckspc", 14}, {"back", 14}, {"tab", 15}, {"q", 16}, {"w", 17},
    {"e", 18}, {"r", 19}, {"t", 20}, {"y", 21}, {"u", 22}, {"i", 23},
    {"o", 24}, {"p", 25}, {"return", 28}, {"lctrl", 29}, {"a", 30}, {"s", 31},
    {"d", 32}, {"f", 33}, {"g", 34}, {"h", 35}, {"j", 36}, {"k", 37},
    {"l", 38}, {"lshift", 42}, {"z", 44}, {"x", 45}, {"c", 46}, {"v", 47},
    {"b", 48}, {"n", 49}, {"m", 50}, {",", 51}, {".", 52}, {"rshift", 54},
    {"num*", 55}, {"lalt", 56}, {"space", 57}, {"spc", 57}, {"cpslock", 58}, {"f1", 59},
    {"f2", 60}, {"f3", 61}, {"f4", 62}, {"f5", 63}, {"f6", 64}, {"f7", 65},
    {"f8", 66}, {"f9", 67}, {"f10", 68}, {"numlock", 69}, {"scroll", 70}, {"num7", 71},
    {"num8", 72}, {"num9", 73}, {"num-", 74}, {"num4", 75}, {"num5", 76}, {"num6", 77},
    {"num+", 78}, {"num1", 79}, {"num2", 80}, {"num3", 81}, {"num0", 82}, {"f11", 87},
    {"f12", 88}, {"f13", 100}, {"f14", 101}, {"f15", 102}, {"numenter", 156}, {"rctrl", 157},
    {"num,", 179}, {"num/", 181}, {"num,", 83}, {"numdel", 83}, {"sysrq", 183}, {"ralt", 184},
    {"home", 199}, {"up", 200}, {"prev", 201}, {"pgup", 201}, {"left", 203}, {"right", 205},
    {"end", 207}, {"down", 208}, {"next", 209}, {"pgdn", 209}, {"ins", 210}, {"del", 211},
    {"lwin", 219}, {"rwin", 220}, {"aps", 221}, {"pause", 197}, {"num=", 141}, {"tilde", 41},
    {"grave", 41}, {"lbracket", 26}, {"aa", 26}, {"rbracket", 27}, {"semicolon", 39}, {"ae", 39},
    {"oe", 40}, {"-", 12}, {"=", 13}, {"apostrophe", 43}, {"slash", 53}, {"lessthan", 86},
    {"lt", 86},
    {nullptr, -1},
};

// Names count from one and ids from zero, so "mb1" and "1" both mean control 0. Ids 8 and 9 must
// agree with kWheelUp and kWheelDown. "left" and "right" also occur in the other control tables
// with different ids, so a name has meaning only together with its device.
const ZInputName g_MouseControlNames[] = {
    {"mb1", 0}, {"left", 0}, {"1", 0}, {"mb2", 1}, {"right", 1}, {"2", 1},
    {"mb3", 2}, {"middle", 2}, {"3", 2}, {"mb4", 3}, {"4", 3}, {"mb5", 4},
    {"5", 4}, {"mb6", 5}, {"6", 5}, {"mb7", 6}, {"7", 6}, {"mb8", 7},
    {"8", 7}, {"wheelup", 8}, {"wheeldn", 9}, {"wheeldown", 9},
    {nullptr, -1},
};

// "z" and "wheel" are the same axis; GetAxisName(2) returns "z".
const ZInputName g_MouseAxisNames[] = {
    {"x", 0}, {"y", 1}, {"z", 2}, {"wheel", 2},
    {nullptr, -1},
};

// Ids 0 to 15 appear once each, covering the 16 controls without aliases, so order here does not
// affect lookups.
const ZInputName g_GameControlControlNames[] = {
    {"triangle", 0}, {"circle", 1}, {"cross", 2}, {"square", 3}, {"left2", 4}, {"right2", 5},
    {"left1", 6}, {"right1", 7}, {"select", 8}, {"leftstick", 9}, {"rightstick", 10}, {"start", 11},
    {"up", 12}, {"right", 13}, {"down", 14}, {"left", 15},
    {nullptr, -1},
};

// The ids index the four axis values of the controller.
const ZInputName g_GameControlAxisNames[] = {
    {"leftx", 0}, {"lefty", 1}, {"rightx", 2}, {"righty", 3},
    {nullptr, -1},
};

}  // namespace vq
