// The walk a message takes down through groups (ZGROUP::ReceiveMessage) and on through the
// lists it meets. A group marks itself with the walk while it passes the message to its
// children, so a walk that reaches it again (a list in its own subtree names it or one of
// its ancestors, a cycle that moving geoms can make) stops there: each receiver hears a
// message once. Game code run by a walk (a geom's OnMessage and its events) runs outside it:
// a message it sends walks on its own and reaches every group, marked ones included.
// Main thread only.
#pragma once

#include <cstdint>

namespace vq {

class ZMessageWalk {
 public:
  // The walk under way; 0 outside one.
  static std::uint32_t Current() { return s_nCurrent; }
  // A number no walk under way uses.
  static std::uint32_t Begin() {
    if (++s_nLast == 0) ++s_nLast;
    return s_nLast;
  }

  // `walk` (0: none) is under way for the length of the scope.
  class Scope {
   public:
    explicit Scope(std::uint32_t walk) : m_nOuter(s_nCurrent) { s_nCurrent = walk; }
    ~Scope() { s_nCurrent = m_nOuter; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::uint32_t m_nOuter;
  };

 private:
  static inline std::uint32_t s_nCurrent = 0;
  static inline std::uint32_t s_nLast = 0;
};

}  // namespace vq
