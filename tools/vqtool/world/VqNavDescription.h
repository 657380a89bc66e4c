// The navigation description (NavDescription.txt): the text `vqtool nav build` turns into a
// navigation payload through ZNavMeshWriter; shared with the tests and the fuzz seed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/navigation/mesh/ZNavMeshWriter.h"

namespace vq::tool {

// The line (from 1) of each statement the source was read from, to name it in later errors.
struct NavDescriptionLines {
  std::vector<int> m_Graphs;                 // per graph: its 'graph {' line
  std::vector<std::vector<int>> m_Polygons;  // per graph, per polygon
  std::vector<int> m_Doors;
  int m_Last = 0;                            // the description's last line
  // The line of the item a writer error is about; 0 when it is about no one item.
  int LineOf(const ZNavSourcePlace& place) const;
};

// Reads the description `text` (named `file` in messages) into `source`. False with `error`
// as "FILE:LINE: what is wrong". `lines`, when given, gets each statement's line.
bool ParseNavDescription(const std::string& text, const std::string& file, ZNavMeshSource& source, std::string& error,
                         NavDescriptionLines* lines = nullptr);

// Parses the description and writes its payload. False with `error` as "FILE:LINE: what is
// wrong" (a limit the whole description goes beyond is reported at its last line).
bool BuildNavDescription(const std::string& text, const std::string& file, std::vector<std::uint8_t>& payload,
                         std::size_t& graphs, std::string& error);

}  // namespace vq::tool
