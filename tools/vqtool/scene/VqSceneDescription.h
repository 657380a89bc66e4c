// The scene description: a small text format from which `vqtool scene build` writes a scene
// package (SceneDescription.txt beside this file describes it). Parsing resolves class names
// through the geom class registry, which must be finalised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZScenePackageWriter.h"

namespace vq::tool {

// The level's stream file, which the package does not carry: the sound engine opens it by the
// name its sound definitions give, from the game's project folder (the folder above the
// package's). Empty when the sound holds no streamed sounds.
struct SceneStreamFile {
  std::string name;  // relative, '/' between its parts, as the definitions name it
  std::vector<std::uint8_t> bytes;
};

// Parses a description. False with `error` as "FILE:LINE: what is wrong" at the first fault.
// Every value is checked against the values its class reads (ZSceneValueTable.h): a name the
// class does not read, or a value of another type, is refused with its line.
// `stream`, when given, receives the stream file of the scene's sound.
bool ParseSceneDescription(const std::string& text, const std::string& fileName, ZSceneDesc& scene,
                           std::string& error, SceneStreamFile* stream = nullptr);

// The values of every geom class that can be made and every controller class, one class a
// line ("  ZDummy: int m_lSettings, vec3 m_vSize, vec3 Position"), sorted by class name:
// the listing SceneDescription.txt carries.
std::string DescribeSceneValues();

}  // namespace vq::tool
