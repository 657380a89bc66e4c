/*
 * Gives the omni, spot, square spot and user lights their own block access and boxes. Setters pass
 * a block size and word index to SetBlockWord, which does the read, compare and write; getters
 * read the block afresh and keep no copy. Both spot kinds send their block through SetConeBounds,
 * so they share one box rule. The user light differs: its box comes from a member filled by scene
 * values, so UpdateBounds has a range to use only after SetSceneProperty has delivered it.
 */
#include "engine/geomsbase/lights/ZLIGHTKinds.h"

#include <iterator>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

ZGeomClassEntry& ZOMNILIGHT::StaticClassEntry() { return geomclass::ZOMNILIGHT; }
ZGeomClassEntry& ZSPOTLIGHT::StaticClassEntry() { return geomclass::ZSPOTLIGHT; }
ZGeomClassEntry& ZSPOTLIGHTSQUARE::StaticClassEntry() { return geomclass::ZSPOTLIGHTSQUARE; }
ZGeomClassEntry& ZUSERLIGHT::StaticClassEntry() { return geomclass::ZUSERLIGHT; }

namespace {

// Indexes into a light block counted in 32-bit words. Word 9 is a plain float for an omni light
// but the range for the spot kinds, hence its two names.
constexpr int kWord4 = 4;
constexpr int kWord5 = 5;
constexpr int kWord8 = 8;
constexpr int kWord9 = 9;
constexpr int kSpotRange = 9;
constexpr int kSpotAngle = 11;

}  // namespace

// --- Omni

void ZOMNILIGHT::SetLightFloat5(float value) {
  // The changed flag is raised only after a real write, so setting the same value again or a
  // failed write leaves the flags alone.
  if (SetBlockWord(kLightBlockWordsOmni, kWord5, FloatToWord(value), false)) m_lLightFlags |= kLightChanged;
}

void ZOMNILIGHT::SetLightWord4(std::uint32_t value) {
  SetBlockWord(kLightBlockWordsOmni, kWord4, value, false);
}

void ZOMNILIGHT::SetOmniWord8(float value) {
  SetBlockWord(kLightBlockWordsOmni, kWord8, FloatToWord(value), false);
}

void ZOMNILIGHT::SetOmniWord9(float value) {
  SetBlockWord(kLightBlockWordsOmni, kWord9, FloatToWord(value), false);
}

float ZOMNILIGHT::GetOmniWord8() const {
  std::uint32_t block[kLightBlockWordsOmni];
  return ReadBlock(block, kLightBlockWordsOmni) ? WordToFloat(block[kWord8]) : 0.0f;
}

float ZOMNILIGHT::GetOmniWord9() const {
  std::uint32_t block[kLightBlockWordsOmni];
  return ReadBlock(block, kLightBlockWordsOmni) ? WordToFloat(block[kWord9]) : 0.0f;
}

// --- Spot and square spot

bool SetConeBounds(ZLIGHT& light, const std::uint32_t* block) {
  // Range 100 and angle 0.5 give e = 100 × 0.878 × 0.546, about 47.9, so the box runs from (-47.9,
  // -47.9, 0) to (47.9, 47.9, 100).
  float r = WordToFloat(block[kSpotRange]);
  float a = WordToFloat(block[kSpotAngle]);
  // BoundsValue may limit r in place, so both checks must come before e is computed. If either
  // value is not finite the record keeps its old box.
  if (!light.BoundsValue(r, true) || !light.BoundsValue(a, false)) return false;
  // |cos(a) × tan(a)| is |sin(a)| up to rounding: e stays within the range.
  const float e = r * std::cos(a) * std::tan(a);
  light.SetBoxFromExtents(ZVec3{-e, -e, 0.0f}, ZVec3{e, e, r});
  return true;
}

void ZSPOTLIGHT::UpdateBounds() {
  std::uint32_t block[kLightBlockWordsSpot];
  // The prim is tested first because the block belongs to it; without one the box stays as it was.
  if (m_pBaseGeom->m_RenderPrim && ReadBlock(block, kLightBlockWordsSpot)) SetConeBounds(*this, block);
}

void ZSPOTLIGHT::SetLightFloat5(float value) {
  if (SetBlockWord(kLightBlockWordsSpot, kWord5, FloatToWord(value), false)) m_lLightFlags |= kLightChanged;
}

void ZSPOTLIGHT::SetLightWord4(std::uint32_t value) {
  if (SetBlockWord(kLightBlockWordsSpot, kWord4, value, false)) m_lLightFlags |= kLightChanged;
}

bool ZSPOTLIGHT::GetLightValues(float& range, float& innerRange, float& intensity) const {
  std::uint32_t block[kLightBlockWordsSpot];
  // The outputs are assigned only after a successful read, so a caller's defaults survive a false
  // return.
  if (!ReadBlock(block, kLightBlockWordsSpot)) return false;
  range = WordToFloat(block[9]);
  innerRange = WordToFloat(block[8]);
  intensity = WordToFloat(block[5]);
  return true;
}

// The index is not checked and must be below kLightBlockWordsSpot. Every call reads the whole
// block again.
std::uint32_t ZSPOTLIGHT::Word(int index) const {
  std::uint32_t block[kLightBlockWordsSpot];
  return ReadBlock(block, kLightBlockWordsSpot) ? block[index] : 0u;
}

void ZSPOTLIGHTSQUARE::UpdateBounds() {
  std::uint32_t block[kLightBlockWordsSquareSpot];
  if (m_pBaseGeom->m_RenderPrim && ReadBlock(block, kLightBlockWordsSquareSpot)) SetConeBounds(*this, block);
}

void ZSPOTLIGHTSQUARE::SetLightFloat5(float value) {
  if (SetBlockWord(kLightBlockWordsSquareSpot, kWord5, FloatToWord(value), false))
    m_lLightFlags |= kLightChanged;
}

void ZSPOTLIGHTSQUARE::SetLightWord4(std::uint32_t value) {
  if (SetBlockWord(kLightBlockWordsSquareSpot, kWord4, value, false)) m_lLightFlags |= kLightChanged;
}

// --- User light

void ZUSERLIGHT::UpdateBounds() {
  float r = m_fUserRange;
  // r is a local copy, so limiting it for the box leaves m_fUserRange as the scene gave it.
  if (!m_pBaseGeom->m_RenderPrim || !BoundsValue(r, true)) return;
  SetBoxFromExtents(ZVec3{-r, -r, -r}, ZVec3{r, r, r});
}

bool ZUSERLIGHT::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fUserRange")) return sceneprop::AsFloat(value, m_fUserRange);
  const int n = sceneprop::NumberedKey(stream, value.key, "m_lUserWord", 9);
  std::int32_t word = 0;
  // Word 5 has no numbered key because the range sits there; that key, unknown names and values
  // that are not ints go to the base light. The two arrays skip that slot: word 4 lands in
  // m_UserWordsA[4], word 6 in m_UserWordsB[0] and word 8 in m_UserWordsB[2].
  if (n < 0 || n == 5 || !sceneprop::AsInt(value, word)) return ZLIGHT::SetSceneProperty(stream, value);
  (n < 5 ? m_UserWordsA[n] : m_UserWordsB[n - 6]) = std::uint32_t(word);
  return true;
}

// Word 5 of the user block is the range, given as "m_fUserRange".
static constexpr ZSceneValue kUserLightValueRows[] = {
    {"m_fUserRange", ZSceneValueType::kFloat},  {"m_lUserWord0", ZSceneValueType::kInt},
    {"m_lUserWord1", ZSceneValueType::kInt},    {"m_lUserWord2", ZSceneValueType::kInt},
    {"m_lUserWord3", ZSceneValueType::kInt},    {"m_lUserWord4", ZSceneValueType::kInt},
    {"m_lUserWord6", ZSceneValueType::kInt},    {"m_lUserWord7", ZSceneValueType::kInt},
    {"m_lUserWord8", ZSceneValueType::kInt},
};
const ZSceneValues ZUSERLIGHT::s_SceneValues{kUserLightValueRows, std::size(kUserLightValueRows),
                                             &ZLIGHT::s_SceneValues};

}  // namespace vq
