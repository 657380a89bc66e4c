// ZTextBlockSpeech: a text block that also speaks its line. The speech is the level resource
// "AllLevels/Interface/<Text>" (its object is the sound id); without one the element is a
// plain text block. While the line plays, the level's "TitleMusic" is turned down to 0.125,
// and the line stops when the views go. ShowText false speaks without showing the text.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"

namespace vq {

class ZTextBlockSpeech : public ZTextBlock {
 public:
  // Where the speech resources of the menus lie.
  static constexpr const char* kSpeechFolder = "AllLevels/Interface/";
  // The title music's volume (component 0) while a line is spoken.
  static constexpr float kDuckedMusicVolume = 0.125f;
  // The speech's priority class with the sound engine (0 to 9).
  static constexpr std::uint8_t kSpeechPriorityClass = 8;

  // The text block's attributes and "ShowText".
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // Finds the speech once, starts it (ducking the title music), then shows the text block.
  // A second call while the views exist is refused as the text block's, and speaks nothing.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // Stops, releases and frees a speech still playing, then returns the text view.
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // Only with ShowText.
  void UpdateText() override;

  std::int32_t GetSpeechSound() const { return m_nSpeechSound; }
  std::uint32_t GetSpeechInstance() const { return m_hSpeechInstance; }

  std::int32_t m_nSpeechSound = 0;     // sound id; 0: none found yet
  std::uint32_t m_hSpeechInstance = 0;  // the sound engine's handle; 0: nothing playing
  bool m_bShowText = true;

 private:
  // The sound id of the speech resource, 0 without one (or without a scene database).
  std::int32_t FindSpeechSound() const;
};

}  // namespace vq
