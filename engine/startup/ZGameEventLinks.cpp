#include "engine/startup/ZGameEventLinks.h"

#include "common/basic/ZLog.h"

namespace vq {

ZGameEventLinks::ZGameEventLinks() : m_pPrevious(SetEventGameLinks(this)) {}

ZGameEventLinks::~ZGameEventLinks() { SetEventGameLinks(m_pPrevious); }

bool ZGameEventLinks::ShowSubtitle(const char* text, float seconds, bool active) {
  m_Subtitle = text ? text : "";
  if (active) {
    Log("Subtitle: \"%s\" for %.2f s", m_Subtitle.c_str(), double(seconds));
  } else {
    Log("Subtitle: \"%s\"", m_Subtitle.c_str());
  }
  return true;
}

void ZGameEventLinks::ClearSubtitle() {
  if (m_Subtitle.empty()) return;
  Log("Subtitle: cleared");
  m_Subtitle.clear();
}

}  // namespace vq
