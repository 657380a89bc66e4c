// The post-filter resources of a scene description (SceneDescription.txt, "Post-filter
// resources"): one statement "postfilter KIND ID ..." at the top level, with a block of lines
// for palettes, sets, boxes and keys. A builder takes the opening line, then each line of the
// block, and gives the resource's id and bytes at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

class VqPostFilterBuilder {
 public:
  VqPostFilterBuilder();
  ~VqPostFilterBuilder();
  // The "postfilter ..." line; `opensBlock` says whether lines up to a "}" follow. False with
  // `why` for a line that is not one.
  bool Begin(const std::vector<DescriptionToken>& t, bool& opensBlock, std::string& why);
  // One line of the block.
  bool Line(const std::vector<DescriptionToken>& t, std::string& why);
  // The resource, once the block is closed (or the one-line statement read).
  bool End(std::uint32_t& id, std::vector<std::uint8_t>& bytes, std::string& why);

 private:
  struct State;
  std::unique_ptr<State> m;
};

}  // namespace vq::tool
