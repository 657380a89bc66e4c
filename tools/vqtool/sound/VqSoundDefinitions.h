// The level's sound-definition block ("snd") from the definitions section of a sound
// description (SoundDescription.txt), and its dump as JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vq::tool {

struct SoundDefinitionBlock {
  std::vector<std::uint8_t> bytes;
  std::map<std::string, std::uint32_t> ids;  // every named record's id (its byte offset)
};

// Builds the block of a description's definition statements. Lines whose first word
// `otherSection` accepts belong to another part of the description and are skipped. A sample's
// `wave` may name a sound of `waves` (the banks' sounds and their header offsets) in place of
// an offset. `name` prefixes errors ("NAME:LINE: what"). False with `error` set on any fault.
bool BuildSoundDefinitions(const std::string& text, const std::string& name, SoundDefinitionBlock& out,
                           std::string& error,
                           const std::function<bool(const std::string&)>& otherSection = nullptr,
                           const std::map<std::string, std::uint32_t>* waves = nullptr);

// The block read through the engine's checks and printed record by record as JSON. False
// with `error` when the engine refuses the block.
bool DumpSoundDefinitions(const std::vector<std::uint8_t>& block, std::string& json, std::string& error);

}  // namespace vq::tool
