// Writes the packed resource tree that ResourceCollection reads (the scene's "loc" file):
// entries sorted without regard to case, each node's name offsets, texts, object references
// and nested folders, little-endian. Used by the content tools and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

struct ZResourceDesc {
  std::string name;
  bool hasText = false;
  std::string text;
  bool hasSecondText = false;
  std::string secondText;
  bool hasObject = false;
  std::uint32_t object = 0;
  bool isFolder = false;
  std::vector<ZResourceDesc> children;  // a folder's entries, in any order
};

// Appends the tree of `entries` (the root node) to `out`. False, with `error` set, when a node
// holds more than 255 entries, two names differ only in case, or a name holds a '/'.
bool WriteResourceTree(const std::vector<ZResourceDesc>& entries, std::vector<std::uint8_t>& out,
                       std::string& error);

}  // namespace vq
