// The prim description: a text of ours that names meshes, models, bone records, lights, boxes,
// flat areas and sprite prims and is written as prim data through ZPrimDataWriter (PrimDescription.txt
// beside this file describes it). Each named prim takes the next handle of the writer as it is
// declared; a name can only refer to one declared above it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/drawing/prim/ZPrimDataWriter.h"

namespace vq::tool {

// The prims a description declared: each name with the handle of its prim record, in the
// order of the description (the roots a scene refers to).
struct ZPrimDescNames {
  std::map<std::string, PrimRef> handles;
  std::vector<std::string> order;
};

// Adds the prims of `text` to `writer`. False with `error` ("FILE:LINE: what") on the first
// fault; the writer then holds part of the description and must not be written.
bool ParsePrimDescription(const std::string& text, const std::string& fileName, ZPrimDataWriter& writer,
                          ZPrimDescNames& names, std::string& error);

}  // namespace vq::tool
