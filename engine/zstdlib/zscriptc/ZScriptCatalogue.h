// The fixed message catalogue that script modules are compiled against: 831 lower-case names
// with the consecutive ids 2048 to 2878 (in the order of ScriptMessages.txt), each with the
// size in bytes of its message data. Ids below 2048 are the scene's dynamic message ids and
// have no fixed size. The scene's message registration asks here first, so a catalogue name
// always gets its catalogue id.
#pragma once

#include <cstdint>

namespace vq {

constexpr int kFirstCatalogueMessageId = 2048;
constexpr int kCatalogueMessageCount = 831;
constexpr int kLastCatalogueMessageId = kFirstCatalogueMessageId + kCatalogueMessageCount - 1;
// The largest data size of a catalogue message.
constexpr int kMaxCatalogueMessageSize = 68;

// The catalogue id of an exact lower-case name, or 0 (also for null; callers lower-case first).
std::uint16_t FindCatalogueMessage(const char* name);
// The data size (0 to 68) of a catalogue id (only the low 16 bits count); -1 below 2048 and
// above 2878.
int GetCatalogueMessageSize(std::uint32_t id);
// The name of a catalogue id (only the low 16 bits count); null outside 2048-2878.
const char* GetCatalogueMessageName(std::uint32_t id);

}  // namespace vq
