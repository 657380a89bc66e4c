// ZPathFinderAccess: the scene's access to its path service. Characters take it when they
// initialise (GetPathFinderAccess), register their walker records through its interface and
// ask it for the objects near them. While none is installed characters have no path service.
//
// Category keys tell records apart: actors register under the first, the player's walker
// record carries the second; reservations carry none (0). An access made on the scene's path
// finder also keeps it, with the three agent category keys drawn from it in order (1, 2 and 3
// for a fresh one: level objects query under the first two, actors' agents take the third).
#pragma once

#include <cstdint>

#include "engine/navigation/ZPathInterface.h"
#include "engine/navigation/pf4/ZInterface.h"

namespace vq {

class ZPathFinderAccess {
 public:
  static constexpr std::uint32_t kCategoryActor = 1;
  static constexpr std::uint32_t kCategoryPlayer = 2;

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
  // Up to `maximum` registered records within `radius` of `own` (own excluded); the count.
  int FindObjectsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum, float radius) const;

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
