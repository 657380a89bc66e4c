// The chunk tree of the "anm" resource, walked in place and bounds-checked: word 0 tag; word 1
// size in bits 0-29 with bit 31 = has children and bit 30 = extended head; word 2 the data
// offset (with bit 30 or 31; else the data starts at word 2); word 3 the child count (with
// children); word 4 the number of further words before the first child (with children and
// bit 30). The first child is at word 4, or at word 5 + word 4 with bit 30; a sibling follows
// at start + size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {
namespace Animation {

struct ChunkView {
  const std::uint8_t* chunk = nullptr;
  std::uint32_t tag = 0;
  std::uint32_t size = 0;  // bytes, head included
  const std::uint8_t* data = nullptr;
  std::uint32_t dataSize = 0;
  std::uint32_t childCount = 0;  // 0 without the children bit
  const std::uint8_t* firstChild = nullptr;
};

// Reads the head of the chunk at `at` within `available` bytes; false with a message when it
// does not fit.
bool ReadChunk(const std::uint8_t* at, std::size_t available, ChunkView* out, std::string* error);
// The first child of the root (`size` bytes) with `tag`. False with a message when the root or
// a child before the match is damaged; true with out->chunk null when there is no such child
// (also for a root without children).
bool FindRootChild(const std::uint8_t* root, std::size_t size, std::uint32_t tag, ChunkView* out,
                   std::string* error);

}  // namespace Animation
}  // namespace vq
