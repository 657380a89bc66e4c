#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zwindows/objects/ZWinSprites.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWQ3ScopeNumberDisplay(::vq::ZWQ3ScopeNumberDisplay::kClassConstant,
                                       ZGeomClassInfo("ZWQ3ScopeNumberDisplay", sizeof(::vq::ZWQ3ScopeNumberDisplay),
                                                      "ZGROUP", ::vq::ZWQ3ScopeNumberDisplay::kClassConstant),
                                       &CreateGeomOfClass<::vq::ZWQ3ScopeNumberDisplay>);
}  // namespace geomclass

ZGeomClassEntry& ZWQ3ScopeNumberDisplay::StaticClassEntry() { return geomclass::ZWQ3ScopeNumberDisplay; }

namespace wq3numbers {
constexpr const char* kCounterPrefix = "Counter_";
constexpr float kStrip = 0.1f;  // of the texture per digit
// The sprite kind of 3D sprites (four corners around a position).
constexpr std::uint32_t kSpriteKind3D = 6;
// Texture corners before a number is set: the whole texture but its edges.
constexpr float kEdgeV = 0.02f;
}  // namespace wq3numbers

ZWQ3ScopeNumberDisplay::~ZWQ3ScopeNumberDisplay() { FreeSprites(); }

void ZWQ3ScopeNumberDisplay::FreeSprites() {
  if (m_pSprites) primsprite::FreeSprites3D(m_pSprites, m_nDigitCount);
  m_pSprites = nullptr;
  m_Block = primsprite::ZSpriteBlock{};
  if (m_nPrim) winsprites::Release(m_nPrim);
  m_nPrim = 0;
}

void ZWQ3ScopeNumberDisplay::OnInitStage1() {
  ZGROUP::OnInitStage1();
  for (Digit& digit : m_aDigits) digit = Digit{};
  m_nDigitCount = 0;
  for (ZBaseGeom* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    ZGEOM* geom = child->GetGeom();
    const char* name = geom ? geom->GetName() : nullptr;
    if (!name || !std::strstr(name, wq3numbers::kCounterPrefix)) continue;
    const char* one = std::strchr(name, '1');
    const int index = one ? int(std::strlen(one)) - 1 : -1;
    if (index < 0 || index >= kMaxDigits) {
      Log("ZWQ3ScopeNumberDisplay %s: the counter %s names no digit from 0 to %d; left out", GetName(), name,
          kMaxDigits - 1);
      continue;
    }
    // The display draws the digit; the counter's own mesh stays out of sight also when the
    // overlay is enabled again (which enables what it holds).
    geom->Disable();
    geom->SetHidden(true);
    m_aDigits[index].counter = GetRefFromGeom(geom);
    if (index + 1 > m_nDigitCount) m_nDigitCount = index + 1;
  }
  m_bSpritesTried = false;
}

void ZWQ3ScopeNumberDisplay::MakeSprites() {
  FreeSprites();
  ZGEOM* first = nullptr;
  for (int i = 0; i < m_nDigitCount && !first; ++i) first = GetGeomFromRef(m_aDigits[i].counter);
  if (!first) return;
  const std::uint32_t texture = winsprites::RecordTexture(*first->GetBaseGeom(), "*");
  if (texture == winsprites::kNoTexture) return;
  m_nPrim = winsprites::Acquire(texture, kSpriteFlags, wq3numbers::kSpriteKind3D, GetName());
  if (!m_nPrim) return;
  m_pSprites = primsprite::AllocSprites3D(m_nDigitCount);
  for (int i = 0; i < m_nDigitCount; ++i) {
    primsprite::ZSprite3DRecord& sprite = m_pSprites[i];
    primsprite::InitSprite3DCornered(sprite);
    const float corners[4][2] = {{0.0f, 1.0f - wq3numbers::kEdgeV},
                                 {1.0f, 1.0f - wq3numbers::kEdgeV},
                                 {1.0f, wq3numbers::kEdgeV},
                                 {0.0f, wq3numbers::kEdgeV}};
    for (int c = 0; c < 4; ++c) {
      sprite.uv[c][0] = corners[c][0];
      sprite.uv[c][1] = corners[c][1];
      sprite.colours[c] = 0xFFFFFFFFu;
    }
    ZGEOM* counter = GetGeomFromRef(m_aDigits[i].counter);
    if (!counter) {
      // A digit without its counter stays out of sight.
      sprite.scaleX = sprite.scaleY = 0.0f;
      continue;
    }
    ZVec3 centre, half;
    counter->GetBaseGeom()->GetWorldBox(centre, half);
    sprite.position = ZVec3{centre.x - half.x, centre.y - half.y, centre.z - half.z};
    sprite.scaleX = 2.0f * half.x;
    sprite.scaleY = 2.0f * half.z;
  }
  m_Block.count = std::uint32_t(m_nDigitCount);
  m_Block.records = m_pSprites;
  ShowDigits();
}

void ZWQ3ScopeNumberDisplay::ShowDigits() {
  if (!m_pSprites) return;
  for (int i = 0; i < m_nDigitCount; ++i) {
    float v0 = 0.0f, v1 = 0.0f;
    GetDigitStrip(i, v0, v1);
    // The lower corners show the strip's bottom, the upper ones its top.
    primsprite::ZSprite3DRecord& sprite = m_pSprites[i];
    sprite.uv[0][1] = sprite.uv[1][1] = v1;
    sprite.uv[2][1] = sprite.uv[3][1] = v0;
  }
}

const primsprite::ZSprite3DRecord* ZWQ3ScopeNumberDisplay::GetSprite(int index) const {
  return m_pSprites && index >= 0 && index < m_nDigitCount ? &m_pSprites[index] : nullptr;
}

bool ZWQ3ScopeNumberDisplay::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* /*view*/) {
  // The sprites are made when first drawn: the counters' materials are the renderer's, which
  // may not have them before the scene is drawn.
  if (draw && !m_bSpritesTried) {
    m_bSpritesTried = true;
    MakeSprites();
  }
  if (!draw || !m_nPrim || !m_pSprites) return false;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  return winsprites::SubmitBlocks(draw, &m_nPrim, &m_Block, 1, identity, ZVec3{0.0f, 0.0f, 0.0f}, kDrawLayer) > 0;
}

void ZWQ3ScopeNumberDisplay::SetNumber(float value) {
  if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
  // Beyond nine digits the number has no places left to show.
  if (value > 1e8f) value = 1e8f;
  std::int64_t whole = std::int64_t(value);
  for (int i = 0; i < m_nDigitCount; ++i) {
    if (i == 0) {
      m_aDigits[0].value = std::int32_t(std::int64_t((value - float(whole)) * 10.0f) % 10);
    } else {
      m_aDigits[i].value = std::int32_t(whole % 10);
      whole /= 10;
    }
  }
  ShowDigits();
}

int ZWQ3ScopeNumberDisplay::GetDigit(int index) const {
  if (index < 0 || index >= m_nDigitCount) return -1;
  return m_aDigits[index].value;
}

void ZWQ3ScopeNumberDisplay::GetDigitStrip(int index, float& v0, float& v1) const {
  const int digit = GetDigit(index) < 0 ? 0 : GetDigit(index);
  v0 = float(digit) * wq3numbers::kStrip;
  v1 = float(digit + 1) * wq3numbers::kStrip;
}

}  // namespace vq
