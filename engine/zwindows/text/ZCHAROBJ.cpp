/*
 * Turns a text into sprites grouped by glyph page and keeps those sprites in step with the
 * object's colour, alpha and stored strings. SetText interns the string and runs Layout, which has
 * the text laid out into temporary arrays and hands them to BuildSpriteBlocks for the final
 * sprites, blocks and prims. The other ways to set a text, by prefix, by key or at the third init
 * stage, end in SetText. The icon block index is shared state: BuildSpriteBlocks sets it, SetRGB
 * and SetAlpha act on it, and it must go back to -1 whenever the sprites are freed. A font has to
 * be set before a layout can give anything.
 */
#include "engine/zwindows/text/ZCHAROBJ.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/text/ZTextFontOf.h"
#include "engine/zwindows/text/ZTextLayout.h"

namespace vq {

namespace geomclass {
// This object has the same name as the class it registers, so inside geomclass the plain name
// would mean the entry; the leading ::vq:: reaches the class.
ZGeomClassEntry ZCHAROBJ(::vq::ZCHAROBJ::kClassConstant,
                         ZGeomClassInfo("ZCHAROBJ", sizeof(::vq::ZCHAROBJ), "ZWINOBJ", ::vq::ZCHAROBJ::kClassConstant),
                         &CreateGeomOfClass<::vq::ZCHAROBJ>);
}  // namespace geomclass

ZGeomClassEntry& ZCHAROBJ::StaticClassEntry() { return geomclass::ZCHAROBJ; }

namespace {

constexpr std::uint32_t kCharScene = 1u << 0;
constexpr std::uint32_t kCharSave = 1u << 1;
constexpr std::uint32_t kTextPrimFlags = 0xC000;
constexpr std::uint32_t kIconWhite = 0x00FFFFFFu;

// The cast goes down in two steps and checks nothing at run time: the object must really be a
// ZCHAROBJ, which holds as long as these accessors are used just in this class's property table.
ZCHAROBJ* AsCharObj(ZSerializableBase* object) {
  return static_cast<ZCHAROBJ*>(static_cast<ZSerializable*>(object));
}

template <class M>
std::uint32_t CharOffsetOf(M ZCHAROBJ::*member) {
  // No ZCHAROBJ is constructed here: the aligned bytes merely supply addresses to subtract. The
  // offset is counted from the ZSerializableBase subobject, because that is the pointer the
  // property accessors are handed.
  alignas(ZCHAROBJ) static unsigned char probe[sizeof(ZCHAROBJ)];
  auto* object = reinterpret_cast<ZCHAROBJ*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// One accessor serves both directions. The value travels as 32 bits and starts out as the member's
// present value, so when BeginField reports no field while reading, the member is written back
// unchanged. EndField is called in either case.
template <class T>
void CharIntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T* member = p.Member<T>(object);
  std::int32_t v = std::int32_t(*member);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) *member = T(v);
}

void InternField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZInternString* member = p.Member<ZInternString>(object);
  if (stream->IsWriting()) {
    member->SaveText(stream, stream->GetKeyId(p.name));
  } else {
    member->LoadText(stream, stream->GetKeyId(p.name));
  }
}

// The font as a geom reference; a reference to anything but a font leaves the object without
// one (logged).
void FontField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZCHAROBJ* text = AsCharObj(object);
  std::int32_t ref = 0;
  // A text without a font is written as reference 0, and 0 is read back as no font.
  if (stream->IsWriting() && text->GetFont()) ref = std::int32_t(text->GetFont()->GetBaseGeom()->GetRef());
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(ref);
  stream->EndField(kFieldInt);
  if (stream->IsWriting()) return;
  ZGEOM* geom = ref ? GetGeomFromRef(ZGEOMREF(ref)) : nullptr;
  if (geom && !geom->IsKindOf<ZFONT>()) {
    Log("Text object %s: its font reference names %s, which is no font", text->GetName(), geom->GetName());
    geom = nullptr;
  }
  text->SetFont(static_cast<ZFONT*>(geom));
}

const RTP::cProperty* CharObjProperties(int& count) {
  // The rows for m_nLineSpacing to m_nLetterSpacing give an offset that the accessor resolves
  // through Member. The Font row has offset 0 because FontField ignores it and goes through
  // GetFont and SetFont.
  static const RTP::cProperty kProperties[] = {
      {"m_nLineSpacing", kCharSave, CharOffsetOf(&ZCHAROBJ::m_nLineSpacing), &CharIntField<std::int8_t>, &CharIntField<std::int8_t>},
      {"m_Text", kCharSave, CharOffsetOf(&ZCHAROBJ::m_Text), &InternField, &InternField},
      {"m_TextKey", kCharScene | kCharSave, CharOffsetOf(&ZCHAROBJ::m_TextKey), &InternField, &InternField},
      {"m_nTabWidth", kCharSave, CharOffsetOf(&ZCHAROBJ::m_nTabWidth), &CharIntField<std::uint8_t>, &CharIntField<std::uint8_t>},
      {"m_nFixedAdvance", kCharSave, CharOffsetOf(&ZCHAROBJ::m_nFixedAdvance), &CharIntField<std::uint8_t>,
       &CharIntField<std::uint8_t>},
      {"m_nLetterSpacing", kCharSave, CharOffsetOf(&ZCHAROBJ::m_nLetterSpacing), &CharIntField<std::int8_t>,
       &CharIntField<std::int8_t>},
      {"Font", kCharScene, 0, &FontField, &FontField},
  };
  count = int(std::size(kProperties));
  return kProperties;
}

}  // namespace

ZCHAROBJ::~ZCHAROBJ() {
  m_Text.Release();
  m_TextKey.Release();
}

const RTP::cDescriptor* ZCHAROBJ::GetPropertyDescriptor() const {
  int count = 0;
  const RTP::cProperty* properties = CharObjProperties(count);
  // Built on the first call and shared by all objects of the class. That works because the table
  // and its count are the same on each call.
  static const RTP::cDescriptor kDescriptor{ZWINOBJ::GetPropertyDescriptor(), properties, count};
  return &kDescriptor;
}

const char* ZCHAROBJ::GetText() const { return m_Text.Text(); }
const char* ZCHAROBJ::GetTextKey() const { return m_TextKey.Text(); }

// Frees the old sprites first, so a failed layout leaves nothing of the former text on show. The
// visible glyph count sizes the temporary arrays and is also passed to LayoutText as their
// capacity. The draw flags are taken from the font before BuildSpriteBlocks, which puts them into
// the prims.
bool ZCHAROBJ::Layout() {
  FreeSprites();
  m_nIconPrim = -1;
  m_nIconBlock = -1;
  if (!m_pFont) return false;
  const char* text = GetText();
  const int n = CountVisibleGlyphs(text);
  if (n == 0) return false;
  m_nPrimFlags = m_pFont->DrawModePrimFlags();
  ZTextStyle style;
  style.colour = m_nColor;
  style.alignment = m_nAlignment;
  style.tabWidth = m_nTabWidth;
  style.fixedAdvance = m_nFixedAdvance;
  style.letterSpacing = m_nLetterSpacing;
  style.lineSpacing = m_nLineSpacing;
  std::vector<primsprite::ZSprite2DRecord> sprites(static_cast<std::size_t>(n));
  std::vector<std::uint32_t> textures(static_cast<std::size_t>(n));
  const ZTextFontOf font(*m_pFont);
  const ZTextLayoutResult laid = LayoutText(font, text, style, sprites.data(), textures.data(), n);
  if (laid.glyphs == 0) return false;
  BuildSpriteBlocks(sprites.data(), textures.data(), laid.glyphs, laid.iconTexture);
  Realign();
  MarkDirty();
  return true;
}

// The caller's two arrays are reordered in place, so that glyphs of one page lie side by side and
// a block can be a plain range. With pages 7, 9, 7, 7, 9 and page 7 sorted first, the runs are 0
// to 2 and 3 to 4, giving two blocks with 3 and 2 records. Returns 0 when the sprites cannot be
// allocated.
int ZCHAROBJ::BuildSpriteBlocks(primsprite::ZSprite2DRecord* sprites, std::uint32_t* textures, int count,
                                std::int64_t iconTexture) {
  m_nIconPrim = -1;
  m_nIconBlock = -1;
  std::vector<ZTextRun> runs;
  SortSpritesByTexture(sprites, textures, count, runs);
  if (!AllocSprites(count, int(runs.size()))) return 0;
  // The blocks below point into m_pSprites and not into the caller's array, which is a local
  // vector in Layout and gone after it returns.
  std::copy(sprites, sprites + count, m_pSprites);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const ZTextRun& run = runs[i];
    m_pPrims[i] = AcquireSpritePrim(run.texture, m_nPrimFlags | kTextPrimFlags, kWinSpriteKind2D);
    m_pBlocks[i].count = std::uint32_t(run.count);
    m_pBlocks[i].reserved = 0;
    m_pBlocks[i].records = m_pSprites + run.first;
    // Compared in 64 bits, so that an iconTexture of -1, meaning no icon glyph, cannot be mistaken
    // for the 32-bit id 0xFFFFFFFF.
    if (std::int64_t(run.texture) == iconTexture) {
      m_nIconPrim = m_pPrims[i];
      m_nIconBlock = int(i);
    }
  }
  return int(runs.size());
}

// The icon colours are saved before the base class recolours the object and put back afterwards.
// The whole 32-bit value is restored, so the alpha part of argb does not reach the icons this way;
// SetAlpha is the way to change it.
void ZCHAROBJ::SetRGB(std::uint32_t argb) {
  if (m_nIconBlock < 0) {
    ZWINOBJ::SetRGB(argb);
    return;
  }
  const primsprite::ZSpriteBlock& icons = m_pBlocks[m_nIconBlock];
  auto* first = static_cast<primsprite::ZSprite2DRecord*>(icons.records);
  std::vector<std::uint32_t> kept(icons.count);
  for (std::uint32_t i = 0; i < icons.count; ++i) kept[i] = first[i].colour;
  ZWINOBJ::SetRGB(argb);
  for (std::uint32_t i = 0; i < icons.count; ++i) first[i].colour = kept[i];
}

// The base call has to come first, since the loop then overwrites whatever it left in the icon
// records. An alpha of 0x80 gives the icons 0x80FFFFFF.
void ZCHAROBJ::SetAlpha(std::uint8_t alpha) {
  ZWINOBJ::SetAlpha(alpha);
  if (m_nIconBlock < 0) return;
  const primsprite::ZSpriteBlock& icons = m_pBlocks[m_nIconBlock];
  auto* first = static_cast<primsprite::ZSprite2DRecord*>(icons.records);
  for (std::uint32_t i = 0; i < icons.count; ++i) first[i].colour = kIconWhite | (std::uint32_t(alpha) << 24);
}

// Kept in a signed byte, so the usable range is -128 to 127. The sprites stay as they are until
// the next Layout.
bool ZCHAROBJ::TakeLineSpacing(int pixels) {
  m_nLineSpacing = std::int8_t(pixels);
  return true;
}

// Here n counts bytes, while MeasurePrefix counts code points. "Hello" with n = 3 shows "Hel"; a
// zero or negative n gives the empty text, which clears the display.
void ZCHAROBJ::SetTextPrefix(const char* buffer, int n) {
  if (!buffer) return;
  // Up to n bytes, never past the buffer's terminator.
  const std::string prefix(buffer, strnlen(buffer, std::size_t(std::max(n, 0))));
  SetText(prefix.c_str());
}

bool ZCHAROBJ::SetText(const char* utf8) {
  if (!utf8) return false;
  // Interned before the old text is let go: the new text may be the old one.
  ZInternString fresh;
  if (*utf8) fresh.Assign(utf8);
  m_Text.AssignFrom(fresh);
  // From here on the text alone describes the object: a later OnInitStage3 finds no key to turn
  // into text.
  m_TextKey.Release();
  if (*utf8) return Layout();
  FreeSprites();
  m_nIconPrim = -1;
  m_nIconBlock = -1;
  return true;
}

// The key itself is shown when there is no system object, no database or no entry for it, so a
// missing translation stays visible on screen. A null table is looked up as the empty name.
void ZCHAROBJ::SetTextById(const char* table, const char* key) {
  if (!key || !*key) return;
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  // The key may be this object's own m_TextKey, which SetText releases, so the fallback text must
  // not depend on the caller's pointer.
  const std::string copy(key);
  const char* text = database ? database->Resources().GetText(table ? table : "", copy.c_str()) : copy.c_str();
  SetText(text ? text : copy.c_str());
}

// Unlike SetText with an empty string, this leaves the key in place and marks the object dirty.
void ZCHAROBJ::ClearText() {
  MarkDirty();
  m_Text.Assign("");
  FreeSprites();
  m_nIconPrim = -1;
  m_nIconBlock = -1;
}

// The call needs its ::vq:: prefix: inside the class the plain name finds this method and hides
// the free function.
std::int32_t ZCHAROBJ::MeasurePrefix(int n) {
  if (!m_pFont) return 0;
  return ::vq::MeasurePrefix(ZTextFontOf(*m_pFont), GetText(), n);
}

std::int32_t ZCHAROBJ::GetLineHeight() const {
  if (!m_pFont) return m_nLineSpacing;
  return TextLineHeight(ZTextFontOf(*m_pFont), m_nLineSpacing);
}

void ZCHAROBJ::OnInitStage3() {
  ZWINOBJ::OnInitStage3();
  if (const char* text = GetText(); text && *text) {
    // SetText replaces m_Text while still reading its argument, so it gets a copy and not the
    // interned characters themselves. The key below is copied for the same reason.
    const std::string copy(text);
    SetText(copy.c_str());
  } else if (const char* key = GetTextKey(); key && *key) {
    const std::string copy(key);
    if (copy[0] == '%') {
      // "%Score" is shown as "Score" without a lookup.
      SetText(copy.c_str() + 1);
    } else {
      SetTextById("", copy.c_str());
    }
  }
}

}  // namespace vq
