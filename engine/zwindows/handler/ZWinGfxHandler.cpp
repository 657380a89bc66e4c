/*
 * Builds menu pieces from one set of shared settings, so texts, buttons and frames take font,
 * colours and template from the handler's members. CreateDialog is the longest path: it makes a
 * panel, fills it through CreateMultiLineText, CreateFrame and CreateTextButton, and positions it
 * with PlaceDialog; a button in turn gets its label from CreateText. CreateTextButton and
 * CreateDialog keep references to what they made and resolve them again before deleting or reusing
 * it, because the steps in between may already have deleted it.
 */
#include "engine/zwindows/handler/ZWinGfxHandler.h"

#include <algorithm>
#include <climits>

#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZPANEL.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWinGfxHandler(::vq::ZWinGfxHandler::kClassConstant,
                               ZGeomClassInfo("ZWinGfxHandler", sizeof(::vq::ZWinGfxHandler), "ZWINGROUP",
                                              ::vq::ZWinGfxHandler::kClassConstant),
                               &CreateGeomOfClass<::vq::ZWinGfxHandler>);
}  // namespace geomclass

ZGeomClassEntry& ZWinGfxHandler::StaticClassEntry() { return geomclass::ZWinGfxHandler; }

void ZWinGfxHandler::OnInitStage0() {
  ZWINGROUP::OnInitStage0();
  SetHidden(true);
}

void ZWinGfxHandler::CopyFrom(ZGEOM* other) {
  ZWINGROUP::CopyFrom(other);
  if (!other || other == this || !other->IsKindOf<ZWinGfxHandler>()) return;
  const auto* src = static_cast<const ZWinGfxHandler*>(other);
  m_FrameTemplate = src->m_FrameTemplate;
  m_FrameTemplateAlt = src->m_FrameTemplateAlt;
  m_Font = src->m_Font;
  for (int i = 0; i < kStateColors; ++i) m_StateColors[i] = src->m_StateColors[i];
  // The pointer is copied, not the characters, so both handlers show the same string and it must
  // outlive them both.
  m_pButtonText = src->m_pButtonText;
  for (int i = 0; i < 6; ++i) m_Reserved[i] = src->m_Reserved[i];
}

ZFRAME* ZWinGfxHandler::CreateFrame(ZGROUP* parent, std::int32_t width, std::int32_t height, bool alternative) {
  ZGEOM* templ = GetGeomFromRef(alternative ? m_FrameTemplateAlt : m_FrameTemplate);
  if (!parent || !templ || !templ->IsKindOf<ZFRAME>()) {
    Log("Drawing handler %s: no %sframe template to clone", GetName(), alternative ? "alternative " : "");
    return nullptr;
  }
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 origin{0.0f, 0.0f, 0.0f};
  ZGEOM* clone = templ->CloneAt(parent, &identity, &origin, nullptr, 0);
  if (!clone) return nullptr;
  auto* frame = static_cast<ZFRAME*>(clone);
  // The clone arrives with the template's size, so the requested one is set afterwards.
  frame->SetSize(width, height);
  return frame;
}

ZFONT* ZWinGfxHandler::GetFont() const {
  ZGEOM* geom = GetGeomFromRef(m_Font);
  return geom && geom->IsKindOf<ZFONT>() ? static_cast<ZFONT*>(geom) : nullptr;
}

// A text as the handler shows it: a leading "%" (the mark of a literal text) is not shown.
static const char* ShownText(const char* text) {
  if (!text) return "";
  // The result points into the caller's string. One character is dropped at most: "%Play" shows as
  // "Play" and "%%5" as "%5".
  return text[0] == '%' ? text + 1 : text;
}

// A new text object of the class under the parent in the handler's font and text colour, its
// init stages not yet run; null (nothing left behind) when it cannot be made.
static ZCHAROBJ* MakeTextObject(ZGROUP* parent, const char* name, std::int32_t classConstant, ZFONT* font,
                                std::uint32_t color) {
  // Checked before a child is created, so a missing font leaves nothing to clean up.
  if (!parent || !font) return nullptr;
  ZGEOM* geom = parent->CreateChildGeom(name, classConstant, 0);
  if (!geom) return nullptr;
  // classConstant comes from the caller and may name a class that is no text; the cast below needs
  // this check.
  if (!geom->IsKindOf<ZCHAROBJ>()) {
    ZGEOM::DeleteGeom(geom);
    return nullptr;
  }
  auto* object = static_cast<ZCHAROBJ*>(geom);
  object->SetFont(font);
  object->SetColor(color, true);
  return object;
}

ZCHAROBJ* ZWinGfxHandler::CreateText(ZGROUP* parent, const char* text, std::int32_t classConstant) {
  ZCHAROBJ* object = MakeTextObject(parent, "Text", classConstant, GetFont(), m_StateColors[0]);
  if (!object) return nullptr;
  // The text is set before the init stages run, so they already find font, colour and text in
  // place.
  object->SetText(ShownText(text));
  return object->RunInitStages() ? object : nullptr;
}

ZLINEOBJ* ZWinGfxHandler::CreateMultiLineText(ZGROUP* parent, const char* text, std::int32_t width) {
  ZCHAROBJ* object = MakeTextObject(parent, "MultiLineText", ZLINEOBJ::kClassConstant, GetFont(), m_StateColors[0]);
  if (!object) return nullptr;
  // The cast holds because MakeTextObject was asked for the ZLINEOBJ class.
  auto* lines = static_cast<ZLINEOBJ*>(object);
  lines->SetWrapWidth(width);
  lines->SetText(ShownText(text));
  return lines->RunInitStages() ? lines : nullptr;
}

ZBUTTON* ZWinGfxHandler::CreateTextButton(ZGROUP* parent, const char* text, std::int32_t command,
                                          std::uint8_t textAlignment) {
  // The label needs the font, so without one the button is not even begun.
  if (!parent || !GetFont()) return nullptr;
  ZGEOM* geom = parent->CreateChildGeom("TextButton", ZBUTTON::kClassConstant, 0);
  if (!geom) return nullptr;
  auto* button = static_cast<ZBUTTON*>(geom);
  const ZGEOMREF buttonRef = GetRefFromGeom(button);
  button->m_bColorMode = 1;
  for (int i = 0; i < kStateColors; ++i) button->m_StateColors.colors[i] = m_StateColors[i];
  ZCHAROBJ* label = CreateText(button, text, ZCHAROBJ::kClassConstant);
  if (!label) {
    // The button is deleted only if its reference still leads to it; making the label may have
    // removed it already.
    if (GetGeomFromRef(buttonRef) == button) ZGEOM::DeleteGeom(button);
    return nullptr;
  }
  const ZGEOMREF labelRef = GetRefFromGeom(label);
  label->SetStateMask(kButtonTextStates);
  button->SetCommand(command);
  // A control made here is meant to be seen: without the visible bit its first init stage
  // would hide it and it would show no state.
  button->m_nCtrlFlags |= ZCONTROL::kCtrlVisible;
  if (!button->RunInitStages()) return nullptr;
  button->SetState(kControlNormal);
  // The button's init stages and SetState ran since the label was made, so the label is resolved
  // again before it is aligned.
  if (GetGeomFromRef(labelRef) == label) label->SetAlignment(textAlignment);
  return button;
}

// A position as whole pixels, clamped to what 32 bits hold (NaN: 0).
static std::int32_t WholePixels(float value) {
  // NaN is the one value that differs from itself, and converting it to an integer would be
  // undefined.
  if (!(value == value)) return 0;
  // The clamp works in double because a float cannot hold INT32_MAX: it would round up to
  // 2147483648, which no longer fits. The conversion cuts toward zero, so -3.7 becomes -3.
  return std::int32_t(std::clamp<double>(double(value), double(INT32_MIN), double(INT32_MAX)));
}

// Three lines of height 16 give 48. Zero or one line gives the font's height, or 0 when the text
// has no font.
std::int32_t ZWinGfxHandler::TextHeight(const ZLINEOBJ& text) {
  if (text.m_nLines >= 2) return text.m_nLines * text.GetLineHeight();
  const ZFONT* font = text.GetFont();
  return font ? std::int32_t(font->GetFontHeight()) : 0;
}

ZPANEL* ZWinGfxHandler::CreateDialog(ZGROUP* parent, const char* text, std::int32_t commandA, std::int32_t commandB,
                                     std::int32_t width) {
  if (!parent || !GetFont()) return nullptr;
  ZGEOM* geom = parent->CreateChildAndInit("Dialog", ZPANEL::kClassConstant, 0);
  if (!geom) return nullptr;
  auto* dialog = static_cast<ZPANEL*>(geom);
  const ZGEOMREF dialogRef = GetRefFromGeom(dialog);
  // Whatever part cannot be made, the dialog goes whole, with the parts already made.
  auto fail = [&]() -> ZPANEL* {
    if (GetGeomFromRef(dialogRef) == dialog) ZGEOM::DeleteGeom(dialog);
    Log("Drawing handler %s: a dialog could not be made", GetName());
    return nullptr;
  };

  // The message comes first because its line count decides the height of the frame.
  ZLINEOBJ* message = CreateMultiLineText(dialog, text, width);
  if (!message) return fail();
  // A width of 200 and a text 48 pixels high give a frame of 220 x 88.
  const std::int32_t frameWidth = width + 20;
  const std::int32_t frameHeight = TextHeight(*message) + 40;
  ZFRAME* frame = CreateFrame(dialog, frameWidth, frameHeight, false);
  if (!frame) return fail();
  // The frame sits at depth 100, the message and the buttons at 80, which sets them over it.
  frame->SetPosition(0.0f, 0.0f, 100.0f);
  // In a 220 x 88 frame the message goes to (110, 36), 8 pixels above the middle, leaving room for
  // the buttons below.
  message->SetPosition(float(frameWidth / 2), float(frameHeight / 2 - 8), 80.0f);
  message->SetAlignment(0x44);

  ZBUTTON* first = CreateTextButton(dialog, m_pButtonText, commandA, 0x21);
  if (!first) return fail();
  // The buttons stand 8 pixels either side of the middle and 12 above the lower edge: at (102, 76)
  // and (118, 76) in a 220 x 88 frame.
  first->SetPosition(ZVec3{float(frameWidth / 2 - 8), float(frameHeight - 12), 80.0f});
  ZBUTTON* second = CreateTextButton(dialog, m_pButtonText, commandB, 0x22);
  if (!second) return fail();
  second->SetPosition(ZVec3{float(frameWidth / 2 + 8), float(frameHeight - 12), 80.0f});

  const ZRender* render = GetCurrentRender();
  std::int32_t screenWidth = render ? render->GetScreenWidth() : 0;
  std::int32_t screenHeight = render ? render->GetScreenHeight() : 0;
  // Without a renderer, or with one that reports no size, the default screen size is used for both
  // directions.
  if (screenWidth <= 0 || screenHeight <= 0) {
    screenWidth = winsprites::kDefaultScreenWidth;
    screenHeight = winsprites::kDefaultScreenHeight;
  }
  ZVec3 parentPosition;
  parent->m_pBaseGeom->GetPosition(parentPosition);
  std::int32_t x = 0, y = 0;
  PlaceDialog(screenWidth, screenHeight, WholePixels(parentPosition.x), WholePixels(parentPosition.y), frameWidth,
              frameHeight, x, y);
  dialog->SetPosition(ZVec3{float(x), float(y), 0.0f});
  return dialog;
}

void ZWinGfxHandler::PlaceDialog(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t parentX,
                                 std::int32_t parentY, std::int32_t frameWidth, std::int32_t frameHeight,
                                 std::int32_t& x, std::int32_t& y) {
  // Signed and wide: what is left of the screen may be negative, and is then no room at all.
  const std::int64_t roomX = std::int64_t(screenWidth) - parentX - frameWidth;
  const std::int64_t roomY = std::int64_t(screenHeight) - parentY - frameHeight;
  // On a 640 x 480 screen with the parent at (100, 50), a 220 x 88 frame leaves 320 x 342 and goes
  // to (160, 171). A 700 pixel frame with the parent at 0 leaves -60, which becomes 0.
  x = std::int32_t(std::clamp<std::int64_t>(roomX / 2, 0, INT32_MAX));
  y = std::int32_t(std::clamp<std::int64_t>(roomY / 2, 0, INT32_MAX));
}

}  // namespace vq
