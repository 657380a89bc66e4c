/*
 * Feeds a window object with ready-made sprites and adjusts their colours and texture coordinates
 * in place. SetPicturePrim reads a prim's data and passes it to SetPicture, which checks the
 * prims, remembers the original colours and has UsePicture point the inherited arrays at
 * m_Picture. Those pointers go stale whenever m_Picture is replaced or cleared, so each such
 * change is followed by UsePicture. The sprites are edited directly, which makes m_OwnColours the
 * only record of the colours as read.
 */
#include "engine/zwindows/windows/ZWINPIC.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "engine/zwindows/windows/ZWindowProperties.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWINPIC(::vq::ZWINPIC::kClassConstant,
                        ZGeomClassInfo("ZWINPIC", sizeof(::vq::ZWINPIC), "ZWINOBJ", ::vq::ZWINPIC::kClassConstant)
                            .WithSceneValues(::vq::ZWINPIC::s_SceneValues),
                        &CreateGeomOfClass<::vq::ZWINPIC>);
}  // namespace geomclass

ZGeomClassEntry& ZWINPIC::StaticClassEntry() { return geomclass::ZWINPIC; }

namespace {

ZSerializerKey s_UVModified("m_v4UVModified");

// The picture's prim as a handle: reading it takes the prim's sprites.
void PicturePrimField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZWINPIC* picture = winprops::As<ZWINPIC>(object);
  std::int32_t prim = std::int32_t(picture->m_nPicturePrim);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(prim);
  stream->EndField(kFieldInt);
  // Only a reading stream rebuilds the picture, and at once, unlike SetSceneProperty, which just
  // notes the handle. A handle of 0 leaves the present picture alone.
  if (!stream->IsWriting() && prim != 0) picture->SetPicturePrim(std::uint32_t(prim));
}

}  // namespace

// This body runs before the members and the base class are destroyed, so the base destructor sees
// empty arrays and not pointers into a destroyed m_Picture.
ZWINPIC::~ZWINPIC() {
  // The arrays are this picture's: the window object must not find them once they are gone.
  m_pSprites = nullptr;
  m_nSprites = 0;
  m_pPrims = nullptr;
  m_pBlocks = nullptr;
  m_nBlocks = 0;
}

const RTP::cDescriptor* ZWINPIC::GetPropertyDescriptor() const {
  using winprops::kSave;
  using winprops::kScene;
  constexpr auto kWord0 = &winprops::IntField<ZWINPIC, std::uint32_t, &ZWINPIC::m_nPicWord0>;
  constexpr auto kWord1 = &winprops::IntField<ZWINPIC, std::uint32_t, &ZWINPIC::m_nPicWord1>;
  constexpr auto kFlags = &winprops::IntField<ZWINPIC, std::uint32_t, &ZWINPIC::m_nPicFlags>;
  constexpr auto kUV = &winprops::FloatsField<ZWINPIC, 4, &ZWINPIC::m_vUV>;
  static const RTP::cProperty kProperties[] = {
      {"m_nPicWord0", kScene, 0, kWord0, kWord0},
      {"m_nPicWord1", kScene, 0, kWord1, kWord1},
      {"m_nPicFlags", kSave, 0, kFlags, kFlags},
      {"m_vUV", kSave, 0, kUV, kUV},
      {"PictureSprites", kScene, 0, &PicturePrimField, &PicturePrimField},
  };
  static const RTP::cDescriptor kDescriptor{ZWINOBJ::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kZWINPICValueRows[] = {
    {"PictureSprites", ZSceneValueType::kInt},
    {"m_nPicWord0", ZSceneValueType::kInt},
    {"m_nPicWord1", ZSceneValueType::kInt},
};
const ZSceneValues ZWINPIC::s_SceneValues{kZWINPICValueRows, std::size(kZWINPICValueRows)};

bool ZWINPIC::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  // The value is converted before its key is looked at, so one that is no integer is refused
  // whatever its key.
  if (!sceneprop::AsInt(value, v)) return false;
  // Just records the handle; the sprites are taken in OnInitStage0.
  if (sceneprop::Is(stream, value.key, "PictureSprites")) m_nPicturePrim = std::uint32_t(v);
  else if (sceneprop::Is(stream, value.key, "m_nPicWord0")) m_nPicWord0 = std::uint32_t(v);
  else if (sceneprop::Is(stream, value.key, "m_nPicWord1")) m_nPicWord1 = std::uint32_t(v);
  else return false;
  return true;
}

void ZWINPIC::DescribeSelf(std::string& out) const {
  out += "sprites=" + std::to_string(m_nSprites) + " blocks=" + std::to_string(m_nBlocks) + " prims=";
  // Relies on m_pPrims holding m_nBlocks entries, as UsePicture sets them together. Two blocks
  // drawn through prims 7 and 9 end the text with "prims=7,9".
  for (int b = 0; b < m_nBlocks; ++b) out += (b ? "," : "") + std::to_string(m_pPrims[b]);
}

void ZWINPIC::OnInitStage0() {
  // A picture that already has blocks, for example from a stream or a copy, is not read again. It
  // comes before the base stage so that the sprites are in place when that runs.
  if (m_nPicturePrim && !m_Picture.BlockCount()) SetPicturePrim(m_nPicturePrim);
  ZWINOBJ::OnInitStage0();
}

// --- Taking the sprites

bool ZWINPIC::SetPicturePrim(std::uint32_t prim) {
  // The data is read into a local picture, and only a successful read is handed to SetPicture.
  ZPrimControlBase* prims = winsprites::FindPrimControl();
  std::uint32_t size = 0;
  const std::uint8_t* data = prims ? prims->GetPrimData(prim, size) : nullptr;
  ZPictureData picture;
  std::string error;
  if (!data) {
    error = "no prim data";
  } else if (picture.Read(data, size, error)) {
    m_nPicturePrim = prim;
    return SetPicture(std::move(picture));
  }
  Log("Window picture %s: prim %u refused: %s", GetName(), prim, error.c_str());
  m_nPicturePrim = 0;
  m_Picture.Clear();
  m_OwnColours.clear();
  // Must follow the Clear, so that the window object's pointers become null and its counts 0.
  UsePicture();
  return false;
}

bool ZWINPIC::SetPicture(ZPictureData picture) {
  for (std::size_t b = 0; b < picture.BlockCount(); ++b) {
    // All blocks are checked before the new picture is taken, so a picture is never accepted in
    // part. A refusal also discards the picture held before.
    if (!winsprites::IsSpritePrim(picture.Prims()[b])) {
      Log("Window picture %s: block %zu is drawn through prim %u, which is no sprite prim; the picture is empty",
          GetName(), b, picture.Prims()[b]);
      m_Picture.Clear();
      m_OwnColours.clear();
      UsePicture();
      return false;
    }
  }
  m_Picture = std::move(picture);
  m_OwnColours.clear();
  // Has to happen before any recolouring, because the sprites in m_Picture are the ones being
  // drawn and their colours get overwritten.
  for (std::size_t i = 0; i < m_Picture.SpriteCount(); ++i) m_OwnColours.push_back(m_Picture.Sprites()[i].colour);
  UsePicture();
  if (m_bOwnColours) ApplyOwnColours();
  return true;
}

void ZWINPIC::UsePicture() {
  // Arrays of the window object's own go back first; static ones are this picture's.
  FreeSprites();
  m_nWinFlags |= kWinObjStaticSprites;
  m_pSprites = m_Picture.Sprites();
  m_nSprites = m_Picture.SpriteCount();
  m_pPrims = m_Picture.Prims();
  m_pBlocks = m_Picture.Blocks();
  m_nBlocks = m_Picture.BlockCount();
  // Newly taken sprites are unflipped, so the bit must say so. Overridden coordinates, on the
  // other hand, outlive a change of picture and are written into the new sprites.
  m_nPicFlags &= ~kPicFlipped;
  if (m_nPicFlags & kPicUVOverridden) ApplyUV();
  MarkDirty();
  Realign();
}

// --- Colours

void ZWINPIC::KeepOwnColours(bool on) {
  m_bOwnColours = on;
  if (on) {
    ApplyOwnColours();
    return;
  }
  // Every sprite gets the same colour here, but m_OwnColours is untouched, so turning the option
  // on again brings the originals back.
  for (int i = 0; i < m_nSprites; ++i) m_pSprites[i].colour = m_nColor;
}

void ZWINPIC::SetRGB(std::uint32_t argb) {
  // The base call comes first in the three colour setters: it may recolour the sprites and change
  // m_nAlpha, which ApplyOwnColours then reads.
  ZWINOBJ::SetRGB(argb);
  if (m_bOwnColours) ApplyOwnColours();
}

void ZWINPIC::SetColor(std::uint32_t argb, bool withAlpha) {
  ZWINOBJ::SetColor(argb, withAlpha);
  if (m_bOwnColours) ApplyOwnColours();
}

void ZWINPIC::SetAlpha(std::uint8_t alpha) {
  ZWINOBJ::SetAlpha(alpha);
  if (m_bOwnColours) ApplyOwnColours();
}

void ZWINPIC::ApplyOwnColours() {
  const std::size_t n = std::min<std::size_t>(m_nSprites, m_OwnColours.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t own = m_OwnColours[i];
    // Multiplies two 0 to 255 alphas, with 127 added to round to nearest: 128 and 128 give (16384
    // + 127) / 255 = 64, and 255 with 255 stays 255. Starting from the stored colour and not the
    // sprite's current one keeps repeated fades from adding up.
    const std::uint32_t alpha = ((own >> 24) * m_nAlpha + 127) / 255;
    m_pSprites[i].colour = (alpha << 24) | (own & 0x00FFFFFFu);
  }
}

// --- Texture coordinates

void ZWINPIC::SetUV(float uLeft, float uRight, float vTop, float vBottom) {
  // The bit makes UsePicture apply these values again to a later picture and ResetAfterLoad
  // exchange them with the stream.
  m_nPicFlags |= kPicUVOverridden;
  m_vUV[0] = uLeft;
  m_vUV[1] = uRight;
  m_vUV[2] = vTop;
  m_vUV[3] = vBottom;
  ApplyUV();
}

void ZWINPIC::ApplyUV() {
  for (int i = 0; i < m_nSprites; ++i) {
    m_pSprites[i].uLeft = m_vUV[0];
    m_pSprites[i].uRight = m_vUV[1];
    m_pSprites[i].vTop = m_vUV[2];
    m_pSprites[i].vBottom = m_vUV[3];
  }
}

// Swaps coordinates in the sprites only; m_vUV keeps its values, so a later ApplyUV writes them
// unflipped. Two flips in the same direction restore both the sprites and the bit.
void ZWINPIC::Flip(bool vertical) {
  m_nPicFlags ^= kPicFlipped;
  for (int i = 0; i < m_nSprites; ++i) {
    primsprite::ZSprite2DRecord& s = m_pSprites[i];
    if (vertical)
      std::swap(s.vTop, s.vBottom);
    else
      std::swap(s.uLeft, s.uRight);
  }
}

// --- Loading and copying

bool ZWINPIC::PostLoad(ISerializerStream* stream) {
  // The base result is only passed on; the steps below run even when it is false.
  const bool ok = ZWINOBJ::PostLoad(stream);
  Realign();
  ApplyDrawMode();
  MarkDirty();
  return ok;
}

void ZWINPIC::ResetAfterLoad(ISerializerStream* stream, bool loading) {
  if (m_nPicFlags & kPicFlipped) Flip(false);
  // Without a stream the overriding coordinates are neither exchanged nor written back to the
  // sprites.
  if ((m_nPicFlags & kPicUVOverridden) && stream) {
    stream->SerializeFloatArray(s_UVModified.Id(stream), m_vUV, 4);
    ApplyUV();
  }
  if (!loading) {
    // The plain colour goes in first, and the picture's own colours then replace it where they are
    // kept.
    for (int i = 0; i < m_nSprites; ++i) m_pSprites[i].colour = m_nColor;
    if (m_bOwnColours) ApplyOwnColours();
    SetPrimFlags(m_nPrimFlags, 1);
    MarkDirty();
  }
}

void ZWINPIC::CopyFrom(ZGEOM* other) {
  if (!other || other == this || !other->IsKindOf<ZWINPIC>()) {
    // Null, the picture itself and other kinds of geom are left to the base class.
    ZWINOBJ::CopyFrom(other);
    return;
  }
  const auto* src = static_cast<const ZWINPIC*>(other);
  // The source's sprites are its own: this picture takes a copy of them instead of sharing.
  ZSTDOBJ::CopyFrom(other);
  // ZWINOBJ::CopyFrom is bypassed above, so its settings are copied here by hand; a field added to
  // ZWINOBJ that a copy should carry has to be added to this list too.
  m_nColor = src->m_nColor;
  m_vScale = src->m_vScale;
  m_nStateMask = src->m_nStateMask;
  m_nPrimFlags = src->m_nPrimFlags;
  m_nAlpha = src->m_nAlpha;
  m_nAlignment = src->m_nAlignment;
  m_vAlignOffset = src->m_vAlignOffset;
  m_nPicWord0 = src->m_nPicWord0;
  m_nPicWord1 = src->m_nPicWord1;
  m_nPicturePrim = src->m_nPicturePrim;
  for (int i = 0; i < 4; ++i) m_vUV[i] = src->m_vUV[i];
  // The copied sprites carry the source's coordinates as they stand, flipped or not.
  m_nPicFlags = src->m_nPicFlags & ~kPicUVOverridden;
  // Held aside because UsePicture clears the flipped bit. The override bit is masked out above for
  // a related reason: with it set, UsePicture would run ApplyUV over the cloned sprites. A source
  // with u 0 to 1, flipped to 1 to 0, would then be copied as 0 to 1 while still marked flipped.
  const std::uint32_t flipped = src->m_nPicFlags & kPicFlipped;
  m_Picture = src->m_Picture.Clone();
  // Taken from the source's record and not from the cloned sprites, whose colours may already have
  // been changed.
  m_OwnColours = src->m_OwnColours;
  m_bOwnColours = src->m_bOwnColours;
  UsePicture();
  if (m_bOwnColours) ApplyOwnColours();
  // Both bits return only now that UsePicture has run, so the flags again describe the coordinates
  // the sprites carry.
  m_nPicFlags |= flipped | (src->m_nPicFlags & kPicUVOverridden);
  m_vLastPos = ZVec3{0.0f, 0.0f, 0.0f};
  MarkDirty();
}

}  // namespace vq
