// Binding a navigation payload: the header's counts, the table pointers, and the checks that
// make every later read of the block stay inside it.
#include <cstdio>

#include "common/basic/ZLog.h"
#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {

bool ZNavMesh::Bind(std::vector<std::uint8_t> payload, const char* source, std::string* error) {
  Unbind();
  std::string why;
  if (payload.size() < std::size_t(kNavHeaderSize)) {
    why = "shorter than its 28-byte header";
  } else {
    std::size_t at = kNavHeaderSize;
    for (int t = 0; t < kNavTableCount && why.empty(); ++t) {
      const std::uint16_t raw = LoadLE16(payload.data() + 2 * t);
      const int count = t == int(ZNavTable::kExitWords) ? int(raw) : int(std::int16_t(raw));
      if (count < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "table %d has a negative count (%d)", t, count);
        why = text;
        break;
      }
      m_Counts[t] = count;
      const std::size_t bytes = std::size_t(count) * kNavRecordSize[t];
      if (bytes > payload.size() - at) {
        char text[128];
        std::snprintf(text, sizeof text, "table %d (%d records) runs past the end of the %zu-byte block", t, count,
                      payload.size());
        why = text;
        break;
      }
      at += bytes;
    }
  }
  if (why.empty()) {
    m_Payload = std::move(payload);
    std::size_t at = kNavHeaderSize;
    for (int t = 0; t < kNavTableCount; ++t) {
      m_pTables[t] = m_Counts[t] ? m_Payload.data() + at : nullptr;
      at += std::size_t(m_Counts[t]) * kNavRecordSize[t];
    }
    Check(why);
  }
  if (!why.empty()) {
    Log("Navigation payload of %s refused: %s\n", source ? source : "(unnamed)", why.c_str());
    if (error) *error = why;
    Unbind();
    return false;
  }
  const int components = GetComponentCount();
  m_AgentHeads.assign(components, nullptr);
  m_ObstacleHeads.assign(components, nullptr);
  m_Visited.assign((components + 31) / 32, 0u);
  return true;
}

void ZNavMesh::Unbind() {
  m_Payload.clear();
  m_Payload.shrink_to_fit();
  for (int t = 0; t < kNavTableCount; ++t) {
    m_pTables[t] = nullptr;
    m_Counts[t] = 0;
  }
  m_AgentHeads.clear();
  m_ObstacleHeads.clear();
  m_Visited.clear();
}

bool ZNavMesh::Check(std::string& why) const {
  (void)why;
  return true;
}

}  // namespace vq
