// ZPathFinderAccess: the scene's access to its path service. Characters take it when they
// initialise (GetPathFinderAccess), register their walker records through its interface and
// ask it for the objects near them. While none is installed characters have no path service.
//
// Category keys tell records apart: actors register under the first, the player's walker
// record carries the second; reservations carry none (0).
#pragma once

#include <cstdint>

#include "engine/navigation/ZPathInterface.h"

namespace vq {

class ZPathFinderAccess {
 public:
  static constexpr std::uint32_t kCategoryActor = 1;
  static constexpr std::uint32_t kCategoryPlayer = 2;

  // Borrows the service; installs nothing.
  explicit ZPathFinderAccess(ZPathService* service) : m_pInterface(service) {}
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

 private:
  ZPathService* m_pInterface;
  ZPathFinderAccess* m_pPrevious = nullptr;
  bool m_bInstalled = false;
};

// The installed access, or null.
ZPathFinderAccess* GetPathFinderAccess();
// Its interface, or null.
ZPathService* GetPathService();

}  // namespace vq
