/*
 * Puts one tracking number on top of a prim-backed font: glyphs and font data stay with ZTTFONT,
 * and GetKerning subtracts m_nTracking from the amount the base returns. The number arrives by two
 * routes, the property accessor TrackingField and the scene value taken in SetSceneProperty, and
 * both store into the same member. The property descriptor and the scene value table each link to
 * the one of ZTTFONT.
 */
#include "engine/zwindows/font/ZKerningFont.h"

#include <iterator>

#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZKerningFont(::vq::ZKerningFont::kClassConstant,
                             ZGeomClassInfo("ZKerningFont", sizeof(::vq::ZKerningFont), "ZTTFONT",
                                            ::vq::ZKerningFont::kClassConstant)
                                 .WithSceneValues(::vq::ZKerningFont::s_SceneValues),
                             &CreateGeomOfClass<::vq::ZKerningFont>);
}  // namespace geomclass

ZGeomClassEntry& ZKerningFont::StaticClassEntry() { return geomclass::ZKerningFont; }

namespace {

void TrackingField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  std::int32_t* member = p.Member<std::int32_t>(object);
  // The local starts with the current value, so a read whose field BeginField turns down puts the
  // old value back.
  std::int32_t v = *member;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) *member = v;
}

// Counted from the ZSerializableBase part, because TrackingField receives the object as that base
// and not as a ZKerningFont.
std::uint32_t TrackingOffset() {
  alignas(ZKerningFont) static unsigned char probe[sizeof(ZKerningFont)];
  auto* object = reinterpret_cast<ZKerningFont*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&object->m_nTracking) - reinterpret_cast<const char*>(base));
}

}  // namespace

const RTP::cDescriptor* ZKerningFont::GetPropertyDescriptor() const {
  static const RTP::cProperty kProperties[] = {
      {"m_nTracking", 1u << 0, TrackingOffset(), &TrackingField, &TrackingField},
  };
  static const RTP::cDescriptor kDescriptor{ZTTFONT::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kKerningFontValueRows[] = {{"m_nTracking", ZSceneValueType::kInt}};
const ZSceneValues ZKerningFont::s_SceneValues{kKerningFontValueRows, std::size(kKerningFontValueRows),
                                               &ZTTFONT::s_SceneValues};

bool ZKerningFont::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_nTracking")) return ZTTFONT::SetSceneProperty(stream, value);
  return sceneprop::AsInt(value, m_nTracking);
}

// With tracking 3, a listed amount of -2 becomes -5, and an unlisted pair, 0 in the base, becomes
// -3.
std::int32_t ZKerningFont::GetKerning(std::uint32_t first, std::uint32_t second) const {
  return ZTTFONT::GetKerning(first, second) - m_nTracking;
}

}  // namespace vq
