/*
 * Decodes one chunk head at a time into a view of pointers into the caller's buffer, and finds a
 * child of the root by walking the siblings in order. The walk passes the head reader only the
 * bytes left in the root, so a child cannot reach past it. No state is kept between calls, and a
 * view is valid only as long as the buffer.
 */
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"

#include "common/basic/ZByteOrder.h"

namespace vq {
namespace Animation {

namespace ZAnimChunkTreeLocal {
constexpr std::uint32_t kHasChildren = 0x80000000u;
constexpr std::uint32_t kExtendedHead = 0x40000000u;
constexpr std::uint32_t kSizeMask = 0x3fffffffu;
}  // namespace ZAnimChunkTreeLocal
using namespace ZAnimChunkTreeLocal;

// `out` is reset first, but a failure after the size check leaves it partly filled, so use it only
// after true.
bool ReadChunk(const std::uint8_t* at, std::size_t available, ChunkView* out, std::string* error) {
  *out = ChunkView();
  if (available < 8) {
    *error = "a chunk head lies past the end of its parent";
    return false;
  }
  const std::uint32_t sizeWord = LoadLE32(at + 4);
  const std::uint32_t size = sizeWord & kSizeMask;
  // The size counts its own 8 head bytes; a smaller one, such as 0, would also keep the sibling
  // walk from advancing.
  if (size < 8 || size > available) {
    *error = "a chunk of " + std::to_string(size) + " bytes does not fit the " + std::to_string(available) +
             " bytes left";
    return false;
  }
  out->chunk = at;
  out->tag = LoadLE32(at);
  out->size = size;
  if (!(sizeWord & (kHasChildren | kExtendedHead))) {
    out->data = at + 8;
    out->dataSize = size - 8;
    return true;
  }
  if (size < 12) {
    *error = "a chunk's head is longer than the chunk";
    return false;
  }
  const std::uint32_t dataOffset = LoadLE32(at + 8);
  std::uint32_t headBytes = 12;
  if (sizeWord & kHasChildren) {
    headBytes = (sizeWord & kExtendedHead) ? 20 : 16;
    if (size < headBytes) {
      *error = "a chunk's head is longer than the chunk";
      return false;
    }
    if (sizeWord & kExtendedHead) {
      // Widened to 64 bits because word 4 times 4 can exceed 32. A word 4 of 3 skips 12 bytes, so
      // the first child starts at 20 + 12 = 32.
      const std::uint64_t skip = std::uint64_t(LoadLE32(at + 16)) * 4;
      if (headBytes + skip > size) {
        *error = "a chunk's head is longer than the chunk";
        return false;
      }
      headBytes += static_cast<std::uint32_t>(skip);
    }
    out->childCount = LoadLE32(at + 12);
    out->firstChild = at + headBytes;
  }
  if (dataOffset < headBytes || dataOffset > size) {
    *error = "a chunk's data offset " + std::to_string(dataOffset) + " lies outside its " +
             std::to_string(size) + " bytes";
    return false;
  }
  out->data = at + dataOffset;
  out->dataSize = size - dataOffset;
  return true;
}

bool FindRootChild(const std::uint8_t* root, std::size_t size, std::uint32_t tag, ChunkView* out,
                   std::string* error) {
  ChunkView head;
  if (!ReadChunk(root, size, &head, error)) return false;
  *out = ChunkView();
  const std::uint8_t* end = root + head.size;
  // Null without the children bit, but childCount is then 0 and the loop never reads it.
  const std::uint8_t* at = head.firstChild;
  for (std::uint32_t i = 0; i < head.childCount; ++i) {
    ChunkView child;
    if (!ReadChunk(at, static_cast<std::size_t>(end - at), &child, error)) return false;
    if (child.tag == tag) {
      *out = child;
      return true;
    }
    at += child.size;
  }
  return true;
}

}  // namespace Animation
}  // namespace vq
