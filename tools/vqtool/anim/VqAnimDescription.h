// The animation description: a small text format from which `vqtool anm build` writes an
// animation resource (AnimationDescription.txt beside this file describes it). Tracks are
// given as plain keys, one frame a line, and encoded by the project's track encoder.
#pragma once

#include <string>

#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"

namespace vq::tool {

// Parses a description into `desc` (track streams encoded). False with `error` as
// "FILE:LINE: what is wrong" at the first fault.
bool ParseAnimDescription(const std::string& text, const std::string& fileName, ZAnimResourceDesc& desc,
                          std::string& error);

}  // namespace vq::tool
