/*
 * Connects a font object to the glyph and kerning tables held in a font prim. The property
 * accessor FontPrimField and the scene value both end in SetFontPrim, which fetches the prim's
 * block and binds it to m_Font; the glyph, height and kerning queries then answer from m_Font.
 * Writing m_nFontPrim directly would leave the tables of the previous prim in place, so a change
 * has to go through SetFontPrim.
 */
#include "engine/zwindows/font/ZTTFONT.h"

#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZTTFONT(::vq::ZTTFONT::kClassConstant,
                        ZGeomClassInfo("ZTTFONT", sizeof(::vq::ZTTFONT), "ZFONT", ::vq::ZTTFONT::kClassConstant)
                            .WithSceneValues(::vq::ZTTFONT::s_SceneValues),
                        &CreateGeomOfClass<::vq::ZTTFONT>);
}  // namespace geomclass

ZGeomClassEntry& ZTTFONT::StaticClassEntry() { return geomclass::ZTTFONT; }

namespace {

constexpr std::uint32_t kScene = 1u << 0;
constexpr std::uint32_t kSave = 1u << 1;

// Reading hands out the prim; writing sets it and reads its font data.
void FontPrimField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZTTFONT* font = static_cast<ZTTFONT*>(static_cast<ZSerializable*>(object));
  // The stream carries the unsigned handle as a signed int; the casts keep its 32 bits, so
  // 0xFFFFFFFF travels as -1 and comes back unchanged.
  std::int32_t prim = std::int32_t(font->m_nFontPrim);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(prim);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) font->SetFontPrim(std::uint32_t(prim));
}

}  // namespace

const RTP::cDescriptor* ZTTFONT::GetPropertyDescriptor() const {
  static const RTP::cProperty kProperties[] = {
      {"FontPrim", kScene | kSave, 0, &FontPrimField, &FontPrimField},
  };
  static const RTP::cDescriptor kDescriptor{ZFONT::GetPropertyDescriptor(), kProperties, int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kFontValueRows[] = {{"FontPrim", ZSceneValueType::kInt}};
const ZSceneValues ZTTFONT::s_SceneValues{kFontValueRows, std::size(kFontValueRows)};

bool ZTTFONT::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t prim = 0;
  // A foreign key and a value that is not an int both answer false before the current prim is
  // touched.
  if (!sceneprop::Is(stream, value.key, "FontPrim") || !sceneprop::AsInt(value, prim)) return false;
  SetFontPrim(std::uint32_t(prim));
  return true;
}

void ZTTFONT::OnInitStage0() {
  ZFONT::OnInitStage0();
  SetHidden(true);
}

std::int32_t ZTTFONT::GetKerning(std::uint32_t first, std::uint32_t second) const {
  // Starts at 0, the answer for a pair the tables do not list.
  std::int32_t amount = 0;
  m_Font.FindKerning(first, second, amount);
  return amount;
}

bool ZTTFONT::SetFontPrim(std::uint32_t prim) {
  // The handle is stored and the old tables are dropped before anything can fail, so after a
  // failure GetFontPrim still names the prim although the font is empty.
  m_nFontPrim = prim;
  m_Font.Clear();
  if (prim == 0) return false;
  ZPrimControlBase* prims = g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr;
  std::uint32_t size = 0;
  const std::uint8_t* block = prims ? prims->GetPrimData(prim, size) : nullptr;
  if (!block) {
    Log("Font \"%s\": prim %u has no font data; the font has no glyphs", GetName(), prim);
    return false;
  }
  std::string error;
  if (!m_Font.Bind(block, size, error)) {
    Log("Font \"%s\": prim %u: %s; the font has no glyphs", GetName(), prim, error.c_str());
    return false;
  }
  return true;
}

}  // namespace vq
