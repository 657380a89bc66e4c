// Item types: every item kind of the game has a fixed number, and a level names an item's
// template after its kind, so a template's type is looked up from its own name (case-blind).
// Only the kinds the player's hand and inventory rules tell apart are known here so far; any
// other name has no type (0).
#pragma once

#include <cstdint>

namespace vq {

// The item type of a template name; 0 (no type) for null or a name not known.
std::int32_t ItemTypeByName(const char* name);

}  // namespace vq
