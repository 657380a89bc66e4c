/*
 * Builds menu views from ready-made objects kept in template pools instead of making new ones.
 * FindTemplates must run first to find the pools and fonts. Lend then moves an object from its
 * pool into the view's group and notes the loan in m_Lent; Return looks the loan up and moves the
 * object back, lent children included. The Create methods are built on Lend and then set position,
 * colour, layer and state mask, since a pooled object still carries the settings of its last use.
 * Apart from the pools, model slots show a 3D model by moving it into the group of a camera and
 * later back.
 */
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"

namespace vq {

namespace {

// Indexed by Pool, as m_Pools is, so a new pool needs its name at the matching place.
constexpr const char* kPoolNames[ZMenuViewBuilder::kPoolCount] = {
    "LineObjs", "Buttons", "Sliders", "Groups", "Graphic", "ButtonGraphic", "Frames"};
// Indexed by font number; CreateLineView falls back on index 1, "Menu".
constexpr const char* kFontNames[ZMenuViewBuilder::kFontCount] = {"Header", "Menu", "Text"};
// The colour types a text view or button shows a line for, in the order the lines are made.
constexpr std::int32_t kLineTypes[] = {ZMenuViewBuilder::kColorNormal, ZMenuViewBuilder::kColorFocus,
                                       ZMenuViewBuilder::kColorDisabled, ZMenuViewBuilder::kColorBackground};
// The last character only holds a place: SetUpModelSlots writes the slot's number over it.
constexpr const char* kModelCameraName = "Menu3DCam0X";
// Button-graphic parts lie at depth 30 - priority; their layer is the priority.
constexpr float kPartBaseDepth = 30.0f;
// The priority of a button-graphic part is clamped into this range, while CreateGraphicView
// refuses a layer outside it.
constexpr std::int32_t kMinLayer = 1;
constexpr std::int32_t kMaxLayer = 15;
// The track of a slider view is this much longer than the element's slider size.
constexpr float kSliderTrackExtra = 10.0f;
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

// Changes ASCII letters only and does not depend on the locale, so any other byte has to match
// exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case-insensitive; with `wildcard` a trailing '*' of the pattern matches any ending.
bool NameMatches(const char* name, const char* pattern, bool wildcard) {
  if (!name || !pattern) return false;
  for (;; ++name, ++pattern) {
    // Tested before the characters, so the star also matches an empty rest: "Box*" fits "Box" as
    // well as "BoxLarge". A star anywhere but at the end is compared as an ordinary character.
    if (wildcard && pattern[0] == '*' && pattern[1] == '\0') return true;
    if (LowerAscii(*name) != LowerAscii(*pattern)) return false;
    // The characters were equal just above, so both strings end here.
    if (*name == '\0') return true;
  }
}

// The name with every '*' taken out, cut to the buffer.
void StripStars(const char* name, char* out, std::size_t size) {
  std::size_t n = 0;
  // The test n + 1 < size keeps one byte for the terminator, so size must be at least 1. A null
  // name gives an empty string, and "Arrow*" becomes "Arrow".
  for (; name && *name && n + 1 < size; ++name)
    if (*name != '*') out[n++] = *name;
  out[n] = '\0';
}

// The class an object must have to be lent from the pool. Lend checks it, and the Create methods
// rely on that when they cast the result without a test. The default case serves the pools
// "Groups" and "Graphic".
const ZGeomClassEntry& PoolClass(ZMenuViewBuilder::Pool pool) {
  switch (pool) {
    case ZMenuViewBuilder::kPoolLineObjs:
      return ZLINEOBJ::StaticClassEntry();
    case ZMenuViewBuilder::kPoolButtons:
      return ZBUTTON::StaticClassEntry();
    case ZMenuViewBuilder::kPoolSliders:
      return ZSlider::StaticClassEntry();
    case ZMenuViewBuilder::kPoolFrames:
      return ZFRAME::StaticClassEntry();
    case ZMenuViewBuilder::kPoolButtonGraphic:
      return ZWINOBJ::StaticClassEntry();
    default:
      return ZWINGROUP::StaticClassEntry();
  }
}

// A direct child of the group with that name (case-insensitive), or null.
ZGEOM* FindChildNamed(const ZGROUP* group, const char* name) {
  for (ZBaseGeom* r = group ? group->GetFirstChild() : nullptr; r; r = r->GetNextSibling())
    if (r->GetGeom() && NameMatches(r->GetName(), name, false)) return r->GetGeom();
  return nullptr;
}

// A geom of that name anywhere below the group, or null.
ZGEOM* FindDescendantNamed(ZGROUP* group, const char* name) {
  // The walk starts at the group's own record but steps on before the first test, so the group
  // itself is never a match.
  ZBaseGeom* record = group->GetBaseGeom();
  for (group->NextDescendant(record); record; group->NextDescendant(record))
    if (record->GetGeom() && NameMatches(record->GetName(), name, false)) return record->GetGeom();
  return nullptr;
}

void SetPulses(ZWINOBJ* object, bool on) {
  if (on)
    object->m_nWinFlags |= kWinObjPulses;
  else
    object->m_nWinFlags &= std::uint8_t(~kWinObjPulses);
}

// Each window object below the group (all depths).
template <class Visit>
void ForEachWindowObject(ZGROUP* group, Visit&& visit) {
  // The visitor must not move objects to another group, because the walk goes on from the record
  // just visited.
  ZBaseGeom* record = group->GetBaseGeom();
  for (group->NextDescendant(record); record; group->NextDescendant(record)) {
    ZGEOM* geom = record->GetGeom();
    if (geom && geom->IsKindOf<ZWINOBJ>()) visit(static_cast<ZWINOBJ*>(geom));
  }
}

}  // namespace

// --- ZMenuModelSlot

ZMenuModelSlot::ZMenuModelSlot() {
  ZMat3::SetIdentity(m_mSavedMatrix);
  for (int i = 0; i < kTweens; ++i) {
    m_Tweens[i].m_nPower = kTweenPower;
    m_Tweens[i].m_nDuration = i < 2 ? kLongTweenTicks : kShortTweenTicks;
    // Menus turn and zoom their models while the game is paused.
    m_Tweens[i].m_bRealTime = 1;
  }
}

// m_Model holds a reference, not a pointer, with 0 for no model. Callers treat a null result as an
// empty slot even when the reference is not 0.
ZGEOM* ZMenuModelSlot::GetModel() const { return m_Model ? GetGeomFromRef(m_Model) : nullptr; }

// Moves the model into the camera's own group. The slot's fields change only after AddChild has
// succeeded, so a refusal leaves the slot as it was. One model is shown at a time: DetachModel has
// to come before the next attach.
bool ZMenuModelSlot::AttachModel(ZGEOM* model) {
  if (!m_pCamera || !model) {
    Log("Menu view builder: a model slot %s", m_pCamera ? "was given no model" : "without a camera cannot show a model");
    return false;
  }
  if (ZGEOM* shown = GetModel()) {
    Log("Menu view builder: camera \"%s\" shows \"%s\" already; \"%s\" is not attached", m_pCamera->GetName(),
        shown->GetName(), model->GetName());
    return false;
  }
  ZGROUP* group = m_pCamera->GetBaseGeom()->GetParentGroup();
  if (!group) {
    Log("Menu view builder: camera \"%s\" has no group to show a model in", m_pCamera->GetName());
    return false;
  }
  ZMat3 matrix;
  ZVec3 position;
  // The transform the model had in its old place is read before the move; RotateModel starts from
  // it and DetachModel restores it.
  model->GetBaseGeom()->GetTransform(matrix, position);
  if (!group->AddChild(model->GetBaseGeom(), 0)) return false;
  m_mSavedMatrix = matrix;
  m_vSavedPosition = position;
  m_Model = GetRefFromGeom(model);
  m_pCamera->Activate();
  return true;
}

void ZMenuModelSlot::RotateModel(float degrees) {
  ZGEOM* model = GetModel();
  if (!model) return;
  // Each turn starts from the saved matrix and not from the current one, so the angle is absolute:
  // calls with 30 and then 45 leave the model turned by 45 degrees, not 75, and rounding errors do
  // not add up.
  ZMat3 matrix = m_mSavedMatrix;
  const ZVec3 angles{0.0f, degrees * kRadiansPerDegree, 0.0f};
  ZMat3::RotateEuler(matrix, angles);
  model->SetMatrix(matrix);
}

void ZMenuModelSlot::SetViewport(float x, float y, float width, float height) {
  if (!m_pView) return;
  ZRender* render = GetCurrentRender();
  // Without a renderer the screen counts as 0 by 0, so the test below refuses every rectangle.
  const float screenW = render ? float(render->GetScreenWidth()) : 0.0f;
  const float screenH = render ? float(render->GetScreenHeight()) : 0.0f;
  // The view takes only a rectangle on the screen; a wrong one from a screen's layout is
  // refused here rather than handed to the renderer.
  if (!(x >= 0.0f && y >= 0.0f && width > 0.0f && height > 0.0f && x + width <= screenW && y + height <= screenH)) {
    // A NaN ends up here too: it fails its comparison, and the test negates the whole condition
    // instead of asking for each opposite.
    Log("Menu view builder: the model view %g,%g %gx%g is not on the screen; it keeps its own", x, y, width, height);
    return;
  }
  // The rectangle is given by its corners, not by a size: x 100 with width 200 makes the right
  // edge 300. The casts drop fractions, and the test above has already kept negative values away
  // from the unsigned type.
  m_pView->SetViewport(ZViewRect{std::uint32_t(x), std::uint32_t(y), std::uint32_t(x + width),
                                 std::uint32_t(y + height)});
}

// Undoes AttachModel. When there is no group, or the group does not take the model, m_Model is
// kept, so a later call can still bring the model back.
void ZMenuModelSlot::DetachModel(ZGROUP* group) {
  ZGEOM* model = GetModel();
  if (!model) {
    // The reference leads to no model, so there is nothing to move; clearing it leaves the slot
    // ready for AttachModel.
    m_Model = 0;
    return;
  }
  if (!group) {
    Log("Menu view builder: model \"%s\" was given no group to go back to; it stays", model->GetName());
    return;
  }
  if (!group->AddChild(model->GetBaseGeom(), 0)) return;
  // Set after the move, so the saved transform has the last word and any turn made by RotateModel
  // is undone.
  model->SetMatrixAndPosition(m_mSavedMatrix, m_vSavedPosition);
  if (m_pCamera) m_pCamera->Deactivate();
  m_Model = 0;
}

// Giving the slot up switches the camera off but leaves an attached model where it is. DetachModel
// has to be called as well, or the next AttachModel on this slot is refused.
void ZMenuModelSlot::SetInUse(bool inUse) {
  m_bInUse = inUse;
  if (!inUse && m_pCamera) m_pCamera->Deactivate();
}

void ZMenuModelSlot::SetVisible(bool visible) {
  if (!m_pCamera) return;
  m_pCamera->SetHidden(!visible);
  m_pCamera->SetClearColor(kVisibleClearColor);
}

// --- ZMenuViewBuilder: pools and fonts

ZMenuViewBuilder::ZMenuViewBuilder() = default;
ZMenuViewBuilder::~ZMenuViewBuilder() = default;

// Forgets the loans without moving anything. A view still lent at this point is unknown to Return
// afterwards, so views should be released before FindTemplates runs again.
void ZMenuViewBuilder::ClearPools() {
  for (ZWINGROUP*& pool : m_Pools) pool = nullptr;
  for (ZFONT*& font : m_Fonts) font = nullptr;
  m_Lent.clear();
  m_pTemplates = nullptr;
}

bool ZMenuViewBuilder::FindTemplates(ZGROUP* templates, ZGROUP* fonts) {
  ClearPools();
  if (!templates) {
    Log("Menu view builder: there is no template group");
    return false;
  }
  bool complete = true;
  for (int i = 0; i < kPoolCount; ++i) {
    ZGEOM* pool = FindChildNamed(templates, kPoolNames[i]);
    if (pool && pool->IsKindOf<ZWINGROUP>()) {
      m_Pools[i] = static_cast<ZWINGROUP*>(pool);
    } else if (pool || i != kPoolFrames) {
      // A missing "Frames" pool is passed over in silence here and does not make the result false;
      // CreateFrameView reports it once a frame is wanted. A "Frames" of the wrong class is
      // reported like any other pool.
      Log("Menu view builder: template group \"%s\": the pool \"%s\" is %s", templates->GetName(), kPoolNames[i],
          pool ? "not a window group" : "missing");
      complete = false;
    }
  }
  for (int i = 0; i < kFontCount; ++i) {
    // With no font group every font counts as missing and the result is false, but the pools found
    // above can still be used.
    ZGEOM* font = fonts ? FindChildNamed(fonts, kFontNames[i]) : nullptr;
    if (font && font->IsKindOf<ZFONT>()) {
      m_Fonts[i] = static_cast<ZFONT*>(font);
    } else {
      Log("Menu view builder: the font \"%s\" is %s", kFontNames[i], font ? "not a font" : "missing");
      complete = false;
    }
  }
  // What was found stays usable: a menu missing one pool still shows everything else, and
  // the views of the missing one come back null as from an empty pool.
  m_pTemplates = templates;
  return complete;
}

ZWINGROUP* ZMenuViewBuilder::GetPool(Pool pool) const {
  return pool >= 0 && pool < kPoolCount ? m_Pools[pool] : nullptr;
}

ZFONT* ZMenuViewBuilder::GetFont(std::int32_t index) const {
  return index >= 0 && index < kFontCount ? m_Fonts[index] : nullptr;
}

std::uint16_t ZMenuViewBuilder::GetLineTemplateValue() const {
  const ZWINGROUP* lines = m_Pools[kPoolLineObjs];
  // Counts the lines in the pool at this moment, so the value falls as lines are lent and rises as
  // they return.
  return lines ? std::uint16_t(lines->GetChildCount()) : 0;
}

// Takes the first object in the pool that fits: any at all when name is null, otherwise one whose
// name matches, ignoring case. The result is null when the pool or the parent is missing, nothing
// fits, the class is wrong or the move fails, and callers pass that on as "no view".
ZGEOM* ZMenuViewBuilder::Lend(Pool pool, ZWINGROUP* parent, const char* name, bool wildcard) {
  ZWINGROUP* group = m_Pools[pool];
  if (!group || !parent) return nullptr;
  ZGEOM* found = nullptr;
  for (ZBaseGeom* r = group->GetFirstChild(); r && !found; r = r->GetNextSibling())
    if (r->GetGeom() && (!name || NameMatches(r->GetName(), name, wildcard))) found = r->GetGeom();
  if (!found) return nullptr;
  // Checked before the move, so an object of the wrong class stays in its pool.
  if (!found->IsKindOf(&PoolClass(pool))) {
    Log("Menu view builder: \"%s\" in the pool \"%s\" is not a %s; it is not lent", found->GetName(),
        kPoolNames[pool], PoolClass(pool).Name());
    return nullptr;
  }
  if (!parent->AddChild(found->GetBaseGeom(), 0)) return nullptr;
  // Noted only once the move has worked, so m_Lent lists just the objects that left a pool. The
  // pool is stored because Return is given nothing but the object.
  m_Lent[GetRefFromGeom(found)] = pool;
  // Return hides an object on its way back, so it has to be shown again here.
  found->SetHidden(false);
  return found;
}

bool ZMenuViewBuilder::Return(ZGEOM* object) {
  if (!object) return false;
  // Only objects noted by Lend pass. A second release of the same view is logged and refused, so
  // it cannot disturb an object that is back in its pool.
  const auto loan = m_Lent.find(GetRefFromGeom(object));
  if (loan == m_Lent.end()) {
    Log("Menu view builder: \"%s\" is not a lent view; it is not taken back", object->GetName());
    return false;
  }
  // Copied out first, because the erase below makes the iterator invalid.
  const Pool pool = loan->second;
  m_Lent.erase(loan);
  // Lent children go back to their own pools before the group does. Otherwise they would travel
  // into the pool inside it and turn up again in the next view that borrows the group.
  if (object->IsKindOf<ZGROUP>()) ReturnLentChildren(static_cast<ZGROUP*>(object), object->GetName());
  if (object->IsKindOf<ZLINEOBJ>()) {
    auto* line = static_cast<ZLINEOBJ*>(object);
    // The line goes back empty, so its next borrower does not show the old text.
    line->ClearText();
    line->FreeSprites();
  }
  ZWINGROUP* group = m_Pools[pool];
  if (!group) return false;
  object->SetHidden(true);
  return group->AddChild(object->GetBaseGeom(), 0);
}

// Looks at direct children only; deeper ones are reached because Return calls this method again
// for each lent child that is a group. Children that belong to the template have no loan and stay
// in place.
void ZMenuViewBuilder::ReturnLentChildren(ZGROUP* group, const char* what) {
  int lines = 0, pictures = 0, frames = 0;
  for (ZBaseGeom* r = group->GetFirstChild(); r;) {
    // Taken before Return moves the child to another group, which changes its sibling link.
    ZBaseGeom* next = r->GetNextSibling();
    ZGEOM* child = r->GetGeom();
    const auto loan = child ? m_Lent.find(GetRefFromGeom(child)) : m_Lent.end();
    if (loan != m_Lent.end()) {
      lines += loan->second == kPoolLineObjs;
      pictures += loan->second == kPoolButtonGraphic;
      frames += loan->second == kPoolFrames;
      Return(child);
    }
    r = next;
  }
  // Every one goes back whatever the count; a count past these says a caller built the view
  // twice over.
  if (lines > kMaxTextLines || pictures > kMaxParts || frames > kMaxParts)
    Log("Menu view builder: view \"%s\" held %d text lines, %d pictures and %d frames (at most %d, %d, %d expected)",
        what, lines, pictures, frames, kMaxTextLines, kMaxParts, kMaxParts);
}

// --- Colours and alignment

void ZMenuViewBuilder::ApplyColorByType(ZWINOBJ* object, const ZColorSet* colorSet, std::int32_t colorType) {
  if (!object) return;
  // Opaque black, used when there is no colour set; the colour type is not looked at in that case.
  std::uint32_t color = 0xFF000000u;
  if (colorSet) {
    switch (colorType) {
      case kColorNormal:
      case kColorPushed:
      case kColorBackground:
      case kColorBackgroundNormal:
        color = colorSet->GetColor(ZColorSet::kNormal);
        break;
      case kColorFocus:
      case kColorFocusOrPushed:
        color = colorSet->GetColor(ZColorSet::kFocus);
        break;
      case kColorDisabled:
        color = colorSet->GetColor(ZColorSet::kDisable);
        break;
      default:
        // Returns instead of breaking out, so a type without a case of its own leaves the object's
        // colour and alpha as they are.
        return;
    }
  }
  object->SetRGB(color);
  // The top byte of the colour is its alpha: 0x80FFFFFF gives an alpha of 128.
  object->SetAlpha(std::uint8_t(color >> 24));
}

// Turns the alignment numbers 0, 1 and 2 into the values 2, 1 and 4 in the low four bits and keeps
// the high four. An object at 0x13 given alignment 2 ends at 0x14. Any other number changes
// nothing.
void ZMenuViewBuilder::ApplyLineAlignment(ZWINOBJ* object, std::int32_t alignment) {
  if (!object) return;
  std::uint8_t horizontal;
  switch (alignment) {
    case 0:
      horizontal = 2;
      break;
    case 1:
      horizontal = 1;
      break;
    case 2:
      horizontal = 4;
      break;
    default:
      return;
  }
  object->SetAlignment(std::uint8_t((object->GetAlignment() & 0xF0) | horizontal));
}

// --- Groups and text

ZWINGROUP* ZMenuViewBuilder::CreateGroupView(ZWINGROUP* parent) {
  auto* group = static_cast<ZWINGROUP*>(Lend(kPoolGroups, parent, nullptr, false));
  // The pooled group may still stand where its last view put it.
  if (group) group->SetPosition(ZVec3{0.0f, 0.0f, 0.0f});
  return group;
}

// One call is enough for a whole text view, since Return also takes back the lent lines in the
// group.
void ZMenuViewBuilder::ReleaseGroupView(ZWINGROUP* group) { Return(group); }

ZLINEOBJ* ZMenuViewBuilder::CreateLineView(ZWINGROUP* parent, float x, float y, const ZColorSet* colorSet,
                                           std::int32_t colorType, std::int32_t font, bool noAnimateAlpha) {
  auto* line = static_cast<ZLINEOBJ*>(Lend(kPoolLineObjs, parent, nullptr, false));
  if (!line) return nullptr;
  ZFONT* face = GetFont(font);
  if (!face) {
    Log("Menu view builder: there is no font %d; line \"%s\" uses \"Menu\"", int(font), line->GetName());
    face = m_Fonts[1];
  }
  line->SetPosition(x, y, 0.0f);
  line->SetFont(face);
  // Cleared for every line, because the last use may have left the flag on; it is set again below
  // for a focus line only.
  SetPulses(line, false);
  line->SetWrapWidth(std::int32_t(kLineWrapWidth));
  line->TakeLineSpacing(0);
  // A starting value; AddTextLines puts the wanted alignment over it afterwards.
  ApplyLineAlignment(line, 1);
  line->SetLayer(colorSet ? kLineLayerColored : kLineLayerPlain);
  ApplyColorByType(line, colorSet, colorType);
  // A focus line shows for the pushed state too.
  line->SetStateMask(std::uint8_t(colorType == kColorFocus ? kColorFocusOrPushed : colorType));
  if (colorType == kColorFocus && !noAnimateAlpha) SetPulses(line, true);
  return line;
}

void ZMenuViewBuilder::ReleaseTextView(ZLINEOBJ* line) { Return(line); }

// Makes one line for each colour type asked for, all at the same place; the state mask from
// CreateLineView then tells which of them belongs to which state. Asking for kColorNormal |
// kColorFocus with a shadow gives three lines.
bool ZMenuViewBuilder::AddTextLines(ZWINGROUP* group, float x, float y, const ZColorSet* colorSet,
                                    std::int32_t colorTypes, std::int32_t font, bool shadow, std::int32_t alignment) {
  for (std::int32_t type : kLineTypes) {
    if ((colorTypes & type) == 0) continue;
    ZLINEOBJ* line = CreateLineView(group, x, y, colorSet, type, font);
    // The lines made so far stay in the group. The callers release the whole group or control on
    // false, and that returns them to the pool.
    if (!line) return false;
    ApplyLineAlignment(line, alignment);
  }
  if (shadow) {
    // Without a colour set the shadow is black and a layer lower: drawn behind the text.
    ZLINEOBJ* line = CreateLineView(group, x + 1.0f, y + 1.0f, nullptr, kColorBackground, font);
    if (!line) return false;
    ApplyLineAlignment(line, alignment);
  }
  return true;
}

ZWINGROUP* ZMenuViewBuilder::CreateTextView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent,
                                            std::int32_t colorTypes, std::int32_t font, bool shadow,
                                            std::int32_t alignment) {
  ZWINGROUP* group = CreateGroupView(parent);
  if (!group) return nullptr;
  group->SetPosition(ZVec3{x, y, 0.0f});
  // The group carries the position, so the lines lie at 0, 0 within it.
  if (!AddTextLines(group, 0.0f, 0.0f, colorSet, colorTypes, font, shadow, alignment)) {
    ReleaseGroupView(group);
    return nullptr;
  }
  return group;
}

// --- Buttons and sliders

void ZMenuViewBuilder::ResetControl(ZCONTROL* control) {
  // Wipes the flags, state and links of the control's last use. It has to run before DressButton,
  // which ends by showing the children for the control's current state.
  control->m_nCtrlFlags = ZCONTROL::kCtrlVisible;
  control->m_nState = kControlNormal;
  for (ZGEOMREF& link : control->m_Links) link = 0;
  control->SetFocusable(1);
  control->SetHidden(false);
}

// The part that buttons and sliders share: first the graphic, then the text, then states, command
// and position. textX and graphicX shift the children inside the control, while x and y place the
// control itself. The result is false only when a text line could not be made; missing graphic
// parts do not fail the control.
bool ZMenuViewBuilder::DressButton(ZCONTROL* control, float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent,
                                   std::int32_t id, std::int32_t alignment, const ZButtonGraphic* graphic,
                                   std::int32_t viewFlags, std::int32_t font, bool withText, bool shadow,
                                   float textX, float graphicX) {
  float tx = textX, ty = 0.0f;
  std::int32_t textAlignment = alignment;
  bool text = withText;
  if (graphic) {
    ApplyButtonGraphic(control, graphic, colorSet, graphicX, 0.0f, alignment, nullptr, nullptr);
    // A graphic with a text offset places the text itself; otherwise the text goes left of it.
    if (graphic->m_TextOffsetX != 0.0f || graphic->m_TextOffsetY != 0.0f) {
      tx += graphic->m_TextOffsetX;
      ty += graphic->m_TextOffsetY;
    } else {
      // With textX 0 and a graphic 40 wide, the text is placed at -40.
      tx -= graphic->m_W;
    }
    if (graphic->m_bGraphicsOnly) text = false;
    // Applies to the text alone; the graphic was placed with the caller's alignment above.
    textAlignment = graphic->m_nTextAlignment;
  }
  if (text && !AddTextLines(control, tx, ty, colorSet, viewFlags, font, shadow, textAlignment)) return false;
  control->SetStatesPresent(std::uint32_t(viewFlags) | kButtonInputFlags);
  control->SetCommand(id);
  control->SetParentRef(GetRefFromGeom(parent));
  control->SetPosition(ZVec3{x, y, 0.0f});
  // Only the children of the state it is in show.
  control->ShowState(control->GetState());
  return true;
}

ZBUTTON* ZMenuViewBuilder::CreateButtonView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent,
                                            std::int32_t elementId, std::int32_t subIndex, std::int32_t alignment,
                                            const ZButtonGraphic* graphic, std::int32_t viewFlags, std::int32_t font,
                                            bool withText, bool shadow) {
  auto* button = static_cast<ZBUTTON*>(Lend(kPoolButtons, parent, nullptr, false));
  if (!button) return nullptr;
  ResetControl(button);
  // Packs both numbers into one command: element 37 with sub-index 2 gives 2 * 65536 + 37 =
  // 131109. Ids from the registry stay below 1024 and so fit the low 16 bits. The shift is done
  // unsigned to keep it defined for a negative sub-index.
  const std::int32_t id = std::int32_t(std::uint32_t(subIndex) << 16) + elementId;
  if (!DressButton(button, x, y, colorSet, parent, id, alignment, graphic, viewFlags, font, withText, shadow, 0.0f,
                   0.0f)) {
    // Returning the button also returns the graphic parts and lines it had received before the
    // failure.
    ReleaseButtonView(button);
    return nullptr;
  }
  return button;
}

void ZMenuViewBuilder::ReleaseButtonView(ZBUTTON* button) { Return(button); }

ZSlider* ZMenuViewBuilder::CreateSliderView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent,
                                            std::int32_t elementId, std::int32_t alignment,
                                            const ZButtonGraphic* graphic, std::int32_t font, bool shadow,
                                            std::int32_t min, std::int32_t max, std::int32_t steps,
                                            std::int32_t value, float size, float offset, const char* text) {
  auto* slider = static_cast<ZSlider*>(Lend(kPoolSliders, parent, nullptr, false));
  if (!slider) return nullptr;
  ResetControl(slider);
  // The pooled slider fitted its track frame to the template's length at init.
  slider->m_fTrack = size + kSliderTrackExtra;
  // Has to follow the new length: a size of 100 gives a track of 110, and the frame is fitted to
  // that.
  slider->FitTrack();
  const std::int32_t types = kColorNormal | kColorFocus | kColorDisabled;
  // The offset is negated for both text and graphic, so an offset of 50 places them 50 to the left
  // of where they would otherwise be.
  if (!DressButton(slider, x, y, colorSet, parent, elementId, alignment, graphic, types, font, true, shadow, -offset,
                   -offset)) {
    ReleaseSliderView(slider);
    return nullptr;
  }
  // Comes after DressButton, because the lines that take the text do not exist before it.
  if (text) slider->SetChildrenText(text);
  slider->SetRange(min, max);
  // With a step count of 0 or less the slider keeps the steps it already has.
  if (steps > 0) slider->SetSteps(steps);
  // Set after range and steps, so that the value is placed by the new limits and not by those of
  // the slider's last use.
  slider->SetValue(value, false);
  // The buttons inside the slider get the element's id as well, so a press on one of them leads to
  // the same element as the slider itself.
  ZBaseGeom* record = slider->GetBaseGeom();
  for (slider->NextDescendant(record); record; slider->NextDescendant(record))
    if (ZGEOM* geom = record->GetGeom(); geom && geom->IsKindOf<ZBUTTON>()) static_cast<ZBUTTON*>(geom)->SetCommand(elementId);
  return slider;
}

void ZMenuViewBuilder::ReleaseSliderView(ZSlider* slider) {
  if (!slider) return;
  // The value and the thumb go back to zero before the slider returns to the pool, so the next
  // view does not start from the old position.
  slider->m_fValue = 0.0f;
  slider->UpdateThumb(false);
  Return(slider);
}

// --- Graphics and frames

ZWINGROUP* ZMenuViewBuilder::CreateGraphicView(float x, float y, const ZColorSet* colorSet, ZWINGROUP* parent,
                                               const char* name, std::int32_t layer) {
  // Checked before anything is lent, so a refusal leaves the pool as it was. kKeepLayer leaves the
  // layers of the graphic's objects alone.
  if (layer != kKeepLayer && (layer < kMinLayer || layer > kMaxLayer)) {
    Log("Menu view builder: graphic \"%s\": the layer %d is outside 1 to 15", name ? name : "", int(layer));
    return nullptr;
  }
  if (!name) return nullptr;
  auto* graphic = static_cast<ZWINGROUP*>(Lend(kPoolGraphic, parent, name, false));
  if (!graphic) return nullptr;
  graphic->SetPosition(ZVec3{x, y, 0.0f});
  // Reaches the window objects at every depth, as a graphic may hold nested groups. Without a
  // colour set they keep the colours they have.
  ForEachWindowObject(graphic, [&](ZWINOBJ* object) {
    if (colorSet) {
      const std::uint32_t color = colorSet->GetColor(ZColorSet::kNormal);
      object->SetRGB(color);
      object->SetAlpha(std::uint8_t(color >> 24));
    }
    if (layer != kKeepLayer) object->SetLayer(std::uint8_t(layer));
  });
  return graphic;
}

void ZMenuViewBuilder::ReleaseGraphicView(ZWINGROUP* graphic) { Return(graphic); }

ZFRAME* ZMenuViewBuilder::CreateFrameView(float x, float y, ZWINGROUP* parent, float width, float height,
                                          const char* name) {
  if (!name) return nullptr;
  // Tested apart from Lend, whose null alone would not tell a missing pool from one with no
  // matching frame left.
  if (!m_Pools[kPoolFrames]) {
    Log("Menu view builder: frame \"%s\": there is no pool \"Frames\"", name);
    return nullptr;
  }
  // The only pool asked with a wildcard: "Box*" takes the first free frame whose name begins with
  // "Box".
  auto* frame = static_cast<ZFRAME*>(Lend(kPoolFrames, parent, name, true));
  if (!frame) {
    Log("Menu view builder: no frame of the pool \"Frames\" is free that matches \"%s\"", name);
    return nullptr;
  }
  frame->SetPosition(x, y, 0.0f);
  // The size is cut to whole units: 99.9 becomes 99.
  frame->SetSize(std::int32_t(width), std::int32_t(height));
  return frame;
}

void ZMenuViewBuilder::ReleaseFrameView(ZFRAME* frame) { Return(frame); }

// Borrows one object for each part, places it in the group and returns how many were added. A part
// with no free object is logged and skipped, and the rest still appear. If several parts have the
// checked status, checked receives the last of them; the same goes for unchecked.
int ZMenuViewBuilder::ApplyButtonGraphic(ZWINGROUP* group, const ZButtonGraphic* graphic, const ZColorSet* colorSet,
                                         float offsetX, float offsetY, std::int32_t alignment, ZWINOBJ** checked,
                                         ZWINOBJ** unchecked) {
  // Both outputs are cleared before the first return, so the caller finds null and not an old
  // pointer when no part fits.
  if (checked) *checked = nullptr;
  if (unchecked) *unchecked = nullptr;
  if (!group || !graphic) return 0;
  int added = 0;
  // Caps the loop at kMaxParts, the same limit ReturnLentChildren compares its counts with.
  const int count = graphic->m_nPartCount < kMaxParts ? graphic->m_nPartCount : kMaxParts;
  for (int i = 0; i < count; ++i) {
    const ZButtonGraphicPart* part = graphic->m_apParts[i];
    if (!part) continue;
    char name[ZGUIBase::kNameSize];
    // Lend is called without the wildcard below and would take a star in the part's name
    // literally.
    StripStars(part->GetName(), name, sizeof(name));
    const Pool pool = part->m_bFrame ? kPoolFrames : kPoolButtonGraphic;
    auto* object = static_cast<ZWINOBJ*>(Lend(pool, group, name, false));
    if (!object) {
      Log("Menu view builder: button graphic \"%s\": no part \"%s\" is free in the pool \"%s\"", graphic->GetName(),
          name, kPoolNames[pool]);
      continue;
    }
    std::int32_t layer = part->m_nPriority;
    if (layer < kMinLayer || layer > kMaxLayer) {
      Log("Menu view builder: button graphic \"%s\": part \"%s\" has the priority %d, outside 1 to 15",
          graphic->GetName(), name, int(layer));
      layer = layer < kMinLayer ? kMinLayer : kMaxLayer;
    }
    object->SetLayer(std::uint8_t(layer));
    SetPulses(object, part->m_bAnimateAlpha);
    // A part without a position of its own sits at the graphic's origin.
    const float px = part->m_X == ZGUIBase::kUnsetPosition ? 0.0f : part->m_X;
    const float py = part->m_Y == ZGUIBase::kUnsetPosition ? 0.0f : part->m_Y;
    // A higher priority gives a smaller depth: 5 lies at 25 and 10 at 20. The depth uses the
    // priority as read, while the layer uses the clamped value.
    object->SetPosition(px + offsetX, py + offsetY, kPartBaseDepth - float(part->m_nPriority));
    // The part's type flags serve twice: here they choose the colour, and below they become the
    // mask of states the part belongs to.
    ApplyColorByType(object, colorSet, part->m_nTypeFlags);
    ApplyLineAlignment(object, alignment);
    object->SetStateMask(std::uint8_t(part->m_nTypeFlags));
    // Only frames are resized; a picture keeps the size it has in its pool.
    if (part->m_bFrame) static_cast<ZFRAME*>(object)->SetSize(std::int32_t(part->m_W), std::int32_t(part->m_H));
    if (part->m_nStatus == ZButtonGraphicPart::kChecked && checked) *checked = object;
    if (part->m_nStatus == ZButtonGraphicPart::kUnchecked && unchecked) *unchecked = object;
    ++added;
  }
  return added;
}

// Takes back just the pictures and frames lying directly in the group. Text lines, other lent
// views and the template's own children stay, so the control itself remains usable.
void ZMenuViewBuilder::ReleaseButtonGraphic(ZWINGROUP* group) {
  if (!group) return;
  for (ZBaseGeom* r = group->GetFirstChild(); r;) {
    ZBaseGeom* next = r->GetNextSibling();
    if (ZGEOM* child = r->GetGeom()) {
      const auto loan = m_Lent.find(GetRefFromGeom(child));
      if (loan != m_Lent.end() && (loan->second == kPoolButtonGraphic || loan->second == kPoolFrames)) Return(child);
    }
    r = next;
  }
}

// --- 3D model slots

int ZMenuViewBuilder::SetUpModelSlots(std::int32_t firstViewId, ZGROUP* scope) {
  // Without a scope the search covers the whole tree the templates hang in, found by climbing to
  // its topmost parent. If that is not a group, scope stays null and no camera is found.
  if (!scope && m_pTemplates) {
    ZBaseGeom* top = m_pTemplates->GetBaseGeom();
    while (top->GetParent()) top = top->GetParent();
    scope = top->GetGeom() && top->GetGeom()->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(top->GetGeom()) : nullptr;
  }
  ZRender* render = GetCurrentRender();
  int set = 0;
  for (int i = 0; i < kModelSlots; ++i) {
    ZMenuModelSlot& slot = m_Slots[i];
    // Starts the slot afresh, so a second call forgets the camera, the view and any model still
    // attached; models have to be detached before it.
    slot = ZMenuModelSlot();
    char name[16];
    std::snprintf(name, sizeof(name), "%s", kModelCameraName);
    // Gives "Menu3DCam01" for the first slot and "Menu3DCam02" for the second. Only one digit is
    // written, so the scheme serves nine slots at most.
    name[std::strlen(name) - 1] = char('1' + i);
    ZGEOM* geom = scope ? FindDescendantNamed(scope, name) : nullptr;
    // A missing camera is not an error: the slot stays without one, and TakeModelSlot passes over
    // it.
    if (!geom) continue;
    if (!geom->IsKindOf<ZCAMERA>()) {
      Log("Menu view builder: \"%s\" is not a camera; its model slot stays empty", name);
      continue;
    }
    slot.m_pCamera = static_cast<ZCAMERA*>(geom);
    if (render) {
      const int id = firstViewId + i;
      // A view that already has this id is used again, so repeated calls do not pile up views.
      // With firstViewId 4 the first slot gets view 4 and the second view 5.
      slot.m_pView = render->FindView(id);
      if (!slot.m_pView) slot.m_pView = render->CreateView(id, true);
      if (slot.m_pView) render->AddCamera(slot.m_pCamera, id, 0.0f);
    }
    // A camera is enough to count. Without a renderer the slot has no view, and its SetViewport
    // does nothing.
    ++set;
  }
  return set;
}

// Hands out the first slot with a camera that nobody holds, or null when there is none. The holder
// gives it back with SetInUse(false).
ZMenuModelSlot* ZMenuViewBuilder::TakeModelSlot() {
  for (ZMenuModelSlot& slot : m_Slots) {
    if (slot.m_pCamera && !slot.m_bInUse) {
      slot.m_bInUse = true;
      return &slot;
    }
  }
  return nullptr;
}

// The pointer leads into m_Slots itself, so what it shows is replaced when SetUpModelSlots runs
// again.
ZMenuModelSlot* ZMenuViewBuilder::GetModelSlot(int index) {
  return index >= 0 && index < kModelSlots ? &m_Slots[index] : nullptr;
}

}  // namespace vq
