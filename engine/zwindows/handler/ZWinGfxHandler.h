// ZWinGfxHandler: the graphic settings of a menu scene (font, text colour, state colours, frame
// templates, button text) in a hidden window group, and the builders of the standard pieces
// made from them: a text, a wrapped text, a text button, a frame and a message dialog with two
// buttons. The game derives its own handler from it and fills the members; the handler has no
// persisted properties of its own.
//
// Every builder makes its children under the given parent and returns null when it cannot;
// without a font that resolves no text, button or dialog is made. A text beginning with "%" is
// shown without that first character. A dialog whose text, frame or buttons cannot be made is
// deleted whole.
#pragma once

#include <cstdint>

#include "engine/zwindows/objects/ZWINGROUP.h"

namespace vq {

class ZBUTTON;
class ZCHAROBJ;
class ZFONT;
class ZFRAME;
class ZLINEOBJ;
class ZPANEL;

class ZWinGfxHandler : public ZWINGROUP {
  VQ_GEOM_CLASS(ZWinGfxHandler)

 public:
  static constexpr std::int32_t kClassConstant = 0x100047;
  static constexpr int kStateColors = 6;
  // The states a text button's text shows in: 1, 2, 4, 8 and 32 (not toggled on).
  static constexpr std::uint8_t kButtonTextStates = 0x2F;

  // The window group's stage, then hidden.
  void OnInitStage0() override;
  // The sixteen members of another handler, one by one.
  void CopyFrom(ZGEOM* other) override;

  // --- The handler's own operations (in their slot order)
  // A text object of the class (a ZCHAROBJ kind) named "Text" under `parent`, in the handler's
  // font and text colour, showing `text` (null counts as empty); then its init stages.
  virtual ZCHAROBJ* CreateText(ZGROUP* parent, const char* text, std::int32_t classConstant);
  // A ZLINEOBJ named "MultiLineText" wrapping `text` to `width` pixels, font and colour as
  // CreateText.
  virtual ZLINEOBJ* CreateMultiLineText(ZGROUP* parent, const char* text, std::int32_t width);
  // A ZBUTTON named "TextButton" in colour mode with the six state colours, holding a ZCHAROBJ
  // of `text` shown in states 1, 2, 4, 8 and 32 and aligned by `textAlignment`; it sends
  // `command`, is visible and starts in state 1. No text, no button.
  virtual ZBUTTON* CreateTextButton(ZGROUP* parent, const char* text, std::int32_t command,
                                    std::uint8_t textAlignment);
  // A clone of the alternative or the plain frame template under `parent`, at the origin with
  // identity rotation, of inner size width x height.
  virtual ZFRAME* CreateFrame(ZGROUP* parent, std::int32_t width, std::int32_t height, bool alternative);

  // A ZPANEL named "Dialog" under `parent`: `text` wrapped to `width` over a frame 20 pixels
  // wider and 40 taller than the text, and two buttons with the button text sending commandA
  // and commandB; centred on the screen beside the parent (PlaceDialog).
  virtual ZPANEL* CreateDialog(ZGROUP* parent, const char* text, std::int32_t commandA, std::int32_t commandB,
                               std::int32_t width);

  // The pixels a wrapped text takes down the screen: the font's height for one line, else
  // the line count times the line height.
  static std::int32_t TextHeight(const ZLINEOBJ& text);
  // The handler's font; null when m_Font resolves to no font.
  ZFONT* GetFont() const;

  // Where a dialog of frameWidth x frameHeight goes under a parent at (parentX, parentY) on a
  // screen of screenWidth x screenHeight: centred in what is left of the screen, never at a
  // negative coordinate (a parent or frame beyond the screen puts it at 0).
  static void PlaceDialog(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t parentX,
                          std::int32_t parentY, std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t& x,
                          std::int32_t& y);

  ZGEOMREF m_FrameTemplate = 0;     // a frame to clone
  ZGEOMREF m_FrameTemplateAlt = 0;  // the alternative frame
  ZGEOMREF m_Font = 0;
  std::uint32_t m_StateColors[kStateColors] = {};  // ARGB in control-state order; [0] the text colour
  const char* m_pButtonText = nullptr;              // the dialog buttons' text; not owned
  std::uint32_t m_Reserved[6] = {};                 // the derived handler's
};

}  // namespace vq
