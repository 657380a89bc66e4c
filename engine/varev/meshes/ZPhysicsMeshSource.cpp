/*
 * Keeps the installed source as a borrowed pointer: the installer puts the returned one back
 * before its own source dies.
 */
#include "engine/varev/meshes/ZPhysicsMeshSource.h"

namespace vq {

namespace {
IPhysicsMeshSource* g_pMeshSource = nullptr;
}  // namespace

IPhysicsMeshSource* SetPhysicsMeshSource(IPhysicsMeshSource* source) {
  IPhysicsMeshSource* previous = g_pMeshSource;
  g_pMeshSource = source;
  return previous;
}

IPhysicsMeshSource* GetPhysicsMeshSource() { return g_pMeshSource; }

}  // namespace vq
