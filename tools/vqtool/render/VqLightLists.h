// The level's light lists, made when a scene is built: which lights light which geoms, in the
// block the scene's light-list user reads (CListUser.h gives its layout).
//
// A light flagged "lightlisted" lights the geoms of the ZSTDOBJ family (characters among them)
// with a render prim that stand in its room: the nearest enclosing ZROOM,
// or the scene's root room. Each of them is flagged "lightlisted" too and gets a list naming
// its lights; each light's list names its geoms, so that every link is listed both ways. How
// far a light reaches is left to the lighting, which weighs every listed light by its range;
// a geom that moves has its list made again at run time.
#pragma once

#include <string>

#include "engine/enginedata/package/ZScenePackageWriter.h"

namespace vq::tool {

// Fills scene.lightLists and the geoms' light-list ids and flags; nothing when no light is
// flagged "lightlisted". The lists name records by where a load places them, so they are made
// from the scene as it is written, after every change to its geoms. False with `error` set when the scene's package cannot be written or
// a list would hold more than a list takes.
bool CompileLightLists(ZSceneDesc& scene, std::string& error);

}  // namespace vq::tool
