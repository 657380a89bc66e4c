// What physics reads and writes of the meshes of scene objects, answered by the layer that owns
// the prims and draws them: the renderer installs its source while it lives. Rigid bodies take
// their shape from the vertices of their prims' meshes; vertex extensions write their particles
// into the meshes an object is drawn with. Without a source, rigid bodies take their shape from
// boxes and vertex extensions move nothing.
//
// A prim's meshes are numbered from 0: the sub-prims of a model, or a lone mesh prim itself.
// Positions are in the prim's own space, which is the space of the record that carries it.
// The scene's prim data is shared by every record that names a prim and is never written; an
// object whose vertices move is drawn from editable copies of its meshes.
#pragma once

#include <cstdint>

namespace vq {

class ZBaseGeom;
class ZPrimAccessMesh;

// Bit 23 of a mesh's header flag word: the mesh is neither drawn nor decalled.
constexpr std::uint32_t kMeshFlagHidden = 0x800000;

class IPhysicsMeshSource {
 public:
  virtual ~IPhysicsMeshSource() = default;
  // The number of meshes of the prim; 0 for a prim with none (and for handle 0).
  virtual int GetMeshCount(std::uint32_t prim) = 0;
  // The header flag word of mesh `index` of the prim; 0 when there is no such mesh.
  virtual std::uint32_t GetMeshFlags(std::uint32_t prim, int index) = 0;
  // An accessor of mesh `index` of the prim (unlocked, owned by the caller, who Releases it);
  // null when there is no such mesh or its material gives it no accessor.
  virtual ZPrimAccessMesh* OpenMesh(std::uint32_t prim, int index) = 0;
  // The accessor of the editable copy that mesh `index` of the record's prim is drawn from,
  // borrowed: valid until the record's drawing is next updated, not to be Released. Null when
  // the record is drawn from the shared prim data, or has no copy of that mesh.
  virtual ZPrimAccessMesh* GetDrawnMesh(const ZBaseGeom& record, int index) = 0;
};

// Installs a source (null: none); returns the previous one. Installations nest.
IPhysicsMeshSource* SetPhysicsMeshSource(IPhysicsMeshSource* source);
// The installed source; null without one.
IPhysicsMeshSource* GetPhysicsMeshSource();

}  // namespace vq
