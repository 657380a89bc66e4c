/*
 * Shared helpers for the views of menu elements: measuring groups, linking controls, opening
 * windows, decoding text, and changing colour, alpha or flags across a group. Most group helpers
 * walk the direct children through one visitor template that passes over records of the wrong
 * kind, while the recursive ones walk the whole tree below the group. A null group is accepted by
 * these walks and simply visits nothing.
 */
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/ZString.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

namespace {

template <class T>
T* ElementGeomAs(const ZBaseGeom* record) {
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  // The kind check is what makes the static_cast valid; a null record, a record without a geom and
  // another kind all give null.
  return geom && geom->IsKindOf<T>() ? static_cast<T*>(geom) : nullptr;
}

// Every window object among the group's direct children, in child order.
template <class T = ZWINOBJ, class Visit>
void ForEachElementChild(ZWINGROUP* group, Visit&& visit) {
  if (!group) return;
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    // The next sibling is read after the visit, so a visitor must not unlink or delete the child
    // it is given.
    if (T* object = ElementGeomAs<T>(c)) visit(object);
  }
}

// Every window object below the group, at any depth.
template <class Visit>
void ForEachElementDescendant(ZWINGROUP* group, Visit&& visit) {
  if (!group) return;
  ZBaseGeom* record = group->GetBaseGeom();
  // The walk starts from the group's own record and steps on before the first visit, so the group
  // itself is not visited.
  group->NextDescendant(record);
  while (record) {
    if (ZWINOBJ* object = ElementGeomAs<ZWINOBJ>(record)) visit(object);
    group->NextDescendant(record);
  }
}

// The pixel size GetGroupExtent counts a window object with.
ZVec2 ElementExtentSize(ZWINOBJ* object) {
  // GetSize holds half extents, hence the doubling. Pictures replace both dimensions with their
  // own pixel size, and text lines replace only the height.
  const ZVec3& half = object->GetBaseGeom()->GetSize();
  ZVec2 size{2.0f * half.x, 2.0f * half.y};
  if (object->IsKindOf<ZWINPIC>()) {
    const auto* picture = static_cast<const ZWINPIC*>(object);
    size = ZVec2{float(picture->m_nPicWord0), float(picture->m_nPicWord1)};
  } else if (object->IsKindOf<ZLINEOBJ>()) {
    const auto* line = static_cast<const ZLINEOBJ*>(object);
    // Three lines of height 20 count as 60. A single line takes the font's height, and without a
    // font it keeps the doubled size.
    if (line->m_nLines >= 2) {
      size.y = float(line->m_nLines * line->GetLineHeight());
    } else if (const ZFONT* font = line->GetFont()) {
      size.y = float(font->GetFontHeight());
    }
  }
  return size;
}

}  // namespace

void GetGroupExtent(ZWINGROUP* group, ZVec2& size) {
  // The extent is measured from the group's origin, not from its leftmost child. Starting at zero,
  // an empty group gives 0 by 0 and children wholly left of or above the origin add nothing.
  size = ZVec2{0.0f, 0.0f};
  ForEachElementChild(group, [&](ZWINOBJ* object) {
    const ZVec2 extent = ElementExtentSize(object);
    ZVec3 position;
    object->GetBaseGeom()->GetPosition(position);
    float right = position.x + extent.x;  // left aligned, and any flag that is no alignment
    // The low four bits align horizontally. At x = 100 and 40 wide, the right edge is 140 for left
    // alignment, 100 for right (2) and 120 for centred (4).
    switch (object->m_nAlignment & 0x0F) {
      case 2: right = position.x; break;
      case 4: right = position.x + extent.x / 2; break;
      default: break;
    }
    float bottom = position.y + extent.y;
    // The high four bits do the same vertically: 0x20 puts the position at the bottom edge, 0x40
    // at the middle.
    switch (object->m_nAlignment & 0xF0) {
      case 0x20: bottom = position.y; break;
      case 0x40: bottom = position.y + extent.y / 2; break;
      default: break;
    }
    size.x = std::max(size.x, right);
    size.y = std::max(size.y, bottom);
  });
}

ZVec2 ButtonViewLayoutSize(const ZButtonGraphic* graphic, ZWINGROUP* view) {
  // The width alone decides: a non-zero one takes both dimensions from the graphic, even a height
  // of 0, and a height given without a width is ignored.
  if (graphic && graphic->m_W != 0.0f) return ZVec2{graphic->m_W, graphic->m_H};
  ZVec2 size;
  GetGroupExtent(view, size);
  return size;
}

std::int32_t BoundTextLimit(std::int32_t limit, std::int32_t max, const char* kind, const char* name) {
  if (limit >= 0 && limit <= max) return limit;
  // With a maximum of 255, a limit of -5 becomes 0 and 300 becomes 255; both ends themselves are
  // accepted.
  const std::int32_t bounded = limit < 0 ? 0 : max;
  Log("Menu: %s \"%s\" asks for a TextLimit of %d; it holds 0 to %d characters, %d is used", kind, name,
      int(limit), int(max), int(bounded));
  return bounded;
}

int DecodeUtf8Text(const char* utf8, char32_t* out, int max, bool& whole) {
  int length = 0;
  const char* cursor = utf8 ? utf8 : "";
  while (*cursor && length < max) {
    const std::uint32_t code = Utf8DecodeNext(&cursor);
    if (code == 0) break;
    out[length++] = char32_t(code);
  }
  // True only when the input was used up. Five characters into room for three give a length of 3
  // and false; an exact fit gives true. No terminator is written, so the caller must use the
  // returned length.
  whole = *cursor == 0;
  return length;
}

void OpenOrRollBackMenuWindow(ZXMLGUISystem* system, const char* name, bool push, bool reset) {
  if (!system) return;
  // A window already open is returned to instead of being opened a second time; push and reset
  // matter only for a fresh opening.
  if (system->IsWindowOpen(name)) {
    system->RollBackToWindow(name, nullptr, false);
  } else {
    system->OpenWindow(name, push, reset);
  }
}

void OpenOrRollBackMenuWindow(const char* name, bool push, bool reset) {
  ZMenuElements* registry = FindMenuElements();
  OpenOrRollBackMenuWindow(registry ? registry->GetGUISystem() : nullptr, name, push, reset);
}

void LinkButtonsVertically(ZCONTROL* upper, ZCONTROL* lower) {
  // Each side is written even when the other is null, so passing null for one end clears the link
  // of the other in that direction.
  if (upper) upper->SetLink(lower, kFocusDown);
  if (lower) lower->SetLink(upper, kFocusUp);
}

void LinkButtonsHorizontally(ZCONTROL* left, ZCONTROL* right) {
  if (left) left->SetLink(right, kFocusRight);
  if (right) right->SetLink(left, kFocusLeft);
}

void SetGroupLineSpace(ZWINGROUP* group, int pixels) {
  ForEachElementChild<ZLINEOBJ>(group, [&](ZLINEOBJ* line) { line->TakeLineSpacing(pixels); });
}

void SetGroupTextWidth(ZWINGROUP* group, int pixels) {
  ForEachElementChild<ZLINEOBJ>(group, [&](ZLINEOBJ* line) { line->SetWrapWidth(pixels); });
}

void ApplyColorSetToGroup(ZWINGROUP* group, const ZColorSet* colors) {
  if (!colors) return;
  ForEachElementChild(group, [&](ZWINOBJ* object) {
    if (object->IsKindOf<ZFRAME>()) return;
    const std::uint8_t types = object->m_nStateMask;
    // The first matching state decides: an object that shows in both normal and focused states
    // takes the normal colour. One with none of the three bits keeps its colour.
    if (types & kControlNormal) {
      object->SetColor(colors->GetColor(ZColorSet::kNormal), true);
    } else if (types & kControlFocused) {
      object->SetColor(colors->GetColor(ZColorSet::kFocus), true);
    } else if (types & kControlDisabled) {
      object->SetColor(colors->GetColor(ZColorSet::kDisable), true);
    }
  });
}

void SetGroupColor(ZWINGROUP* group, const ZColorSet* colors, int index) {
  if (!colors) return;
  // The index must be 0 to 2, as GetColor asserts, and this holds even for an empty group.
  const std::uint32_t color = colors->GetColor(index);
  ForEachElementChild(group, [&](ZWINOBJ* object) {
    if (!object->IsKindOf<ZFRAME>()) object->SetColor(color, true);
  });
}

void SetGroupAlpha(ZWINGROUP* group, std::uint8_t alpha) {
  // Frames are included here, unlike in the colour helpers above.
  ForEachElementChild(group, [&](ZWINOBJ* object) { object->SetAlpha(alpha); });
}

void SetGroupAlphaRecursive(ZWINGROUP* group, std::uint8_t alpha) {
  ForEachElementDescendant(group, [&](ZWINOBJ* object) { object->SetAlpha(alpha); });
}

void SetGroupAnimateAlpha(ZWINGROUP* group, bool on) { SetGroupObjectOption(group, kWinObjPulses, on); }

void SetGroupAnimateAlphaRecursive(ZWINGROUP* group, bool on) {
  ForEachElementDescendant(group, [&](ZWINOBJ* object) {
    object->m_nWinFlags = on ? (object->m_nWinFlags | kWinObjPulses) : (object->m_nWinFlags & ~kWinObjPulses);
  });
}

void SetGroupTextFlag(ZWINGROUP* group, std::uint8_t value, std::uint8_t mask) {
  ForEachElementChild<ZCHAROBJ>(group, [&](ZCHAROBJ* text) {
    // The mask only selects which text objects change; their whole state mask is then replaced by
    // the value, not just the masked bits.
    if (text->m_nStateMask & mask) text->SetStateMask(value);
  });
}

ZLINEOBJ* GetFirstLineObject(ZWINGROUP* group) {
  if (!group) return nullptr;
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (ZLINEOBJ* line = ElementGeomAs<ZLINEOBJ>(c)) return line;
  }
  return nullptr;
}

std::uint8_t GetFirstLineObjectByte(ZWINGROUP* group) {
  const ZLINEOBJ* line = GetFirstLineObject(group);
  // A result of 0 can mean no line object or a line whose mask is 0.
  return line ? line->m_nStateMask : 0;
}

void AddMaxTextWidth(ZWINGROUP* group, float& x, float extra) {
  float widest = 0.0f;
  ForEachElementChild<ZLINEOBJ>(group,
                           [&](ZLINEOBJ* line) { widest = std::max(widest, 2.0f * line->GetBaseGeom()->GetSize().x); });
  x += widest + extra;
}

void SetGroupObjectOption(ZWINGROUP* group, std::uint8_t bits, bool on) {
  ForEachElementChild(group, [&](ZWINOBJ* object) {
    object->m_nWinFlags = on ? (object->m_nWinFlags | bits) : (object->m_nWinFlags & ~bits);
  });
}

void SwapEnabledGeoms(bool aFirst, ZGEOM* const* a, int countA, ZGEOM* const* b, int countB) {
  auto set = [](ZGEOM* const* list, int count, bool enable) {
    // A null list or a null entry is skipped. The second list is handled last, so a geom present
    // in both ends in the state of the second.
    for (int i = 0; list && i < count; ++i) {
      if (!list[i]) continue;
      if (enable) {
        list[i]->Enable();
      } else {
        list[i]->Disable();
      }
    }
  };
  set(a, countA, aFirst);
  set(b, countB, !aFirst);
}

}  // namespace vq
