// Dynamics descriptions (DynamicsDescription.txt): the text form of a scene's dynamics block,
// parsed into the block's entries; and the check a built block must pass, the scene load's
// own (the block reads, and every extension takes its description and mappers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"

namespace vq::tool {

// False with "FILE:LINE: what" in `error`.
bool ParseFdxDescription(const std::string& text, const std::string& fileName,
                         std::vector<ZDynamicsExtendEntry>& out, std::string& error);
// False with the reason in `error` when the block would not load.
bool CheckFdxBlock(const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace vq::tool
