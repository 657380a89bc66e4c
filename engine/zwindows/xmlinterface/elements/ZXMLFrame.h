// ZXMLFrame: a frame of a menu window, the "Frames" template named Frame sized W x H pixels,
// in the colour set's normal colour and aligned as the element.
#pragma once

#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZFRAME;

class ZXMLFrame : public IGUIElement {
 public:
  // "Frame", "W", "H" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The layout is W x H; a frame name that matches nothing shows nothing (logged by the
  // builder). A second view is refused.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;

  ZFRAME* GetFrameView() const { return m_pFrameView; }

  float m_W = 100.0f;  // pixels
  float m_H = 100.0f;
  ZFRAME* m_pFrameView = nullptr;  // lent by the view builder; null while not shown
  std::string m_Frame;             // frame template name
};

}  // namespace vq
