// The scene's message-name registry: names of the messages geoms and events exchange, given
// 16-bit ids from 1 to 1023 while a scene is loaded (names compared without regard to case).
// Ids are handed out in registration order unless the caller asks for a particular one; the
// script component may answer names of its own fixed table first.
#pragma once

#include <cstdint>

#include "engine/zstdlib/containers/ZHash.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ZMessageNameRegistry {
 public:
  static constexpr int kMaxId = 1023;
  // Answers the id of a lower-case name from a fixed table, or 0 when it has none.
  using FixedLookup = std::uint16_t (*)(const char* lowerName, void* user);

  ZMessageNameRegistry() = default;
  ~ZMessageNameRegistry();
  ZMessageNameRegistry(const ZMessageNameRegistry&) = delete;
  ZMessageNameRegistry& operator=(const ZMessageNameRegistry&) = delete;

  void SetFixedLookup(FixedLookup lookup, void* user) {
    m_fixedLookup = lookup;
    m_fixedUser = user;
  }

  // The id of a name, registering it when new: at `index` when it is not 0, else at the next
  // id. 0, with a log line, when the ids are used up, the index is out of range or taken, or
  // the name cannot be stored.
  std::uint16_t Register(const char* name, int index = 0);
  // Null for id 0 (and for an entry never used), "" above 1023.
  const char* GetName(int id) const;
  // Forgets every name (each entry becomes the empty text), and every declared message id
  // goes back to 0.
  void Reset();
  int GetLastId() const { return m_lastId; }

 private:
  bool IsFree(int id) const;

  ZInternString m_names[kMaxId + 1];
  ZPStrHash<unsigned int>* m_pHash = nullptr;  // lower-case name (the entry's text) -> id
  int m_lastId = 0;
  FixedLookup m_fixedLookup = nullptr;
  void* m_fixedUser = nullptr;
};

}  // namespace vq
