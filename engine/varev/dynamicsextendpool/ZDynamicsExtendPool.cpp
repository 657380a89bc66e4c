/*
 * Owns the bone and vertex extensions and fills them from a scene's block. Loading parses the
 * whole block before it touches a pool, so a refused block leaves the pools as they were. It then
 * replaces the contents of both and initialises the extensions in entry order, which needs both
 * pool instances to exist beforehand.
 */
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"

#include <string>

#include "common/basic/ZLog.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"

namespace vq {

static ZComponentRegistrationOf<ZBoneExtendPool> s_BoneExtendPoolRegistration("ZBoneExtendPool", "");
static ZComponentRegistrationOf<ZVertexExtendPool> s_VertexExtendPoolRegistration("ZVertexExtendPool", "");

// Drops the extensions held so far, so pointers taken from Get before this call must not be used
// after it.
void ZBoneExtendPool::Allocate(std::uint16_t count) {
  m_Extensions.clear();
  for (std::uint16_t i = 0; i < count; ++i) m_Extensions.push_back(std::make_unique<ZBoneExtend>());
}

ZBoneExtend* ZBoneExtendPool::Get(std::uint16_t index) const {
  return index < m_Extensions.size() ? m_Extensions[index].get() : nullptr;
}

void ZVertexExtendPool::Allocate(std::uint16_t count) {
  m_Extensions.clear();
  for (std::uint16_t i = 0; i < count; ++i) m_Extensions.push_back(std::make_unique<ZVertexExtend>());
}

ZVertexExtend* ZVertexExtendPool::Get(std::uint16_t index) const {
  return index < m_Extensions.size() ? m_Extensions[index].get() : nullptr;
}

ZBoneExtendPool* GetBoneExtendPool() { return ZBoneExtendPool::Instance(); }
ZVertexExtendPool* GetVertexExtendPool() { return ZVertexExtendPool::Instance(); }

bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) {
  ZBoneExtendPool* bonePool = GetBoneExtendPool();
  ZVertexExtendPool* vertexPool = GetVertexExtendPool();
  if (!bonePool || !vertexPool) {
    Log("Dynamics extensions: no extension pools to load into");
    return false;
  }
  ZDynamicsExtendBlock parsed;
  std::string error;
  if (!ZDynamicsExtendBlock::Read(block, size, parsed, error)) {
    Log("Dynamics extensions: the block is refused: %s", error.c_str());
    return false;
  }
  bonePool->Allocate(parsed.boneCount);
  vertexPool->Allocate(parsed.vertexCount);
  std::uint16_t bones = 0, vertices = 0;
  for (std::size_t e = 0; e < parsed.entries.size(); ++e) {
    const ZDynamicsExtendEntry& entry = parsed.entries[e];
    // Each kind has its own running index: entries bone, vertex, bone take bone 0, vertex 0 and
    // bone 1. The casts give both branches one type.
    ZDynamicsExtend* extension = entry.kind == 0 ? static_cast<ZDynamicsExtend*>(bonePool->Get(bones++))
                                                 : static_cast<ZDynamicsExtend*>(vertexPool->Get(vertices++));
    // A refusal ends the load with the pools at full size: earlier entries stay initialised, later
    // ones remain as Allocate made them.
    if (!extension->Init(entry.desc, entry.mappers)) {
      Log("Dynamics extensions: entry %zu (a %s extension) refuses its description", e,
          entry.kind == 0 ? "bone" : "vertex");
      return false;
    }
    // The sleep energy is not part of the description, so Init does not receive it.
    extension->SetSleepEnergy(entry.sleepEnergy);
  }
  Log("Dynamics extensions: %u bone and %u vertex extensions", unsigned(parsed.boneCount),
      unsigned(parsed.vertexCount));
  return true;
}

}  // namespace vq
