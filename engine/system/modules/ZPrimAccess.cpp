/*
 * Keeps the lock flag of a prim accessor and guards access to the mesh blocks in its view. Callers
 * lock, take pointers or run ranged operations, then unlock; the record setters instead start
 * unlocked and take the lock themselves. The current prim access host is one shared pointer,
 * borrowed and null until set.
 */
#include "engine/system/modules/ZPrimAccess.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

namespace prim_access {
IPrimAccessHost* g_pHost = nullptr;
}  // namespace prim_access

void SetPrimAccessHost(IPrimAccessHost* host) { prim_access::g_pHost = host; }

IPrimAccessHost* GetPrimAccessHost() { return prim_access::g_pHost; }

void ZPrimAccess::Release() {
  // Once deleted here the accessor is gone, so nothing may touch it after Release.
  if (!(m_Flags & kFlagNotOwned)) ZDelete(this);
}

int ZPrimAccess::Lock(int mode) {
  (void)mode;
  VQ_ASSERT_MSG(!IsLocked(), "a prim accessor is locked twice");
  m_Flags |= kFlagLocked;
  return 1;
}

void ZPrimAccess::Unlock() {
  VQ_ASSERT_MSG(IsLocked(), "a prim accessor is unlocked without a lock");
  m_Flags &= ~kFlagLocked;
}

// An accessor with no record bound counts as not editable, so the write checks refuse it.
bool ZPrimAccessMesh::IsEditable() const {
  return m_View.record && (m_View.record[kMeshRecordFlags] & kMeshFlagEditable) != 0;
}

void ZPrimAccessMesh::RequireLocked() const { VQ_ASSERT_MSG(IsLocked(), "a mesh is read without the lock"); }

void ZPrimAccessMesh::RequireWritable() const {
  VQ_ASSERT_MSG(IsLocked(), "a mesh is written without the lock");
  VQ_ASSERT_MSG(IsEditable(), "a mesh that is no editable copy is written");
}

void ZPrimAccessMesh::RequireVertexRange(int first, int n) const {
  // The sum is taken in 64 bits: first = 2147483647 with n = 1 would overflow an int and could
  // pass as negative. An empty range at the very end passes.
  VQ_ASSERT_MSG(first >= 0 && n >= 0 && std::int64_t(first) + n <= std::int64_t(m_View.vertexCount),
                "a vertex range past the mesh's vertex count");
}

// The triangle count rounds down, so 7 indices give 2 triangles and first = 1, n = 2 is refused.
void ZPrimAccessMesh::RequireTriangleRange(int first, int n) const {
  VQ_ASSERT_MSG(first >= 0 && n >= 0 && std::int64_t(first) + n <= std::int64_t(GetTriangleCount()),
                "a triangle range past the mesh's triangle count");
}

const std::uint8_t* ZPrimAccessMesh::GetVertexData() const {
  RequireLocked();
  return m_View.vertices;
}

std::uint8_t* ZPrimAccessMesh::GetVertexDataWritable() {
  RequireWritable();
  return m_View.vertices;
}

const std::uint8_t* ZPrimAccessMesh::GetIndexBlock() const {
  RequireLocked();
  return m_View.indexBlock;
}

std::uint8_t* ZPrimAccessMesh::GetIndexBlockWritable() {
  RequireWritable();
  return m_View.indexBlock;
}

void ZPrimAccessMesh::StoreRecordBytes(std::uint32_t offset, const void* bytes, std::size_t size) {
  VQ_ASSERT_MSG(!IsLocked(), "mesh values are set on a locked accessor");
  VQ_ASSERT_MSG(IsEditable(), "mesh values are set on a mesh that is no editable copy");
  VQ_ASSERT(offset + size <= m_View.recordSize);
  // Lock and Unlock are virtual, so a subclass's overrides also run around this write.
  Lock(kLockWrite);
  std::memcpy(m_View.record + offset, bytes, size);
  Unlock();
}

void ZPrimAccessMesh::SetVariant(std::uint8_t variant) { StoreRecordBytes(kMeshRecordVariant, &variant, 1); }

void ZPrimAccessMesh::SetLevelMask(std::uint8_t mask) { StoreRecordBytes(kMeshRecordPassMask, &mask, 1); }

void ZPrimAccessMesh::SetMeshValues(std::uint32_t a, std::uint32_t b) {
  std::uint8_t bytes[8];
  // Shifting fixes little-endian order on any host: 0x11223344 is stored as 44 33 22 11. One
  // 8-byte store covers both values because they are adjacent.
  for (int i = 0; i < 4; ++i) {
    bytes[i] = std::uint8_t(a >> (8 * i));
    bytes[4 + i] = std::uint8_t(b >> (8 * i));
  }
  StoreRecordBytes(kMeshRecordValueA, bytes, 8);
}

}  // namespace vq
