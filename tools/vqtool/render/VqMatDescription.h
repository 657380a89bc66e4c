// The material description: a text of ours that names material classes and materials with
// their parameter lists and is written as material data through ZMaterialDataWriter
// (MatDescription.txt beside this file describes it). Classes take indices 1, 2, ... and
// materials ids 1, 2, ... as they are declared; a material names a class declared above it.
#pragma once

#include <string>

#include "engine/drawing/material/ZMaterialDataWriter.h"

namespace vq::tool {

// Adds the classes and materials of `text` to `writer`. False with `error` ("FILE:LINE: what")
// on the first fault; the writer then holds part of the description and must not be written.
bool ParseMatDescription(const std::string& text, const std::string& fileName, ZMaterialDataWriter& writer,
                         std::string& error);

}  // namespace vq::tool
