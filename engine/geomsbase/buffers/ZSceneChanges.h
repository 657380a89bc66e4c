// The scene's change count: it moves on whenever a geom or an event is made or deleted, a
// record without geom is freed, or a group's membership changes. Walks that call out to game
// code (message delivery to a group and to a geom's events) read it before a call and after:
// unchanged, every geom and event they hold a pointer to still stands where it stood and no
// handle needs looking up again; changed, they look their handles up as before. It counts in
// 64 bits, so it never comes round to an old value; only equality is meaningful. Main thread
// only.
#pragma once

#include <cstdint>

namespace vq {

class ZSceneChanges {
 public:
  static std::uint64_t Now() { return s_nCount; }
  static void Note() { ++s_nCount; }

 private:
  static inline std::uint64_t s_nCount = 1;
};

}  // namespace vq
