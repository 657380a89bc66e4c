// The scene description: a small text format from which `vqtool scene build` writes a scene
// package (SceneDescription.txt beside this file describes it). Parsing resolves class names
// through the geom class registry, which must be finalised.
#pragma once

#include <string>

#include "engine/enginedata/package/ZScenePackageWriter.h"

namespace vq::tool {

// Parses a description. False with `error` as "FILE:LINE: what is wrong" at the first fault.
bool ParseSceneDescription(const std::string& text, const std::string& fileName, ZSceneDesc& scene,
                           std::string& error);

}  // namespace vq::tool
