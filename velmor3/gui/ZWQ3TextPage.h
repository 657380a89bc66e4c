// ZWQ3TextPage: a page of tagged text in a menu window (element type "TextPage"). It is a
// graphic (ZGraphic) whose template in the "Graphic" pool holds a tagged-text object
// (ZSIMPLEHTML) and the pictures the page's IMG tags name; while the page shows, the text
// object lays out the page read from the file below "Menu" that "Page" names. The page's fonts
// 1, 2 and 3 are the menu's "Header", "Menu" and "Text".
//
// The page file is data: a name that could reach outside the menu folder (absolute, with "..",
// a drive or a backslash), a missing or empty file and a file over kMaxPageBytes are refused
// with a log line naming the element and the file, and the page shows empty. A markup error
// shows its message in place of the page, as any tagged text does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/ZGraphic.h"

namespace vq {

class ZSIMPLEHTML;

class ZWQ3TextPage final : public ZGraphic {
 public:
  static constexpr const char* kType = "TextPage";
  static constexpr std::int64_t kMaxPageBytes = 16384;

  // "Page" after the graphic's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The graphic's views, then the page laid out in its tagged-text object; the layout's size
  // is the view's extent with the page in it. A template without a tagged-text object shows as
  // a plain graphic (logged).
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // Empties the text object before the template goes back to its pool.
  void DestroyViews(ZMenuViewBuilder* builder) override;

  // The tagged-text object while the page shows, else null.
  ZSIMPLEHTML* GetPageText() const { return m_pText; }

  std::string m_Page;  // file name below "Menu"

 private:
  // The page file's text; false (logged) when it is refused or cannot be read whole.
  bool ReadPage(std::string& text) const;

  ZSIMPLEHTML* m_pText = nullptr;  // a child of the lent template while shown
};

}  // namespace vq
