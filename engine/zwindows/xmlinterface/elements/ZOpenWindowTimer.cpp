/*
 * Adds up frame time in Tick and, once it passes the limit, sends itself a select action through
 * the inherited HandleAction. CreateViews restarts the count.
 */
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZOpenWindowTimer::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZOpenWindow::ReadAttributes(attributes, registry);
  ReadXMLAttrFloat(m_fTime, attributes, "Time");
}

ZGUILayout* ZOpenWindowTimer::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                          ZWINGROUP* /*parent*/) {
  m_fElapsed = 0.0f;
  *out = ZGUILayout{};
  return out;
}

void ZOpenWindowTimer::Tick(bool /*flag*/) {
  if (g_pSys) m_fElapsed += g_pSys->FrameSeconds();
  const bool disabled = g_pSys && g_pSys->GetVariable(kDisableVariable);
  // The comparison is strict: at exactly 5 of 5 seconds it still waits. The action reaches
  // Activate only while ActivateButton equals kSelectAction, its default.
  if (m_fElapsed > m_fTime || disabled) HandleAction(kSelectAction, 0, GetElementSystem());
}

}  // namespace vq
