// The installed ragdoll pool: the render module installs the level's pool while a scene is up.
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

namespace {
IRagdollPool* g_pRagdollPool = nullptr;
}

IRagdollPool* GetRagdollPool() { return g_pRagdollPool; }

IRagdollPool* SetRagdollPool(IRagdollPool* pool) {
  IRagdollPool* previous = g_pRagdollPool;
  g_pRagdollPool = pool;
  return previous;
}

}  // namespace vq
