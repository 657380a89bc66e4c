/*
 * Draws a frame whose nine pieces are cut from a single texture by six texel counts. The counts
 * come in through the property table, SetSceneProperty or CopyFrom, which store them unchecked;
 * Build checks their range, turns them into texture coordinates and hands nine cells to the base
 * class's LayOut. The same border counts serve as screen sizes, so the outer size is worked out
 * from them and not from m_nCorner.
 */
#include "engine/zwindows/windows/ZCUSTOMFRAME.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zwindows/windows/ZWindowProperties.h"

namespace vq {

namespace geomclass {
// The entry object has the same name as the class, so inside this namespace the class has to be
// written as ::vq::ZCUSTOMFRAME.
ZGeomClassEntry ZCUSTOMFRAME(::vq::ZCUSTOMFRAME::kClassConstant,
                             ZGeomClassInfo("ZCUSTOMFRAME", sizeof(::vq::ZCUSTOMFRAME), "ZFRAME",
                                            ::vq::ZCUSTOMFRAME::kClassConstant)
                                 .WithSceneValues(::vq::ZCUSTOMFRAME::s_SceneValues),
                             &CreateGeomOfClass<::vq::ZCUSTOMFRAME>);
}  // namespace geomclass

ZGeomClassEntry& ZCUSTOMFRAME::StaticClassEntry() { return geomclass::ZCUSTOMFRAME; }

namespace {


// A texel range [first, last] as texture coordinates: u left to right, v top to bottom.
void Range(float first, float last, float size, float& a, float& b) {
  a = first / size;
  b = last / size;
}

}  // namespace

// The sizes are reset after a failed call too, so a half-written result is not used. Neither comes
// back as 0, because Build divides by both.
void ZCUSTOMFRAME::GetTextureSize(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) {
  width = height = 0;
  if (!g_pRenderModule || !g_pRenderModule->GetTextureSize(texture, width, height)) width = height = 0;
  if (width == 0) width = 1;
  if (height == 0) height = 1;
}

const RTP::cDescriptor* ZCUSTOMFRAME::GetPropertyDescriptor() const {
  using winprops::kScene;
  constexpr auto kLeft = &winprops::IntField<ZCUSTOMFRAME, std::int32_t, &ZCUSTOMFRAME::m_nLeft>;
  constexpr auto kMiddleWidth = &winprops::IntField<ZCUSTOMFRAME, std::int32_t, &ZCUSTOMFRAME::m_nMiddleWidth>;
  constexpr auto kRight = &winprops::IntField<ZCUSTOMFRAME, std::int32_t, &ZCUSTOMFRAME::m_nRight>;
  constexpr auto kTop = &winprops::IntField<ZCUSTOMFRAME, std::int32_t, &ZCUSTOMFRAME::m_nTop>;
  constexpr auto kMiddleHeight = &winprops::IntField<ZCUSTOMFRAME, std::int32_t, &ZCUSTOMFRAME::m_nMiddleHeight>;
  constexpr auto kBottom = &winprops::IntField<ZCUSTOMFRAME, std::int32_t, &ZCUSTOMFRAME::m_nBottom>;
  // Table and descriptor are function-local statics: they are built on the first call and shared
  // by the frames of this class, so they must hold nothing that belongs to one object.
  static const RTP::cProperty kProperties[] = {
      {"m_nLeft", kScene, 0, kLeft, kLeft},
      {"m_nMiddleWidth", kScene, 0, kMiddleWidth, kMiddleWidth},
      {"m_nRight", kScene, 0, kRight, kRight},
      {"m_nTop", kScene, 0, kTop, kTop},
      {"m_nMiddleHeight", kScene, 0, kMiddleHeight, kMiddleHeight},
      {"m_nBottom", kScene, 0, kBottom, kBottom},
  };
  static const RTP::cDescriptor kDescriptor{ZFRAME::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kZCUSTOMFRAMEValueRows[] = {
    {"m_nLeft", ZSceneValueType::kInt}, {"m_nMiddleWidth", ZSceneValueType::kInt},
    {"m_nRight", ZSceneValueType::kInt}, {"m_nTop", ZSceneValueType::kInt},
    {"m_nMiddleHeight", ZSceneValueType::kInt}, {"m_nBottom", ZSceneValueType::kInt},
};
const ZSceneValues ZCUSTOMFRAME::s_SceneValues{kZCUSTOMFRAMEValueRows, std::size(kZCUSTOMFRAMEValueRows),
                                               &ZFRAME::s_SceneValues};

// Looks the key up in a table of names and member pointers, so one loop serves the six borders. A
// name not found there goes on to ZFRAME, which knows the inner size. A value that is not an
// integer is refused before any name is compared.
bool ZCUSTOMFRAME::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (!sceneprop::AsInt(value, v)) return false;
  struct Border {
    const char* name;
    std::int32_t ZCUSTOMFRAME::*member;
  } static constexpr kBorders[] = {{"m_nLeft", &ZCUSTOMFRAME::m_nLeft},
                                   {"m_nMiddleWidth", &ZCUSTOMFRAME::m_nMiddleWidth},
                                   {"m_nRight", &ZCUSTOMFRAME::m_nRight},
                                   {"m_nTop", &ZCUSTOMFRAME::m_nTop},
                                   {"m_nMiddleHeight", &ZCUSTOMFRAME::m_nMiddleHeight},
                                   {"m_nBottom", &ZCUSTOMFRAME::m_nBottom}};
  for (const Border& b : kBorders) {
    if (!sceneprop::Is(stream, value.key, b.name)) continue;
    this->*b.member = v;
    return true;
  }
  return ZFRAME::SetSceneProperty(stream, value);
}

// The base copy runs first and on its own terms, so a source that is a plain ZFRAME still gives
// its pieces and size while the borders here stay as they were. The kind check is also what makes
// the cast below valid.
void ZCUSTOMFRAME::CopyFrom(ZGEOM* other) {
  ZFRAME::CopyFrom(other);
  if (!other || other == this || !other->IsKindOf<ZCUSTOMFRAME>()) return;
  const auto* src = static_cast<const ZCUSTOMFRAME*>(other);
  m_nLeft = src->m_nLeft;
  m_nMiddleWidth = src->m_nMiddleWidth;
  m_nRight = src->m_nRight;
  m_nTop = src->m_nTop;
  m_nMiddleHeight = src->m_nMiddleHeight;
  m_nBottom = src->m_nBottom;
}

// With borders of 12 and 20 texels an outer width of 200 gives an inner width of 168. SetSize
// raises a negative result to 0, and then GetOuterSize reports more than was asked for: an outer
// width of 20 becomes 32.
void ZCUSTOMFRAME::SetOuterSize(std::int32_t width, std::int32_t height) {
  SetSize(width - m_nLeft - m_nRight, height - m_nTop - m_nBottom);
}

void ZCUSTOMFRAME::GetOuterSize(std::int32_t& width, std::int32_t& height) const {
  width = m_nLeft + m_nRight + m_nWidth;
  height = m_nTop + m_nBottom + m_nHeight;
}

// The old sprites go first, so each early return leaves the frame empty rather than showing an
// outdated layout.
bool ZCUSTOMFRAME::Build() {
  FreeSprites();
  const std::int32_t borders[6] = {m_nLeft, m_nMiddleWidth, m_nRight, m_nTop, m_nMiddleHeight, m_nBottom};
  for (std::int32_t b : borders) {
    if (b < 0 || b > 0xFFFF) {
      Log("Frame %s: a border of %d texels; the frame stays empty", GetName(), b);
      return false;
    }
  }
  // No first word is asked for, since the borders take the place of the corner size. Pieces after
  // the first are not looked at.
  const std::uint32_t texture = PieceTexture(0, nullptr);
  if (!texture) {
    Log("Frame %s: its first piece gives no texture; the frame stays empty", GetName());
    return false;
  }
  std::uint32_t textureWidth = 0, textureHeight = 0;
  GetTextureSize(texture, textureWidth, textureHeight);
  const float tw = float(textureWidth), th = float(textureHeight);
  const float l = float(m_nLeft), mw = float(m_nMiddleWidth), r = float(m_nRight);
  const float t = float(m_nTop), mh = float(m_nMiddleHeight), b = float(m_nBottom);
  // The middle ranges, one texel in from each side (a range too narrow for that keeps its middle).
  const float midLeft = mw >= 2.0f ? l + 1.0f : l + mw * 0.5f;
  const float midRight = mw >= 2.0f ? l + mw - 1.0f : l + mw * 0.5f;
  const float midTop = mh >= 2.0f ? t + 1.0f : t + mh * 0.5f;
  const float midBottom = mh >= 2.0f ? t + mh - 1.0f : t + mh * 0.5f;
  Cell cells[kPieces];
  for (int i = 0; i < kPieces; ++i) {
    Cell& c = cells[i];
    PieceDirection(i, c.dx, c.dy);
    c.texture = texture;
    if (c.dx < 0) Range(0.0f, l, tw, c.uLeft, c.uRight);
    else if (c.dx > 0) Range(l + mw, l + mw + r, tw, c.uLeft, c.uRight);
    else Range(midLeft, midRight, tw, c.uLeft, c.uRight);
    // Sprite y runs up: +1 is the top row of the texture.
    float top = 0.0f, bottom = 0.0f;
    if (c.dy > 0) top = 0.0f, bottom = t;
    else if (c.dy < 0) top = t + mh, bottom = t + mh + b;
    else top = midTop, bottom = midBottom;
    // With th = 64, t = 16, mh = 32 and b = 16 the top row gets v from 1 to 0.75 and the bottom
    // row from 0.25 to 0.
    c.vTop = 1.0f - top / th;
    c.vBottom = 1.0f - bottom / th;
  }
  // The cells share one texture, so LayOut makes a single block of them. The inner width goes in
  // as it is, without the WidthScale factor that ZFRAME::Build applies.
  return LayOut(cells, l, r, t, b, m_nWidth, m_nHeight, DrawModePrimFlags() | kPrimFlags);
}

}  // namespace vq
