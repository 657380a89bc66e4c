// ZOpenWindowTimer: an open-window element without a view that opens its window by itself once
// it has been shown for Time seconds of frame time (at once when the global variable
// "DisableMenuTimers" is defined). It keeps asking every frame until its window replaces it.
#pragma once

#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"

namespace vq {

class ZOpenWindowTimer : public ZOpenWindow {
 public:
  static constexpr float kDefaultTime = 5.0f;  // seconds
  static constexpr const char* kDisableVariable = "DisableMenuTimers";

  // "Time" (seconds) after the open-window element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // Resets the elapsed time; no view, an empty layout.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // Adds the frame time; past Time (or with the variable defined) acts as the select action.
  void Tick(bool flag) override;

  float m_fElapsed = 0.0f;       // seconds since shown
  float m_fTime = kDefaultTime;  // seconds
};

}  // namespace vq
