/*
 * Lays out tagged text with up to kTaggedMaxFonts fonts and shows the error message in its place
 * when the markup is wrong. Layout settles which fonts to use and calls LayoutFrom, which runs the
 * tagged layouter and passes its glyphs to the inherited BuildSpriteBlocks. During that run the
 * layouter calls back into ZHtmlPictures to measure and move the picture windows. SetFonts, also
 * reached when the stored font list is read, keeps the first font of the list as the base class's
 * font too.
 */
#include "engine/zwindows/text/ZSIMPLEHTML.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/text/ZTextFontOf.h"
#include "engine/zwindows/windows/ZWINPIC.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZSIMPLEHTML(::vq::ZSIMPLEHTML::kClassConstant,
                            ZGeomClassInfo("ZSIMPLEHTML", sizeof(::vq::ZSIMPLEHTML), "ZCHAROBJ",
                                           ::vq::ZSIMPLEHTML::kClassConstant),
                            &CreateGeomOfClass<::vq::ZSIMPLEHTML>);
}  // namespace geomclass

ZGeomClassEntry& ZSIMPLEHTML::StaticClassEntry() { return geomclass::ZSIMPLEHTML; }

namespace {

constexpr std::uint32_t kHtmlScene = 1u << 0;
// More references than this in a stored list are not read into memory.
constexpr std::int32_t kMaxStoredFonts = 64;

// Unchecked downcast: the object must really be a ZSIMPLEHTML.
ZSIMPLEHTML* AsHtml(ZSerializableBase* object) {
  return static_cast<ZSIMPLEHTML*>(static_cast<ZSerializable*>(object));
}

void FontsField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZSIMPLEHTML* html = AsHtml(object);
  const std::int32_t key = stream->GetKeyId(p.name);
  std::int32_t count = stream->IsWriting() ? html->m_nFonts : 0;
  count = stream->BeginArray(key, count);
  // While writing, the loop must cover the object's own fonts whatever BeginArray returned; while
  // reading, the returned count is the stored one.
  if (stream->IsWriting()) count = html->m_nFonts;
  std::vector<ZGEOM*> geoms;
  for (std::int32_t i = 0; i < count && i < kMaxStoredFonts; ++i) {
    std::int32_t ref = 0;
    if (stream->IsWriting() && html->m_Fonts[i]) ref = std::int32_t(html->m_Fonts[i]->GetBaseGeom()->GetRef());
    if (stream->BeginField(key, kFieldInt)) stream->SerializeInt(ref);
    stream->EndField(kFieldInt);
    // An empty or unresolved reference keeps its place as null. SetFonts then refuses the list and
    // names that position, where skipping it would silently renumber the fonts behind it.
    if (!stream->IsWriting()) geoms.push_back(ref ? GetGeomFromRef(ZGEOMREF(ref)) : nullptr);
  }
  stream->EndArray();
  if (stream->IsWriting()) return;
  if (count > kMaxStoredFonts) {
    // The null pointer is not read: a count this large is above the font limit, so SetFonts
    // reports that and returns before it looks at an entry.
    html->SetFonts(nullptr, count);
    return;
  }
  html->SetFonts(geoms.data(), int(geoms.size()));
}

// Pictures by path under the text object's parent group, placed relative to the text object.
class ZHtmlPictures final : public ZTaggedPictureSource {
 public:
  explicit ZHtmlPictures(ZSIMPLEHTML& owner) : m_owner(owner) {}

  // Measures the box around all sprites of the picture. Sprite positions are centres, so half the
  // size is taken to each side, and the reversed start values let the first sprite set all four
  // edges. Two sprites 10 wide centred at 0 and 10 span -5 to 15; with a scale of 1.5 the width is
  // 30. A picture without sprites counts as not found.
  bool Find(const char* path, float& width, float& height) override {
    ZWINOBJ* picture = Lookup(path);
    if (!picture || !picture->m_pSprites || picture->m_nSprites == 0) return false;
    float left = 1e30f, right = -1e30f, top = -1e30f, bottom = 1e30f;
    for (int i = 0; i < picture->m_nSprites; ++i) {
      const primsprite::ZSprite2DRecord& s = picture->m_pSprites[i];
      left = std::min(left, s.position.x - s.width * 0.5f);
      right = std::max(right, s.position.x + s.width * 0.5f);
      top = std::max(top, s.position.y + s.height * 0.5f);
      bottom = std::min(bottom, s.position.y - s.height * 0.5f);
    }
    width = (right - left) * picture->m_vScale.x;
    height = (top - bottom) * picture->m_vScale.y;
    return true;
  }

  // The left and top values are offsets from the text object's position. Calls happen while the
  // layout is still running, so a picture stays where it was put even if a later tag ends the
  // layout with an error.
  void Place(const char* path, float left, float top) override {
    ZWINOBJ* picture = Lookup(path);
    if (!picture) return;
    picture->Enable();
    ZVec3 origin;
    m_owner.GetBaseGeom()->GetPosition(origin);
    picture->SetAlignment(0x11);
    picture->SetPosition(origin.x + left, origin.y + top, origin.z);
    // A picture in the text is drawn in its own colours: the colour the page's text is given
    // (its colour set) would flatten it into a square of that colour.
    if (picture->IsKindOf<ZWINPIC>()) static_cast<ZWINPIC*>(picture)->KeepOwnColours(true);
    picture->SetHidden(false);
  }

 private:
  // Gives null when the text object has no parent group, nothing lies at the path, or what lies
  // there is not a window object.
  ZWINOBJ* Lookup(const char* path) {
    ZGROUP* parent = m_owner.GetBaseGeom()->GetParentGroup();
    ZGEOM* geom = parent ? parent->FindByPath(path) : nullptr;
    if (!geom || !geom->IsKindOf<ZWINOBJ>()) return nullptr;
    return static_cast<ZWINOBJ*>(geom);
  }

  ZSIMPLEHTML& m_owner;
};

}  // namespace

const RTP::cDescriptor* ZSIMPLEHTML::GetPropertyDescriptor() const {
  static const RTP::cProperty kProperties[] = {
      {"Fonts", kHtmlScene, 0, &FontsField, &FontsField},
  };
  static const RTP::cDescriptor kDescriptor{ZCHAROBJ::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

// All entries are checked before the first member changes, which is what keeps the old list whole
// on a refusal. The message counts fonts from 1, as the FONT tag does. An empty list is accepted
// and clears the slots but leaves m_pFont, which the next Layout then takes up as font 1.
bool ZSIMPLEHTML::SetFonts(ZGEOM* const* geoms, int count) {
  char message[128];
  if (count > kTaggedMaxFonts) {
    std::snprintf(message, sizeof message, "Too many fonts. Can only handle %d", kTaggedMaxFonts);
    m_pErrorBuffer = message;
    Log("%s: %s", GetName(), message);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!geoms[i] || !geoms[i]->IsKindOf<ZFONT>()) {
      std::snprintf(message, sizeof message, "Font no. %d is not a ZFONT", i + 1);
      m_pErrorBuffer = message;
      Log("%s: %s", GetName(), message);
      return false;
    }
  }
  // Slots behind the list are set to null, since LayoutFrom tells used from unused ones that way.
  for (int i = 0; i < kTaggedMaxFonts; ++i) m_Fonts[i] = i < count ? static_cast<ZFONT*>(geoms[i]) : nullptr;
  m_nFonts = count;
  if (count > 0) SetFont(m_Fonts[0]);
  return true;
}

bool ZSIMPLEHTML::LayoutFrom(const char* text) {
  // Each view needs a real font, so empty slots borrow the first one. They cannot be chosen by a
  // tag, because the layouter is given m_nFonts as its limit. m_Fonts[0] must be set, which Layout
  // sees to.
  const ZTextFontOf views[kTaggedMaxFonts] = {
      ZTextFontOf(*m_Fonts[0]), ZTextFontOf(*(m_Fonts[1] ? m_Fonts[1] : m_Fonts[0])),
      ZTextFontOf(*(m_Fonts[2] ? m_Fonts[2] : m_Fonts[0])), ZTextFontOf(*(m_Fonts[3] ? m_Fonts[3] : m_Fonts[0])),
      ZTextFontOf(*(m_Fonts[4] ? m_Fonts[4] : m_Fonts[0])), ZTextFontOf(*(m_Fonts[5] ? m_Fonts[5] : m_Fonts[0]))};
  const ZTextFontSource* fonts[kTaggedMaxFonts];
  for (int i = 0; i < kTaggedMaxFonts; ++i) fonts[i] = &views[i];
  ZHtmlPictures pictures(*this);
  ZTaggedTextLayout laid;
  if (!LayoutTaggedText(fonts, m_nFonts, text, &pictures, laid)) {
    m_pErrorBuffer = laid.error;
    Log("%s: %s", GetName(), laid.error.c_str());
    return false;
  }
  const int n = int(laid.glyphs.size());
  // A text with nothing visible is no markup error, so this is true and the error message is not
  // shown; Layout notices the missing sprites by itself.
  if (n == 0) return true;
  std::vector<primsprite::ZSprite2DRecord> sprites(static_cast<std::size_t>(n));
  std::vector<std::uint32_t> textures(static_cast<std::size_t>(n));
  std::int64_t iconTexture = -1;
  TaggedGlyphsToSprites(laid, sprites.data(), textures.data(), iconTexture);
  m_nPrimFlags = m_Fonts[0]->DrawModePrimFlags();
  BuildSpriteBlocks(sprites.data(), textures.data(), n, iconTexture);
  return true;
}

// Tries the text first and, if its markup is wrong, the error message. The message only replaces
// what is drawn: GetText still gives the tagged text. Should the message fail to lay out as well,
// the error buffer holds that second error.
bool ZSIMPLEHTML::Layout() {
  FreeSprites();
  m_nIconPrim = -1;
  if (m_nFonts == 0 || !m_Fonts[0]) {
    if (!m_pFont) return false;
    // A single font set through the text object's own font property.
    m_Fonts[0] = m_pFont;
    m_nFonts = 1;
  }
  m_pErrorBuffer.clear();
  const char* text = GetText();
  if (!text) return false;
  if (!LayoutFrom(text)) {
    // Copied because a failing LayoutFrom writes a new message into m_pErrorBuffer while it would
    // still be reading the old one.
    const std::string message = m_pErrorBuffer;
    // When the text already is the message, ignoring ASCII case, trying it again would just repeat
    // the failure. Setting bit 0x20 makes "T" (0x54) equal to "t" (0x74); the letter test is
    // needed because "@" and "`" differ in that bit alone too.
    bool same = message.size() == std::string(text).size();
    for (std::size_t i = 0; same && i < message.size(); ++i) {
      const char a = message[i], b = text[i];
      same = a == b || ((a | 0x20) == (b | 0x20) && (a | 0x20) >= 'a' && (a | 0x20) <= 'z');
    }
    if (same || !LayoutFrom(message.c_str())) return false;
    m_pErrorBuffer = message;
  }
  if (m_nSprites == 0) return false;
  Realign();
  MarkDirty();
  return true;
}

}  // namespace vq
