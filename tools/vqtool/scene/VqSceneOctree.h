// The scene compiler's octree data ("oct", layout in ZCollisionWintel.h): the static geoms of the
// scene's rooms in layer octrees, and the collision octrees of the solid meshes.
//
// Solid meshes are the type-8 meshes with a collision flag word (PrimDescription.txt,
// "collision") and the strip meshes (type 0) that geoms draw whose collision flag word is not 0. Every model
// holding a solid type-8 mesh gets a mesh octree record: a strip entry for each run of up to 32
// triangles of each solid mesh (word 0 the run's first triangle, word 1 the mesh), boxed by those
// triangles in the model's own space. Every solid strip mesh gets one of its own: a strip entry
// for each run of up to 17 vertices of each of its strips (ZCollisionPayloadWriter::
// ForEachStripRun), boxed by the run's vertices in the mesh's space. The prim's collision octree
// field is set to the odd value that names the record, in the prim data the package carries:
// the value is an offset into this scene's octree data, so only the scene build can fill it
// (`vqtool prm build`, which writes prim data for no scene in particular, leaves it 0).
//
// Layer octrees: the root and every room (ZROOM) keep five layer chunks, one per render node
// type (ZSTDOBJ 0, ZLIGHT 1, ZGROUP 3, tree groups 4), written in the order the load walks the
// scene (depth first from the root). A room's layer n holds the geoms of node type n whose
// nearest room (or the root) it is, that are not dynamic nor below a dynamic group and whose
// render prim has bounds (a model or a legacy mesh); each is boxed in the room's frame by the
// sphere around its prim's bounds, so that a geom turned at run time (a key track) stays
// inside its box. Items are geom ids (1 .. N in the package's order), which the load maps to
// the geoms' references.
//
// Nothing is compiled for a scene without solid meshes: its package carries no octree data.
#pragma once

#include <string>

#include "engine/enginedata/package/ZScenePackageWriter.h"

namespace vq::tool {

// Fills scene.octree (and sets the solid models' and strip meshes' octree fields in
// scene.primitives). False with
// `error` when the prim data cannot be read or a tree does not fit the compiled format.
bool CompileSceneOctree(ZSceneDesc& scene, std::string& error);

}  // namespace vq::tool
