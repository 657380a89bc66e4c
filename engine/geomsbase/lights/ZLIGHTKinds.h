// The plain light kinds: omni (11-word block), spot (16 words) and square spot (17 words),
// whose boxes come from the block, and the user light, whose box is a cube of its range.
//
// Block words used: 4 and 5 (a float) by SetLightWord4 and SetLightFloat5 on every kind; omni
// 8 and 9 (floats); spot 8, 9 (range, float), 11 (cone angle in radians, float) and 12. A spot
// or square spot's box runs from (-e, -e, 0) to (e, e, range) with e = range × cos(a) × tan(a).
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsbase/lights/ZLIGHT.h"

namespace vq {

class ZOMNILIGHT : public ZLIGHT {
  VQ_GEOM_CLASS(ZOMNILIGHT)

 public:
  // Word 5, written when it differs; a write marks the light changed.
  void SetLightFloat5(float value) override;
  // Word 4, written when it differs; the light's flags stay as they are.
  void SetLightWord4(std::uint32_t value) override;
  // Words 8 and 9, written when they differ; the flags stay as they are.
  virtual void SetOmniWord8(float value);
  virtual void SetOmniWord9(float value);
  // 0 when the block cannot be read.
  virtual float GetOmniWord8() const;
  virtual float GetOmniWord9() const;
};

class ZSPOTLIGHT : public ZLIGHT {
  VQ_GEOM_CLASS(ZSPOTLIGHT)

 public:
  // The cone box; unchanged while the record has no prim or its block cannot be read.
  void UpdateBounds() override;
  // Word 5 and word 4, each written when it differs; a write marks the light changed.
  void SetLightFloat5(float value) override;
  void SetLightWord4(std::uint32_t value) override;
  // Block words; 0 when the block cannot be read.
  virtual std::uint32_t GetSpotWord12() const { return Word(12); }
  virtual float GetSpotWord11() const { return WordToFloat(Word(11)); }
  virtual std::uint32_t GetSpotWord8() const { return Word(8); }
  virtual float GetSpotWord9() const { return WordToFloat(Word(9)); }
  // The light values of its block: range (word 9), inner range (word 8) and intensity (word
  // 5); false, the values untouched, when the block cannot be read.
  bool GetLightValues(float& range, float& innerRange, float& intensity) const;

 private:
  std::uint32_t Word(int index) const;
};

class ZSPOTLIGHTSQUARE : public ZLIGHT {
  VQ_GEOM_CLASS(ZSPOTLIGHTSQUARE)

 public:
  void UpdateBounds() override;
  void SetLightFloat5(float value) override;
  void SetLightWord4(std::uint32_t value) override;
};

// Scene values of a user light, beside the light's: "m_fUserRange" (float) and its eight other
// words "m_lUserWord0" to "m_lUserWord8" (ints; word 5 is the range).
class ZUSERLIGHT : public ZLIGHT {
  VQ_GEOM_CLASS(ZUSERLIGHT)

 public:
  // The values it takes from the scene (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // The cube from -m_fUserRange to m_fUserRange on every axis (the range limited to
  // kMaxLightRange), when the record has a prim; unchanged for a range that is not finite.
  void UpdateBounds() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;

  std::uint32_t m_UserWordsA[5] = {};
  float m_fUserRange = 0.0f;
  std::uint32_t m_UserWordsB[3] = {};
};

// The cone box of a spot block (range word 9, angle word 11) into the light's record.
bool SetConeBounds(ZLIGHT& light, const std::uint32_t* block);

}  // namespace vq
