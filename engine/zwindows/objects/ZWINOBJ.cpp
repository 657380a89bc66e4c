/*
 * Keeps, places, draws and picks 2D window objects built from sprite records, which are grouped
 * into blocks with one sprite prim handle per block. Changes to scale or alignment renew the
 * bounds, which also yield the alignment shift, and mark the object dirty; the next draw then
 * rebuilds a cached transform from pixels to view units and submits the blocks with it. Sprites
 * may be shared static data or the object's own, and the ownership flags decide what is freed.
 * Picking uses the same bounds as the scene record, so these have to be current before a hit test.
 */
#include "engine/zwindows/objects/ZWINOBJ.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWinSprites.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWINOBJ(::vq::ZWINOBJ::kClassConstant,
                        ZGeomClassInfo("ZWINOBJ", sizeof(::vq::ZWINOBJ), "ZSTDOBJ", ::vq::ZWINOBJ::kClassConstant),
                        &CreateGeomOfClass<::vq::ZWINOBJ>);
}  // namespace geomclass

ZGeomClassEntry& ZWINOBJ::StaticClassEntry() { return geomclass::ZWINOBJ; }

namespace {

// Keeps floor from losing a pixel to rounding: 9.99995 would floor to 9, but with this added it
// gives 10.
constexpr float kAlignEpsilon = 1.0f / 8192.0f;
// Low nibble is the x alignment, high nibble the y alignment, with the values ComputeAlignShift
// switches on. Scene data stores the index, so reordering the table would change the alignment of
// existing scenes.
constexpr std::uint8_t kAlignmentTable[16] = {0x11, 0x12, 0x14, 0x21, 0x22, 0x24, 0x41, 0x42,
                                              0x44, 0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x00};

// --- Property handlers: one function serves reading and writing (the stream says which).

template <class T>
void IntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T* member = p.Member<T>(object);
  // The value starts as the current member, so a field that BeginField declines while reading
  // leaves the member as it was.
  std::int32_t v = std::int32_t(*member);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  if (!stream->IsWriting()) *member = T(v);
}

void Vec2Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), &p.Member<ZVec2>(object)->x, 2);
}

ZWINOBJ* AsWinObj(ZSerializableBase* object) {
  return static_cast<ZWINOBJ*>(static_cast<ZSerializable*>(object));
}

// The alignment as an index 0..15 of the table; an index outside it is refused (logged).
void AlignmentIndexField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZWINOBJ* w = AsWinObj(object);
  std::int32_t index = ZWINOBJ::IndexFromAlignment(w->m_nAlignment);
  // An alignment that is not in the table, such as 0x31, has no index and is written as 15, the
  // entry for no alignment.
  if (index < 0) index = 15;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(index);
  stream->EndField(kFieldInt);
  if (stream->IsWriting()) return;
  if (index < 0 || index > 15) {
    Log("Window object %s: alignment index %d is not one of 0..15; kept 0x%02X", w->GetName(), index,
        unsigned(w->m_nAlignment));
    return;
  }
  w->m_nAlignment = ZWINOBJ::AlignmentFromIndex(index);
}

// The state as an index n, stored as the mask 1 << n; an index outside 0..7 is refused (logged).
void StateIndexField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZWINOBJ* w = AsWinObj(object);
  // The lowest set bit decides: mask 0x06 gives index 1, and an empty mask gives 7.
  std::int32_t index = 7;
  for (int n = 0; n < 8; ++n) {
    if (w->m_nStateMask & (1u << n)) {
      index = n;
      break;
    }
  }
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(index);
  stream->EndField(kFieldInt);
  if (stream->IsWriting()) return;
  if (index < 0 || index > 7) {
    Log("Window object %s: state index %d is not one of 0..7; kept mask 0x%02X", w->GetName(), index,
        unsigned(w->m_nStateMask));
    return;
  }
  w->m_nStateMask = std::uint8_t(1u << index);
}

// The handlers resolve a member from a ZSerializableBase pointer, so the offset is measured from
// that base and not from the start of ZWINOBJ. The probe is only storage to take addresses in; no
// object is constructed there.
template <class M>
std::uint32_t OffsetOf(M ZWINOBJ::*member) {
  alignas(ZWINOBJ) static unsigned char probe[sizeof(ZWINOBJ)];
  auto* object = reinterpret_cast<ZWINOBJ*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

constexpr std::uint32_t kScene = 1u << 0;
constexpr std::uint32_t kSave = 1u << 1;

// Some members appear twice in different forms. Entries marked kScene carry an alignment index, a
// draw mode and a state index, while the kSave entries carry the raw alignment byte, prim flags
// and state mask.
const RTP::cProperty* WinObjProperties(int& count) {
  static const RTP::cProperty kProperties[] = {
      {"m_nColor", kSave, OffsetOf(&ZWINOBJ::m_nColor), &IntField<std::uint32_t>, &IntField<std::uint32_t>},
      {"m_nPrimFlags", kSave, OffsetOf(&ZWINOBJ::m_nPrimFlags), &IntField<std::uint32_t>,
       &IntField<std::uint32_t>},
      {"m_vScale", kSave, OffsetOf(&ZWINOBJ::m_vScale), &Vec2Field, &Vec2Field},
      {"m_vAlignOffset", kSave, OffsetOf(&ZWINOBJ::m_vAlignOffset), &Vec2Field, &Vec2Field},
      {"m_nAlignment", kSave, OffsetOf(&ZWINOBJ::m_nAlignment), &IntField<std::uint8_t>, &IntField<std::uint8_t>},
      {"m_nStateMask", kSave, OffsetOf(&ZWINOBJ::m_nStateMask), &IntField<std::uint8_t>, &IntField<std::uint8_t>},
      {"m_nAlpha", kScene | kSave, OffsetOf(&ZWINOBJ::m_nAlpha), &IntField<std::uint8_t>, &IntField<std::uint8_t>},
      {"m_nLayer", kScene | kSave, OffsetOf(&ZWINOBJ::m_nLayer), &IntField<std::uint8_t>, &IntField<std::uint8_t>},
      {"Alignment", kScene, 0, &AlignmentIndexField, &AlignmentIndexField},
      {"DrawMode", kScene, OffsetOf(&ZWINOBJ::m_nPrimFlags), &IntField<std::uint32_t>, &IntField<std::uint32_t>},
      {"State", kScene, 0, &StateIndexField, &StateIndexField},
  };
  count = int(std::size(kProperties));
  return kProperties;
}

ZSerializerKey s_StaticSprites("m_bStaticSprites");

std::uint32_t ChannelValue(std::uint8_t b) { return std::uint32_t(b); }

}  // namespace

// --- Life

ZWINOBJ::ZWINOBJ() { ZMat3::SetIdentity(m_mCachedMatrix); }

ZWINOBJ::~ZWINOBJ() {
  // The prims are given back first, while the handle array that names them still exists.
  // ReleaseArrays may then run again without harm, as the first run leaves null pointers and zero
  // counts for whatever it freed.
  FreeSprites();
  ReleaseArrays();
}

const RTP::cDescriptor* ZWINOBJ::GetPropertyDescriptor() const {
  int count = 0;
  const RTP::cProperty* properties = WinObjProperties(count);
  static const RTP::cDescriptor kDescriptor{ZSTDOBJ::GetPropertyDescriptor(), properties, count};
  return &kDescriptor;
}

void ZWINOBJ::Exchange(ISerializerStream* stream, bool writing) {
  ZSTDOBJ::Exchange(stream, writing);
  bool isStatic = HasStaticSprites();
  if (stream->BeginField(s_StaticSprites.Id(stream), kFieldBool)) stream->SerializeBool(isStatic);
  stream->EndField(kFieldBool);
  // Where the arrays came from is the object's own knowledge: taking the saved flag over would
  // free scene data or leak arrays of our own.
  if (!writing && isStatic != HasStaticSprites())
    Log("Window object %s: the saved static-sprite flag (%d) does not match its sprites; kept %d", GetName(),
        int(isStatic), int(HasStaticSprites()));
}

bool ZWINOBJ::PostLoad(ISerializerStream* stream) {
  const bool ok = ZSTDOBJ::PostLoad(stream);
  // The layer can come from data, so it is capped here before any draw uses it.
  if (m_nLayer > kWinMaxLayer) m_nLayer = kWinMaxLayer;
  // Scene data carries the alpha but not the colour, so the colour's top byte is rebuilt: alpha
  // 0x80 with colour 0x00FF8000 gives 0x80FF8000.
  m_nColor = (m_nColor & 0x00FFFFFFu) | (ChannelValue(m_nAlpha) << 24);
  return ok;
}

// --- Sprite arrays

bool ZWINOBJ::AllocSprites(int sprites, int blocks) {
  // All checks come before anything is freed, so a refused call leaves the current arrays
  // untouched. The upper limit is there because the counts are stored in 16 bits.
  if (HasStaticSprites() || sprites < 0 || sprites > 0xFFFF || blocks < 0 || blocks > sprites) return false;
  FreeSprites();
  ReleaseArrays();
  m_pSprites = primsprite::AllocSprites2D(sprites);
  m_nSprites = std::uint16_t(sprites);
  m_pPrims = primsprite::AllocHandles(blocks);
  m_pBlocks = primsprite::AllocPrimBlocks(blocks);
  m_nBlocks = std::uint16_t(blocks);
  MarkDirty();
  return true;
}

// Sprites and blocks are owned separately. A copy of a static object shares the sprites but has
// its own blocks and prims, and m_bOwnBlocks records that.
bool ZWINOBJ::OwnsBlocks() const { return !HasStaticSprites() || m_bOwnBlocks; }

void ZWINOBJ::ReleaseArrays() {
  if (!HasStaticSprites()) {
    primsprite::FreeSprites2D(m_pSprites, m_nSprites);
    m_pSprites = nullptr;
    m_nSprites = 0;
  }
  // Asked before m_bOwnBlocks is cleared below, since for static sprites that flag is what makes
  // the blocks ours to free. The counts go to zero with the pointers so that later loops do
  // nothing.
  if (OwnsBlocks()) {
    primsprite::FreeHandles(m_pPrims, m_nBlocks);
    primsprite::FreePrimBlocks(m_pBlocks, m_nBlocks);
    m_pPrims = nullptr;
    m_pBlocks = nullptr;
    m_nBlocks = 0;
  }
  m_bOwnBlocks = false;
}

void ZWINOBJ::FreeSprites() {
  if (OwnsBlocks()) {
    // Prims go back only while a sprite holder exists; without one just the arrays are released.
    if (m_pPrims && FindSpriteHolder()) {
      for (int i = 0; i < m_nBlocks; ++i) {
        if (m_pPrims[i]) ReleaseSpritePrim(m_pPrims[i]);
        m_pPrims[i] = 0;
      }
    }
    ReleaseArrays();
  }
  m_nWinFlags &= std::uint8_t(~kWinObjDirty);
}

void ZWINOBJ::ResetAfterLoad(ISerializerStream* stream, bool loading) {
  (void)stream;
  VQ_ASSERT_MSG(!HasStaticSprites(), "a window object with static sprites asked to reset after a load");
  if (loading) return;
  // Pointers and counts are reset together, so a draw before new sprites are set up finds no
  // blocks and returns at once.
  m_pSprites = nullptr;
  m_nSprites = 0;
  m_pPrims = nullptr;
  m_pBlocks = nullptr;
  m_nBlocks = 0;
  m_bOwnBlocks = false;
}

// --- Sprite prims

ZWINOBJSPRITEHOLDER* ZWINOBJ::FindSpriteHolder() { return winsprites::FindHolder(); }

std::uint32_t ZWINOBJ::AcquireSpritePrim(std::uint32_t texture, std::uint32_t flags, std::uint32_t kind) {
  return winsprites::Acquire(texture, flags, kind, GetName());
}

void ZWINOBJ::ReleaseSpritePrim(std::uint32_t prim) { winsprites::Release(prim); }

void ZWINOBJ::SetPrimFlags(std::uint32_t flags, int force) {
  // With force -1 the flags are taken as given; any other value switches bit 0 on as well.
  if (force != -1) flags |= 1u;
  // All prims are read before any is written: a single prim with bit 0x10 set adds 0xC000 to the
  // flags that every prim of the object then receives.
  for (int i = 0; i < m_nBlocks; ++i) {
    std::uint32_t current = 0;
    if (m_pPrims[i] && winsprites::GetFlags(m_pPrims[i], current) && (current & 0x10u)) flags |= 0xC000u;
  }
  m_nPrimFlags = flags;
  for (int i = 0; i < m_nBlocks; ++i) {
    if (m_pPrims[i] && !winsprites::SetFlags(m_pPrims[i], flags))
      Log("Window object %s: prim %u is not a sprite prim; its flags are left", GetName(), m_pPrims[i]);
  }
}

std::uint32_t ZWINOBJ::GetDrawModeFlags(std::uint32_t mode, std::uint8_t alpha) const {
  // The modes differ from mode 0 only in low bits: mode 1 adds 0x2, mode 3 adds 0x1, mode 5 adds
  // 0x200 and mode 6 adds 0x201.
  std::uint32_t flags = 0x16C010u;
  switch (mode) {
    case 0: flags = 0x16C010u; break;
    case 1: flags = 0x16C012u; break;
    case 3: flags = 0x16C011u; break;
    case 5: flags = 0x16C210u; break;
    case 6: flags = 0x16C211u; break;
    case 2:
    case 4:
      // A mode no object may have; the scene data carries it, so the object draws plainly.
      Log("Window object %s: draw mode %u does not exist; drawn as mode 0", GetName(), mode);
      break;
    default: break;
  }
  // An alpha below 255 sets the same bit that tells mode 6 from mode 5, so mode 5 with alpha 128
  // gives 0x16C211.
  if (alpha != 255) flags |= 1u;
  return flags;
}

std::uint32_t ZWINOBJ::DrawModePrimFlags() const {
  // m_nPrimFlags holds either a draw mode or finished flags, and values below 7 are read as modes.
  // Mode 1 with alpha 255 gives 0x16C012; once that is stored, later calls return it unchanged.
  return m_nPrimFlags < 7 ? GetDrawModeFlags(m_nPrimFlags, m_nAlpha) : m_nPrimFlags;
}

// DrawModePrimFlags has already settled bit 0 from the alpha, so -1 keeps SetPrimFlags from
// forcing it on.
void ZWINOBJ::ApplyDrawMode() { SetPrimFlags(DrawModePrimFlags(), -1); }

void ZWINOBJ::SetAllPrims(std::uint32_t prim) {
  for (int i = 0; i < m_nBlocks; ++i) m_pPrims[i] = prim;
  MarkDirty();
  Realign();
}

std::uint32_t ZWINOBJ::GetPrimTexture(int i) const {
  // Zero stands for no texture, which CopyFrom relies on to leave a block without a prim.
  if (i < 0 || i >= m_nBlocks || !m_pPrims) return 0;
  return winsprites::GetTexture(m_pPrims[i]);
}

// --- Colour

void ZWINOBJ::PushColour() {
  // The cached transform holds no colour, so writing the sprite records is enough and no dirty
  // mark is needed.
  for (int i = 0; i < m_nSprites; ++i) m_pSprites[i].colour = m_nColor;
}

void ZWINOBJ::SetRGB(std::uint32_t argb) {
  // The top byte of the argument is ignored: 0xFF445566 applied to 0x80112233 gives 0x80445566.
  if ((argb & 0x00FFFFFFu) == (m_nColor & 0x00FFFFFFu)) return;
  m_nColor = (m_nColor & 0xFF000000u) | (argb & 0x00FFFFFFu);
  PushColour();
}

void ZWINOBJ::SetColor(std::uint32_t argb, bool withAlpha) {
  if (!withAlpha) {
    SetRGB(argb);
    return;
  }
  if (argb == m_nColor) return;
  m_nColor = argb;
  m_nAlpha = std::uint8_t(argb >> 24);
  PushColour();
}

void ZWINOBJ::SetColorFromVector(const ZVec3& rgb) {
  // Clamped first: a value outside 0..1 has no byte (its conversion would be undefined).
  const auto byte = [](float v) -> std::uint32_t {
    // Written as a negated test so that a NaN also ends up as 0. Values in between are cut off,
    // not rounded: 0.5 gives 127.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return std::uint32_t(v * 255.0f);
  };
  SetRGB(byte(rgb.x) << 16 | byte(rgb.y) << 8 | byte(rgb.z));
}

void ZWINOBJ::SetAlpha(std::uint8_t alpha) {
  // Full alpha clears bit 0 and passes -1 so that it stays cleared; any other alpha sets it. The
  // alpha member, the colour's top byte and the sprite colours are then brought into step.
  if (alpha == 255)
    SetPrimFlags(m_nPrimFlags & ~1u, -1);
  else
    SetPrimFlags(m_nPrimFlags | 1u, 0);
  m_nAlpha = alpha;
  m_nColor = (m_nColor & 0x00FFFFFFu) | (ChannelValue(alpha) << 24);
  PushColour();
}

// --- Placement

std::uint8_t ZWINOBJ::AlignmentFromIndex(int index) {
  // An index outside the table falls back to entry 0, which is 0x11.
  return index >= 0 && index < 16 ? kAlignmentTable[index] : kAlignmentTable[0];
}

int ZWINOBJ::IndexFromAlignment(std::uint8_t alignment) {
  for (int i = 0; i < 16; ++i) {
    if (kAlignmentTable[i] == alignment) return i;
  }
  return -1;
}

void ZWINOBJ::SetScale(float x, float y) {
  // An unchanged scale returns early, which spares the bounds update here and in all window groups
  // above.
  if (x == m_vScale.x && y == m_vScale.y) return;
  m_vScale = ZVec2{x, y};
  MarkDirty();
  Realign();
}

void ZWINOBJ::SetAlignment(std::uint8_t alignment) {
  if (alignment == m_nAlignment) return;
  m_nAlignment = alignment;
  // Realign recomputes the alignment shift through UpdateBounds, so the new alignment has to be
  // stored before it.
  Realign();
  MarkDirty();
}

void ZWINOBJ::SetPosition(float x, float y, float z) { SetPosition(ZVec3{x, y, z}); }

void ZWINOBJ::SetPosition(const ZVec3& position) {
  ZVec3 old;
  // Read before the base call stores the new position; afterwards the two would compare equal.
  m_pBaseGeom->GetPosition(old);
  if (old.x != position.x || old.y != position.y || old.z != position.z) MarkDirty();
  ZSTDOBJ::SetPosition(position);
}

bool ZWINOBJ::SetMatrix(const ZMat3& matrix) {
  const bool changed = ZSTDOBJ::SetMatrix(matrix);
  if (changed) MarkDirty();
  return changed;
}

void ZWINOBJ::SetHidden(bool on) {
  winsprites::DeferralPause pause;
  ZSTDOBJ::SetHidden(on);
}

void ZWINOBJ::ComputeAlignShift(ZVec3& center, const ZVec3& halfSize) {
  // Shifts the box by whole pixels relative to the origin. With centre 0 and half size 16, nibble
  // 1 gives 16 and a box from 0 to 32, nibble 2 gives floor(-16.0001) = -17 and a box from -33 to
  // -1, and nibble 4 gives 0, leaving it centred.
  const auto shift = [](std::uint8_t nibble, float c, float h) -> float {
    switch (nibble) {
      case 1: return std::floor(h - c + kAlignEpsilon);
      case 2: return std::floor(-c - h - kAlignEpsilon);
      case 4: return std::floor(-c);
      default: return 0.0f;
    }
  };
  m_vAlignOffset.x = shift(std::uint8_t(m_nAlignment & 0x0F), center.x, halfSize.x);
  m_vAlignOffset.y = shift(std::uint8_t(m_nAlignment >> 4), center.y, halfSize.y);
  // The shift is both kept and added to the box: Draw moves the sprites by m_vAlignOffset, and the
  // hit test sees the moved centre, so picture and pick area agree.
  center.x += m_vAlignOffset.x;
  center.y += m_vAlignOffset.y;
}

void ZWINOBJ::UpdateBounds() {
  ZBaseGeom* record = m_pBaseGeom;
  ZVec3 center{0.0f, 0.0f, 0.0f};
  ZVec3 half{0.0f, 0.0f, 0.0f};
  bool any = false;
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  for (int b = 0; b < m_nBlocks && m_pBlocks; ++b) {
    const auto* sprites = static_cast<const primsprite::ZSprite2DRecord*>(m_pBlocks[b].records);
    for (std::uint32_t i = 0; sprites && i < m_pBlocks[b].count; ++i) {
      const primsprite::ZSprite2DRecord& s = sprites[i];
      // A sprite's position is its centre, so its edges lie half a width and half a height to
      // either side.
      const float x0 = s.position.x - s.width * 0.5f, x1 = s.position.x + s.width * 0.5f;
      const float y0 = s.position.y - s.height * 0.5f, y1 = s.position.y + s.height * 0.5f;
      if (!any) {
        minX = x0, maxX = x1, minY = y0, maxY = y1;
        any = true;
      } else {
        minX = std::min(minX, x0), maxX = std::max(maxX, x1);
        minY = std::min(minY, y0), maxY = std::max(maxY, y1);
      }
    }
  }
  // Without sprites the box comes from the base class, but its x and y half sizes become 0, and
  // the strict comparison in HitTest then never succeeds.
  if (m_nBlocks == 0 || !any) {
    ZSTDOBJ::UpdateBounds();
    center = record->GetCenter();
    center.x *= m_vScale.x;
    center.y *= m_vScale.y;
    half = record->GetSize();
    half.x = 0.0f;
    half.y = 0.0f;
  } else {
    // Sprite y runs opposite to the record's y, hence the minus. Sprites covering x 0..20 and y
    // 0..10 at scale (2, 1) give centre (20, -5) and half size (20, 5). The absolute values keep
    // the half size positive for a mirrored, negative scale.
    center = ZVec3{(maxX + minX) * 0.5f * m_vScale.x, -(maxY + minY) * 0.5f * m_vScale.y, 0.0f};
    half = ZVec3{(maxX - minX) * 0.5f * std::fabs(m_vScale.x), (maxY - minY) * 0.5f * std::fabs(m_vScale.y), 0.0f};
  }
  // Has to run before the centre is stored, because it adds the shift to it.
  ComputeAlignShift(center, half);
  record->SetCenter(center);
  record->SetSize(half);
  record->SetRadius(ZVec3::Length(record->GetSize()) + 1.0f);
  MarkDirty();
}

void ZWINOBJ::Realign() {
  ZBaseGeom* record = m_pBaseGeom;
  // The record is to be re-placed with its new bounds: the scene's geom control queues it.
  // The mark that says so is the control's own (kGeomQueued) and goes at its flush; set by
  // hand, with the record in no queue, it would stay for good, every later move would pass
  // the record over, and a saved state would load back to other bytes (loads drop the mark).
  GetSceneHooks().OnRecordMoved(record);
  // The object's own box comes first, since the parent groups realigned next may read it.
  UpdateBounds();
  if (ZGEOM* parent = record->GetParent() ? record->GetParent()->GetGeom() : nullptr;
      parent && parent->IsKindOf<ZWINGROUP>())
    static_cast<ZWINGROUP*>(parent)->Realign();
}

void ZWINOBJ::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  m_pBaseGeom->SetMatrixRaw(identity);
  // Turns a draw mode loaded with the scene into the prim flags the sprites are drawn with.
  ApplyDrawMode();
}

// --- Copy

void ZWINOBJ::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  // Copying from itself has to stop here, as the steps below free the arrays that would be the
  // source.
  if (!other || !other->IsKindOf<ZWINOBJ>() || other == this) return;
  const auto* src = static_cast<const ZWINOBJ*>(other);
  m_nColor = src->m_nColor;
  m_vScale = src->m_vScale;
  m_nStateMask = src->m_nStateMask;
  m_nPrimFlags = src->m_nPrimFlags;
  m_nAlpha = src->m_nAlpha;
  m_nAlignment = src->m_nAlignment;
  m_vAlignOffset = src->m_vAlignOffset;

  // The old arrays are freed under the old ownership flags. Clearing the static flag any earlier
  // would make ReleaseArrays free sprites that belong to someone else.
  FreeSprites();
  ReleaseArrays();
  m_nWinFlags &= std::uint8_t(~kWinObjStaticSprites);
  if (src->HasStaticSprites()) {
    // Static sprites are shared by pointer, so they have to outlive the copy as well; other
    // sprites are duplicated below.
    m_nWinFlags |= kWinObjStaticSprites;
    m_pSprites = src->m_pSprites;
    m_nSprites = src->m_nSprites;
  } else {
    m_pSprites = primsprite::AllocSprites2D(src->m_nSprites);
    m_nSprites = src->m_nSprites;
    std::copy(src->m_pSprites, src->m_pSprites + src->m_nSprites, m_pSprites);
  }
  // Prims and blocks are always the object's own; static ones too point into the shared sprites.
  m_nBlocks = src->m_nBlocks;
  m_pPrims = primsprite::AllocHandles(m_nBlocks);
  m_pBlocks = primsprite::AllocPrimBlocks(m_nBlocks);
  m_bOwnBlocks = true;
  for (int i = 0; i < m_nBlocks; ++i) {
    const primsprite::ZSpriteBlock from = src->m_pBlocks ? src->m_pBlocks[i] : primsprite::ZSpriteBlock{};
    const auto* first = static_cast<const primsprite::ZSprite2DRecord*>(from.records);
    // The block's place is taken as an index into the source's sprites so that it can be applied
    // to this object's array.
    std::ptrdiff_t index = first ? first - src->m_pSprites : 0;
    std::uint32_t count = from.count;
    // A block that does not lie inside the source's sprites is taken as empty.
    if (!first || index < 0 || index > src->m_nSprites || count > std::uint32_t(src->m_nSprites - index)) {
      index = 0;
      count = 0;
    }
    m_pBlocks[i].count = count;
    m_pBlocks[i].records = m_pSprites ? m_pSprites + index : nullptr;
    std::uint32_t flags = 0;
    if (src->m_pPrims) winsprites::GetFlags(src->m_pPrims[i], flags);
    const std::uint32_t texture = src->GetPrimTexture(i);
    // The copy acquires a prim of its own with the same texture and flags, so each object can
    // release its handles independently. Handle 0 marks a block without a prim, and the flag and
    // release loops skip it.
    m_pPrims[i] = texture ? AcquireSpritePrim(texture, flags, kWinSpriteKind2D) : 0;
  }
  m_vLastPos = ZVec3{0.0f, 0.0f, 0.0f};
  ZMat3::SetIdentity(m_mCachedMatrix);
  m_vCachedPos = ZVec3{0.0f, 0.0f, 0.0f};
  m_vCachedScale = ZVec3{1.0f, 1.0f, 1.0f};
  MarkDirty();
}

// --- Drawing

bool ZWINOBJ::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) {
  ZMat3 matrix;
  ZVec3 position;
  m_pBaseGeom->GetWorldTransform(matrix, position);
  // With a view, the world transform is taken into the camera's frame, which is where Draw expects
  // its pixel position. Without one, the world transform is used directly.
  if (view) {
    ZVec3 relative;
    ZVec3::Sub(relative, position, view->position);
    ZMat3::InvRotateVec(position, relative, view->rotation);
    ZMat3 local;
    ZMat3::MulInvRotateVec(local, matrix, view->rotation);
    matrix = local;
  }
  return DrawAtLayer(draw, view, matrix, position);
}

bool ZWINOBJ::DrawAtLayer(ZDrawBufferSimple* draw, const ZCameraView* view, const ZMat3& matrix,
                          const ZVec3& position) {
  return Draw(draw, view, matrix, position, m_nLayer);
}

bool ZWINOBJ::Draw(ZDrawBufferSimple* draw, const ZCameraView* view, const ZMat3& matrix, const ZVec3& position,
                   int layer) {
  if (m_nBlocks == 0) return false;
  VQ_ASSERT_MSG(layer != 0, "a window object drawn in layer 0");
  // Compared with the position of the last rebuild, so a move of a parent or of the camera is
  // noticed even when no setter of this object ran.
  if (position.x != m_vLastPos.x || position.y != m_vLastPos.y || position.z != m_vLastPos.z) MarkDirty();
  if (IsDirty()) {
    m_vLastPos = position;
    winsprites::Projection projection = winsprites::ProjectionOf(draw, view);
    const float depth = position.z + winsprites::kDepthOffset;
    float across = 1.0f, down = 1.0f;
    // Gives the pixels per view unit at this depth; dividing by them below turns pixel sizes and
    // positions into view units.
    projection.PixelsPerUnit(depth, across, down);
    // Moves the origin to the projection centre. With centreX 320, across 2 and no alignment
    // shift, x = 100.5 becomes (100.5 - 0.5 - 320) / 2 = -110 in the cached position.
    ZVec3 point{position.x - 0.5f - projection.centreX, position.y - 0.5f - projection.centreY, depth};
    point.x += m_vAlignOffset.x;
    point.y += m_vAlignOffset.y;
    m_vCachedScale = ZVec3{m_vScale.x / across, -m_vScale.y / down, 1.0f};
    m_mCachedMatrix = matrix;
    ZVec3::Scale(m_mCachedMatrix.row2, m_vCachedScale.x);
    // The cached y scale is already negative, so the minus here cancels it: scale 1 with down 2 is
    // cached as -0.5, and row 1 is scaled by 0.5 times the vertical factor.
    ZVec3::Scale(m_mCachedMatrix.row1, -projection.verticalFactor * m_vCachedScale.y);
    // Screen y grows downwards, the view's upwards.
    m_vCachedPos = ZVec3{point.x / across, -point.y / down, point.z};
    m_nWinFlags &= std::uint8_t(~kWinObjDirty);
  }
  // Works on copies because the cache stays in the view's frame. The step to world space is
  // repeated at each draw with the current view.
  ZMat3 rotation = m_mCachedMatrix;
  ZVec3 placed = m_vCachedPos;
  if (view) winsprites::ViewToWorld(*view, rotation, placed);
  return winsprites::SubmitBlocks(draw, m_pPrims, m_pBlocks, m_nBlocks, rotation, placed, layer) > 0;
}

int ZWINOBJ::SubmitBlocks(ZDrawBufferSimple* draw, const ZMat3& matrix, const ZVec3& position) {
  // Takes the caller's transform as it is, bypassing the cached one and the dirty check.
  return winsprites::SubmitBlocks(draw, m_pPrims, m_pBlocks, m_nBlocks, matrix, position, m_nLayer);
}

// --- Hit test

bool ZWINOBJ::HitTest(ZWinPickRecord& pick, const ZVec3& point, const ZMat3& matrix) {
  (void)matrix;
  if (m_nStateMask == kWinStateIndependent) return false;
  const ZBaseGeom* record = m_pBaseGeom;
  ZVec3 local;
  // The point is in the parent's frame, so the record's local position and rotation are the right
  // ones to undo: (130, 70) against position (100, 50) gives (30, 20) before rotation.
  ZVec3::Sub(local, point, record->m_vPosition);
  ZMat3::InvRotateVec(local, local, record->m_mRotation);
  const ZVec3& c = record->GetCenter();
  const ZVec3& h = record->GetSize();
  // The edges themselves do not count as inside, and a NaN coordinate is a miss because the test
  // is negated as a whole.
  if (!(std::fabs(local.x - c.x) < h.x && std::fabs(local.y - c.y) < h.y)) return false;
  ZVec3 world;
  GetWorldPosition(world);
  // A smaller z is nearer. At equal depth the earlier hit stays, so the caller has to start the
  // pick with a depth greater than that of any object it wants to find.
  if (!(world.z < pick.depth)) return false;
  pick.ref = GetRefFromGeom(this);
  pick.x = world.x;
  pick.y = world.y;
  pick.depth = world.z;
  return true;
}

}  // namespace vq
