// ZWQ3ScopeNumberDisplay ("ZWQ3ScopeNumberDisplay", a ZGROUP, class constant 0x100461): a read-out
// of the scope overlay (the distance, the magnification) made of digit sprites cut from one
// texture that stacks the ten digits.
//
// Its children named "Counter_..." are its digits; a child's digit index is the length of its
// name from the first '1' on, minus one ("Counter_1", "Counter_10", "Counter_100" are the
// digits 0, 1 and 2). Digit 0 shows the first decimal of the number, digit k > 0 the (k-1)th
// place of its integer part (units, tens, ...). The counter children themselves are disabled:
// the display draws their sprites. A counter whose name gives no index within the digits the
// display holds (at most nine) is left out, with a log line.
//
// Drawing: one sprite prim with the texture of the first counter's material ("mapDiffuse") and
// one block of 3D sprites, one a counter, each where its counter stands (its world box's
// lower corner, twice its half size across (x) and up (z)), showing its digit's strip; a
// display whose counters give no texture, or that runs without a renderer, draws nothing.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

class ZWQ3ScopeNumberDisplay : public ZGROUP {
  VQ_GEOM_CLASS(ZWQ3ScopeNumberDisplay)

 public:
  static constexpr std::int32_t kClassConstant = 0x100461;
  static constexpr int kMaxDigits = 9;

  static constexpr int kDrawLayer = 8;
  // The sprite prim's flags: blended (bit 0), no depth writes (18), no fog (20).
  static constexpr std::uint32_t kSpriteFlags = 0x140001u;

  ~ZWQ3ScopeNumberDisplay() override;
  // Collects the counters (above); the sprites are made when the display is first drawn.
  void OnInitStage1() override;
  bool HasCustomDraw() const override { return true; }
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  // The sprites of the digits (MakeSprites also runs at the first draw); the sprite of digit
  // `index`, null without sprites or for no such digit.
  void MakeSprites();
  const primsprite::ZSprite3DRecord* GetSprite(int index) const;
  // The digits of `value` (see above).
  void SetNumber(float value);

  int GetDigitCount() const { return m_nDigitCount; }
  // The digit (0 to 9) that digit `index` shows; -1 when there is no such digit.
  int GetDigit(int index) const;
  // The strip of the texture digit `index` shows: v from d x 0.1 to (d + 1) x 0.1.
  void GetDigitStrip(int index, float& v0, float& v1) const;

  struct Digit {
    ZGEOMREF counter = 0;  // the counter child it stands for
    std::int32_t value = 0;
  };
  Digit m_aDigits[kMaxDigits];  // by digit index
  std::int32_t m_nDigitCount = 0;  // the highest digit index + 1

 private:
  void FreeSprites();
  void ShowDigits();
  bool m_bSpritesTried = false;  // the sprites were made (or could not be) since the counters were collected
  std::uint32_t m_nPrim = 0;  // the sprite prim; 0 none
  primsprite::ZSprite3DRecord* m_pSprites = nullptr;  // m_nDigitCount of them, by digit index; owned
  primsprite::ZSpriteBlock m_Block{};
};

}  // namespace vq
