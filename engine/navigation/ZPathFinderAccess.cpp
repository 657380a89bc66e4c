/*
 * Keeps the installed accesses as a stack linked through m_pPrevious, whose top is what the two
 * free functions hand out, and forwards nearness queries to a borrowed path finder. Installs nest:
 * after A and then B are installed, B has to be uninstalled first, which brings A back.
 */
#include "engine/navigation/ZPathFinderAccess.h"

namespace vq {

namespace {
ZPathFinderAccess* g_pInstalledPathFinderAccess = nullptr;
}  // namespace

ZPathFinderAccess::ZPathFinderAccess(ZPathService* service, PF4::ZInterface* pathFinder)
    : m_pInterface(service), m_pPathFinder(pathFinder) {
  if (pathFinder)
    for (std::int32_t& key : m_Keys) key = pathFinder->NewCategoryKey();
}

ZPathFinderAccess::~ZPathFinderAccess() { Uninstall(); }

int ZPathFinderAccess::FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum,
                                       float radius, std::int32_t key) const {
  // Without a path finder, a result array or room in it, the answer is 0 and nothing is written.
  if (!m_pPathFinder || !results || maximum <= 0) return 0;
  return m_pPathFinder->FindObjectsNear(location, results, maximum, radius, key);
}

int ZPathFinderAccess::FindAgentsNear(const ZNavAgent& agent, ZNavObjectNear* results, int maximum,
                                      float radius) const {
  return FindObjectsNear(agent.location, results, maximum, radius, -1);
}

void ZPathFinderAccess::Install() {
  // A second install would make the access its own predecessor, so it is ignored.
  if (m_bInstalled) return;
  m_pPrevious = g_pInstalledPathFinderAccess;
  g_pInstalledPathFinderAccess = this;
  m_bInstalled = true;
}

void ZPathFinderAccess::Uninstall() {
  if (!m_bInstalled) return;
  // The predecessor returns only if this access is still the current one.
  if (g_pInstalledPathFinderAccess == this) g_pInstalledPathFinderAccess = m_pPrevious;
  m_pPrevious = nullptr;
  m_bInstalled = false;
}

ZPathFinderAccess* GetPathFinderAccess() { return g_pInstalledPathFinderAccess; }

ZPathService* GetPathService() {
  return g_pInstalledPathFinderAccess ? g_pInstalledPathFinderAccess->GetInterface() : nullptr;
}

}  // namespace vq
