// ZWQ3Options: the game's options store, the one the menus' option elements read and write. So
// far the game has no options of its own: its keys are the engine's twelve (ZDefaultOptions),
// found by name; every key is enabled and shows its value as a number.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/system/ZDefaultOptions.h"

namespace vq {

class ZWQ3Options final : public ZDefaultOptions {
 public:
  std::int32_t GetValue(const char* key, int player) override { return GetByName(key, player); }
  void SetValue(const char* key, std::int32_t value, int player) override { SetByName(key, value, player); }
  // The value as a decimal number.
  void GetValueText(const char* key, char* text, int size) override;
  // A revert writes the saved values as any other change.
  void RevertBracket(int /*state*/) override {}
  bool IsEnabled(const char* key, int /*player*/) override { return HasKey(key); }
  // The key's range; an unknown key leaves the bounds as they are.
  void GetRange(const char* key, std::int32_t& lower, std::int32_t& upper) override {
    GetIndexedRange(FindKeyIndex(key), lower, upper);
  }
};

}  // namespace vq
