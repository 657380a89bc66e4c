// The script message catalogue: the fixed ids that compiled script modules use for 831
// message names, and the size of the data block each message carries. Ids are consecutive,
// 2048 to 2878, in the order of ScriptMessages.txt; names are lower-case and distinct. The
// scene's message registration asks here first, so a catalogue name always gets its id.
#pragma once

#include <cstdint>

namespace vq {

constexpr int kFirstCatalogueMessageId = 2048;
constexpr int kCatalogueMessageCount = 831;
constexpr int kLastCatalogueMessageId = kFirstCatalogueMessageId + kCatalogueMessageCount - 1;

// The id of a catalogue name, 0 when the name is not in it (or null). The match is exact:
// callers lower-case first.
std::uint16_t FindCatalogueMessage(const char* name);
// The data size in bytes (0 to 68) of a catalogue message; -1 for an id outside 2048-2878.
int GetCatalogueMessageSize(int id);
// The name of a catalogue message; null for an id outside 2048-2878.
const char* GetCatalogueMessageName(int id);

}  // namespace vq
