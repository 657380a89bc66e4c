/*
 * Plays a menu animation by hiding and showing the children of one graphic view. CreateViews
 * borrows the view from the builder, files each numbered child under its frame number and shows
 * frame 0; Tick passes the frame time to Advance, which moves the current frame and swaps
 * visibility only when it changed. DestroyViews gives the view back and empties the frame table,
 * and Advance then does nothing until views are made again.
 */
#include "engine/zwindows/xmlinterface/elements/ZAnimation.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

// The frame number after the first '#' of the name; -1 without one (or without digits).
long FrameNumber(const char* name) {
  const char* hash = name ? std::strchr(name, '#') : nullptr;
  // Asking for a digit straight after the '#' shuts out the signs and spaces strtol would accept:
  // "Run#07" gives 7, "Run#-3" gives -1.
  if (!hash || hash[1] < '0' || hash[1] > '9') return -1;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise count as this one. An overflow returns -2, which the caller logs, while -1 is passed
  // over silently.
  errno = 0;
  const long n = std::strtol(hash + 1, nullptr, 10);
  return errno ? -2 : n;
}

}  // namespace

void ZAnimation::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrInt(m_nFramesPerSecond, attributes, "FramesPerSecond");
}

ZWINOBJ* ZAnimation::GetFrame(std::int32_t i) const {
  return i >= 0 && i < GetFrameCount() ? m_Frames[static_cast<std::size_t>(i)] : nullptr;
}

ZGUILayout* ZAnimation::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  // A second view would overwrite the only pointer to the borrowed one, which could then not be
  // released.
  if (m_pGraphicView) {
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder) return out;
  m_pGraphicView = builder->CreateGraphicView(x, y, m_pColorSet, parent, m_Name, ZMenuViewBuilder::kKeepLayer);
  if (!m_pGraphicView) {
    Log("Menu: animation \"%s\" finds no graphic template of its name; nothing shown", m_Name);
    return out;
  }
  std::size_t children = 0;
  for (ZBaseGeom* c = m_pGraphicView->GetFirstChild(); c; c = c->GetNextSibling()) ++children;
  // There is one entry per child, numbered or not, and gaps stay null. Children "A#0", "A#1" and
  // "Back" give three entries with the last one null, and the animation still spends a period on
  // it.
  m_Frames.assign(children, nullptr);
  for (ZBaseGeom* c = m_pGraphicView->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (!geom || !geom->IsKindOf<ZWINOBJ>()) {
      Log("Menu: animation \"%s\": child \"%s\" is no window object; not a frame", m_Name, c->GetName());
      continue;
    }
    auto* object = static_cast<ZWINOBJ*>(geom);
    // Hidden before its number is checked, so a window object without a usable number stays hidden
    // as well.
    c->SetHidden(true);
    const long n = FrameNumber(c->GetName());
    if (n == -1) continue;
    if (n < 0 || n >= static_cast<long>(children)) {
      Log("Menu: animation \"%s\": frame number of \"%s\" is not below its %zu children; not a frame", m_Name,
          c->GetName(), children);
      continue;
    }
    // When two children carry the same number the later one takes the entry and the earlier one
    // stays hidden.
    m_Frames[static_cast<std::size_t>(n)] = object;
  }
  m_nCurrentFrame = 0;
  m_fElapsed = 0.0f;
  if (ZWINOBJ* first = GetFrame(0)) first->SetHidden(false);
  ZVec2 size;
  // Hidden children count in the extent, so the layout has room for the largest frame, not just
  // frame 0.
  GetGroupExtent(m_pGraphicView, size);
  out->width = size.x;
  out->height = size.y;
  return out;
}

void ZAnimation::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pGraphicView) return;
  if (builder) builder->ReleaseGraphicView(m_pGraphicView);
  m_pGraphicView = nullptr;
  m_Frames.clear();
}

void ZAnimation::Tick(bool /*flag*/) {
  if (g_pSys) Advance(g_pSys->FrameSeconds());
}

void ZAnimation::Advance(float seconds) {
  if (!m_pGraphicView || m_Frames.empty() || m_nFramesPerSecond <= 0) return;
  m_fElapsed += seconds;
  const float period = 1.0f / static_cast<float>(m_nFramesPerSecond);
  const std::int32_t old = m_nCurrentFrame;
  const std::int32_t count = GetFrameCount();
  // Whole turns of the animation change nothing; dropping them bounds the loop after a long
  // frame (a pause, a load).
  const float turn = period * static_cast<float>(count);
  // With 10 frames a second and 4 frames a turn is 0.4 s; an elapsed 5.1 s becomes 0.3 + 0.4 = 0.7
  // s, the same place in the turn.
  if (m_fElapsed > 2.0f * turn) m_fElapsed = std::fmod(m_fElapsed, turn) + turn;
  // The part of a period left over stays in m_fElapsed for the next call, so the rate does not
  // drift with the frame time.
  while (m_fElapsed > period) {
    m_nCurrentFrame = m_nCurrentFrame + 1 >= count ? 0 : m_nCurrentFrame + 1;
    m_fElapsed -= period;
  }
  if (m_nCurrentFrame == old) return;
  // A null entry is passed over on either side, so a missing frame shows nothing for its period.
  if (ZWINOBJ* previous = GetFrame(old)) previous->SetHidden(true);
  if (ZWINOBJ* current = GetFrame(m_nCurrentFrame)) current->SetHidden(false);
}

}  // namespace vq
