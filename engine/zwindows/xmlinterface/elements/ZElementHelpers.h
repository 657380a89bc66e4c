// Helpers the menu elements share: the size of a view group, navigation links between buttons,
// settings applied to every window object of a view group, and opening a window or rolling
// the stack back to it.
//
// The group helpers walk the direct children of a group (the *Recursive variants every
// descendant) and touch only window objects; other children are passed over.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZButtonGraphic;
class ZCONTROL;
class ZColorSet;
class ZGEOM;
class ZLINEOBJ;
class ZWINGROUP;
class ZXMLGUISystem;

// The size of a view group: the largest right and bottom edges of its window objects, placed
// by their positions and alignment flags. A picture counts with its stored pixel size, a text
// line with its font's line (one line) or its lines times its line height (two or more),
// anything else with its box. An alignment flag other than left, right or centre counts as
// left.
void GetGroupExtent(ZWINGROUP* group, ZVec2& size);
// The layout size of an element shown as a button view: its button graphic's size where the
// graphic gives a width, else the extent of the view.
ZVec2 ButtonViewLayoutSize(const ZButtonGraphic* graphic, ZWINGROUP* view);

// A text element's TextLimit from a menu file held to 0..`max` characters; a limit outside is
// logged naming the element (`kind` "edit field", "keyboard", ...) and bounded.
std::int32_t BoundTextLimit(std::int32_t limit, std::int32_t max, const char* kind, const char* name);
// Decodes UTF-8 text into at most `max` code points of `out` (no terminator written) and
// answers how many; `whole` says whether all of it fit.
int DecodeUtf8Text(const char* utf8, char32_t* out, int max, bool& whole);

// Rolls the stack back to the window when it is open or queued, else opens it. Nothing
// without a system.
void OpenOrRollBackMenuWindow(ZXMLGUISystem* system, const char* name, bool push, bool reset);
// The same through the menu system of the game's installed registry (FindMenuElements).
void OpenOrRollBackMenuWindow(const char* name, bool push, bool reset);

// upper's down neighbour becomes lower and lower's up neighbour upper.
void LinkButtonsVertically(ZCONTROL* upper, ZCONTROL* lower);
// left's right neighbour becomes right and right's left neighbour left.
void LinkButtonsHorizontally(ZCONTROL* left, ZCONTROL* right);

// Extra pixels between the lines of each text line object.
void SetGroupLineSpace(ZWINGROUP* group, int pixels);
// The wrap width (pixels) of each text line object.
void SetGroupTextWidth(ZWINGROUP* group, int pixels);
// Every window object but frames gets the colour set's colour for its colour type: normal
// for 1, focus for 8, disabled for 0x20 (by its state mask).
void ApplyColorSetToGroup(ZWINGROUP* group, const ZColorSet* colors);
// Every window object but frames gets colour `index` (0 normal, 1 focus, 2 disabled).
void SetGroupColor(ZWINGROUP* group, const ZColorSet* colors, int index);
void SetGroupAlpha(ZWINGROUP* group, std::uint8_t alpha);
void SetGroupAlphaRecursive(ZWINGROUP* group, std::uint8_t alpha);
// The pulse (animate-alpha) flag of each window object.
void SetGroupAnimateAlpha(ZWINGROUP* group, bool on);
void SetGroupAnimateAlphaRecursive(ZWINGROUP* group, bool on);
// Each text object whose state mask shares a bit with `mask` gets `value` as its state mask.
void SetGroupTextFlag(ZWINGROUP* group, std::uint8_t value, std::uint8_t mask);
// The first text line object of the group (in child order), or null.
ZLINEOBJ* GetFirstLineObject(ZWINGROUP* group);
// The state mask of the first text line object; 0 without one.
std::uint8_t GetFirstLineObjectByte(ZWINGROUP* group);
// Adds the widest text line's width plus `extra` to x.
void AddMaxTextWidth(ZWINGROUP* group, float& x, float extra);
// Sets (on) or clears the window-object flag bits `bits` of each window object.
void SetGroupObjectOption(ZWINGROUP* group, std::uint8_t bits, bool on);
// Enables the geoms of one list and disables those of the other: A enabled when aFirst.
void SwapEnabledGeoms(bool aFirst, ZGEOM* const* a, int countA, ZGEOM* const* b, int countB);

}  // namespace vq
