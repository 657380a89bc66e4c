/*
 * Keeps the text as given and shows a wrapped copy of it through the base class. SetText and
 * SetWrapWidth both lead to Rewrap, which always starts from the raw text, so changing the width
 * never wraps a text that is already wrapped.
 */
#include "engine/zwindows/text/ZLINEOBJ.h"

#include <cstring>
#include <string>

#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/text/ZString.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/text/ZTextFontOf.h"
#include "engine/zwindows/text/ZTextLayout.h"
#include "engine/zwindows/text/ZTextWrap.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZLINEOBJ(::vq::ZLINEOBJ::kClassConstant,
                         ZGeomClassInfo("ZLINEOBJ", sizeof(::vq::ZLINEOBJ), "ZExtCharObj", ::vq::ZLINEOBJ::kClassConstant),
                         &CreateGeomOfClass<::vq::ZLINEOBJ>);
}  // namespace geomclass

ZGeomClassEntry& ZLINEOBJ::StaticClassEntry() { return geomclass::ZLINEOBJ; }

// Falls back to 1 when there is no scene, no rWindows value, a zero reference, or a geom that is
// not a ZWINDOWS.
float WrapWidthScale() {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt("rWindows", ref) || ref == 0) return 1.0f;
  ZGEOM* geom = GetGeomFromRef(ZGEOMREF(ref));
  return geom && geom->IsKindOf<ZWINDOWS>() ? static_cast<ZWINDOWS*>(geom)->m_fWidthScale : 1.0f;
}

bool ZLINEOBJ::SetText(const char* utf8) {
  if (!utf8) return false;
  const std::size_t size = std::strlen(utf8) + 1;
  // Copied before the old buffer is replaced, so the caller may pass GetRawText() itself.
  std::unique_ptr<char[]> copy(new char[size]);
  std::memcpy(copy.get(), utf8, size);
  m_pRawText = std::move(copy);
  Rewrap();
  return true;
}

void ZLINEOBJ::ClearText() {
  m_pRawText.reset();
  m_nLines = 0;
  ZExtCharObj::ClearText();
}

void ZLINEOBJ::Rewrap() {
  const char* raw = m_pRawText ? m_pRawText.get() : "";
  if (m_nWrapWidth == 0 || !m_pFont) {
    m_nLines = 1;
    // The qualified call matters: a plain SetText would be the override above, which would store
    // the text again and call Rewrap without end.
    ZExtCharObj::SetText(raw);
    return;
  }
  std::string wrapped;
  std::int32_t lines = 1;
  if (WrapText(wrapped, raw, lines, ZTextFontOf(*m_pFont), m_nWrapWidth, WrapWidthScale())) {
    m_nLines = lines;
    ZExtCharObj::SetText(wrapped.c_str());
  } else {
    m_nLines = 0;
    ZExtCharObj::SetText("");
  }
}

std::int32_t ZLINEOBJ::GlyphAdvance(const char*& cursor) const {
  if (!cursor) return 0;
  const std::uint32_t cp = Utf8DecodeNext(&cursor);
  if (cp == 0 || !m_pFont) return 0;
  const ZTextFontOf font(*m_pFont);
  const auto* glyph = font.Glyph(cp);
  return glyph ? glyph->advance : 0;
}

std::int32_t ZLINEOBJ::MeasureAdvances(const char* text, int n) const {
  if (!m_pFont) return 0;
  return MeasureChars(ZTextFontOf(*m_pFont), text, n);
}

void ZLINEOBJ::SetWrapWidth(std::int32_t pixels) {
  m_nWrapWidth = pixels;
  // An object without text just remembers the width; the next SetText applies it.
  if (m_pRawText && *m_pRawText.get()) Rewrap();
}

}  // namespace vq
