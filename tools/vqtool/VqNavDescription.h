// The navigation description (NavDescription.txt): the text `vqtool nav build` turns into a
// navigation payload through ZNavMeshWriter; shared with the tests and the fuzz seed writer.
#pragma once

#include <string>

#include "engine/navigation/mesh/ZNavMeshWriter.h"

namespace vq::tool {

// Reads the description `text` (named `file` in messages) into `source`. False with `error`
// as "FILE:LINE: what is wrong".
bool ParseNavDescription(const std::string& text, const std::string& file, ZNavMeshSource& source, std::string& error);

}  // namespace vq::tool
