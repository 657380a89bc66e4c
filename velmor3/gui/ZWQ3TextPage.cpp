/*
 * Shows a text file inside a graphic's template. ReadAttributes stores the file name, CreateViews
 * finds the text object, gives it fonts and then the text ReadPage returns, and DestroyViews
 * empties it again. m_pText links these steps: it is set only while the views exist, and it points
 * into the template, which this class does not own.
 */
#include "velmor3/gui/ZWQ3TextPage.h"

#include <algorithm>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/text/ZSIMPLEHTML.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

// A name that stays inside the menu folder: relative, no parent step, no drive, no backslash
// (which the file services would take as a separator).
bool IsPlainMenuFileName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  // Checks one path part per turn. "a/../b" fails at its second part, while "a..b" passes because
  // only a whole part equal to ".." is refused. The <= lets start equal the size, as after a
  // trailing slash, where the part is empty.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

ZSIMPLEHTML* FindPageText(ZWINGROUP* view) {
  // Looks at direct children only and takes the first match; a text object nested deeper is not
  // found.
  for (ZBaseGeom* child = view->GetFirstChild(); child; child = child->GetNextSibling()) {
    ZGEOM* geom = child->GetGeom();
    if (geom && geom->IsKindOf<ZSIMPLEHTML>()) return static_cast<ZSIMPLEHTML*>(geom);
  }
  return nullptr;
}

}  // namespace

void ZWQ3TextPage::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGraphic::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Page, attributes, "Page");
}

bool ZWQ3TextPage::ReadPage(std::string& text) const {
  text.clear();
  if (!IsPlainMenuFileName(m_Page)) {
    Log("Menu: text page \"%s\": the page file \"%s\" is not a plain name below \"Menu\"; it shows no page", m_Name,
        m_Page.c_str());
    return false;
  }
  const std::string path = "Menu/" + m_Page;
  // A missing file service gives -1, which the next test handles like an empty file; past that
  // test g_pSysFile is known to be non-null.
  const std::int64_t size = g_pSysFile ? g_pSysFile->GetFileSize(path.c_str(), false) : -1;
  if (size < 1) {
    Log("Menu: text page \"%s\": the page file \"%s\" is missing or empty", m_Name, path.c_str());
    return false;
  }
  // Tested before the buffer is allocated, so the file's size cannot force a large allocation;
  // exactly 16384 bytes still passes.
  if (size > kMaxPageBytes) {
    Log("Menu: text page \"%s\": the page file \"%s\" is %lld bytes, more than the %lld a page may be", m_Name,
        path.c_str(), static_cast<long long>(size), static_cast<long long>(kMaxPageBytes));
    return false;
  }
  std::vector<char> bytes(static_cast<std::size_t>(size));
  // A short read counts as failure, so a partly filled buffer never becomes page text.
  if (g_pSysFile->ReadFile(path.c_str(), bytes.data(), static_cast<std::uint32_t>(size), 0, false) != size) {
    Log("Menu: text page \"%s\": the page file \"%s\" could not be read whole", m_Name, path.c_str());
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  // The text object takes a C string: a NUL inside the file would end the page there.
  if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
  return true;
}

ZGUILayout* ZWQ3TextPage::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder,
                                      ZWINGROUP* parent) {
  ZGraphic::CreateViews(out, x, y, builder, parent);
  ZWINGROUP* view = GetGraphicView();
  // A set m_pText means the page is already laid out, so a repeated call leaves it alone.
  if (!view || m_pText) return out;
  m_pText = FindPageText(view);
  if (!m_pText) {
    Log("Menu: text page \"%s\": its graphic \"%s\" holds no tagged-text object; it shows no page", m_Name,
        GetTemplateName());
    return out;
  }
  ZGEOM* fonts[ZMenuViewBuilder::kFontCount] = {};
  int count = 0;
  for (int i = 0; i < ZMenuViewBuilder::kFontCount; ++i) {
    ZFONT* font = builder->GetFont(i);
    if (!font) break;  // the page's font numbers stay those of the fonts before the gap
    fonts[count++] = font;
  }
  m_pText->SetFonts(fonts, count);
  std::string page;
  // The result can be ignored: each failing path returns with text still empty, so the page is set
  // to "".
  ReadPage(page);
  m_pText->SetText(page.c_str());
  ZVec2 size;
  // Measured after SetText, so that the extent includes the laid-out page.
  GetGroupExtent(view, size);
  out->width = size.x;
  out->height = size.y;
  return out;
}

void ZWQ3TextPage::DestroyViews(ZMenuViewBuilder* builder) {
  // Must come before the base call, after which the template may no longer be ours to touch.
  if (m_pText) m_pText->SetText("");
  m_pText = nullptr;
  ZGraphic::DestroyViews(builder);
}

}  // namespace vq
