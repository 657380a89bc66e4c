// The sound graph part of a sound description (SoundDescription.txt, "The sound graph"): the
// statements `room`, `portal`, `link` and `via`, read one line at a time beside the other
// parts' statements, turned into what the writer takes (VqSoundGraphWrite.h); and the JSON dump of
// a sound graph file as the engine reads it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/vqtool/sound/VqSoundGraphWrite.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

class VqSoundGraphDescription {
 public:
  enum class EResult { kNotMine, kRead, kError };
  // One statement's words: kNotMine when its first word is none of this part's, kError with
  // the reason in `error` (without the file and line, which the caller adds).
  EResult Statement(const std::vector<DescriptionToken>& tokens, std::string& error);
  bool HasGraph() const { return !m_Contents.rooms.empty(); }
  const VqSoundGraphContents& Contents() const { return m_Contents; }

 private:
  bool Room(const std::vector<DescriptionToken>& tokens, std::string& error);
  bool Portal(const std::vector<DescriptionToken>& tokens, std::string& error);
  bool FindRoom(const std::string& name, std::uint32_t& index, std::string& error) const;
  bool FindPortal(const std::string& name, std::uint32_t& index, std::string& error) const;

  VqSoundGraphContents m_Contents;
  std::map<std::string, std::uint32_t> m_Rooms, m_Portals;
};

// The file read through the engine's sound graph reader, as JSON; false, with the reader's
// message in `error`, when it refuses the file.
bool DumpSoundGraph(const std::vector<std::uint8_t>& bytes, std::string& json, std::string& error);

}  // namespace vq::tool
