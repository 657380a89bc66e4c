// The fixed message catalogue that script modules are compiled against: lower-case names with
// the fixed ids 2048 and up, each with the size in bytes of its message data. Ids below 2048
// are the scene's dynamic message ids and have no fixed size.
#pragma once

#include <cstdint>

namespace vq {

// The catalogue id of an exact lower-case name, or 0 (callers lower-case first).
std::uint16_t FindCatalogueMessage(const char* name);
// The data size of a catalogue id (only the low 16 bits count); -1 below 2048.
int GetCatalogueMessageSize(std::uint32_t id);

}  // namespace vq
