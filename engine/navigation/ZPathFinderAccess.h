// ZPathFinderAccess: the scene's access to its path finder and the path service over it.
// Characters take it when they are made (GetPathFinderAccess): their walkers steer on its path
// finder, where they register their agents, and ask it for the agents near them. While none is
// installed characters have no navigation.
//
// An access made on the scene's path finder keeps it, with the three agent category keys drawn
// from it in order (1, 2 and 3 for a fresh one): level objects query under the first, the
// player's walker registers under the second, actors' agents under the third.
#pragma once

#include <cstdint>

#include "engine/navigation/ZPathInterface.h"
#include "engine/navigation/pf4/ZInterface.h"

namespace vq {

class ZPathFinderAccess {
 public:
  // Borrows the service; installs nothing.
  explicit ZPathFinderAccess(ZPathService* service) : m_pInterface(service) {}
  // Borrows both; draws the path finder's three category keys.
  ZPathFinderAccess(ZPathService* service, PF4::ZInterface* pathFinder);
  // Uninstalls itself when installed.
  ~ZPathFinderAccess();
  ZPathFinderAccess(const ZPathFinderAccess&) = delete;
  ZPathFinderAccess& operator=(const ZPathFinderAccess&) = delete;

  // Makes this the scene's access until destroyed or uninstalled; the previous one comes back
  // afterwards.
  void Install();
  void Uninstall();

  ZPathService* GetInterface() const { return m_pInterface; }

  // The path finder (null when the access has none) and its category keys (index 0 to 2; 0
  // without a path finder).
  PF4::ZInterface* GetPathFinder() const { return m_pPathFinder; }
  std::int32_t GetCategoryKey(int index) const { return m_Keys[index]; }
  // The path finder's FindObjectsNear, and the same around an agent's own location (any key).
  int FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum, float radius,
                      std::int32_t key) const;
  int FindAgentsNear(const ZNavAgent& agent, ZNavObjectNear* results, int maximum, float radius) const;

 private:
  ZPathService* m_pInterface;
  PF4::ZInterface* m_pPathFinder = nullptr;
  std::int32_t m_Keys[3] = {0, 0, 0};
  ZPathFinderAccess* m_pPrevious = nullptr;
  bool m_bInstalled = false;
};

// The installed access, or null.
ZPathFinderAccess* GetPathFinderAccess();
// Its interface, or null.
ZPathService* GetPathService();

}  // namespace vq
