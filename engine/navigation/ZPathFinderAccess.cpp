#include "engine/navigation/ZPathFinderAccess.h"

namespace vq {

namespace {
ZPathFinderAccess* g_pInstalledPathFinderAccess = nullptr;
}  // namespace

ZPathFinderAccess::~ZPathFinderAccess() { Uninstall(); }

void ZPathFinderAccess::Install() {
  if (m_bInstalled) return;
  m_pPrevious = g_pInstalledPathFinderAccess;
  g_pInstalledPathFinderAccess = this;
  m_bInstalled = true;
}

void ZPathFinderAccess::Uninstall() {
  if (!m_bInstalled) return;
  if (g_pInstalledPathFinderAccess == this) g_pInstalledPathFinderAccess = m_pPrevious;
  m_pPrevious = nullptr;
  m_bInstalled = false;
}

int ZPathFinderAccess::FindObjectsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum,
                                       float radius) const {
  if (!m_pInterface || !results || maximum <= 0) return 0;
  return m_pInterface->CollectRecordsNear(own, results, maximum, radius);
}

ZPathFinderAccess* GetPathFinderAccess() { return g_pInstalledPathFinderAccess; }

ZPathService* GetPathService() {
  return g_pInstalledPathFinderAccess ? g_pInstalledPathFinderAccess->GetInterface() : nullptr;
}

}  // namespace vq
