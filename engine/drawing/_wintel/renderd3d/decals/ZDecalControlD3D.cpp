/*
 * Turns surface marks into decals of the draw object's controller and names them to callers by a
 * number. ProjectDecal makes the decal and its handle; the other calls pass the handle through
 * Resolve, which gives the decal back, or null when the handle is stale or the controller is gone.
 * The state they share is one generation per slot: it changes with each decal made there, so
 * handles of earlier decals stop matching.
 */
#include "engine/drawing/_wintel/renderd3d/decals/ZDecalControlD3D.h"

#include <algorithm>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/decals/ZDecalMarkController.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

namespace decal_control_d3d {

constexpr std::uint32_t kSlotBits = 8;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerationMask = 0xFFFFFFu;

}  // namespace decal_control_d3d

using namespace decal_control_d3d;

ZDecalMarkController* ZDecalControlD3D::Controller() {
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  return shared ? &shared->Draw().GetDecals() : nullptr;
}

void* ZDecalControlD3D::Resolve(std::uint32_t handle) const {
  ZDecalMarkController* decals = Controller();
  const std::uint32_t slot = (handle & kSlotMask) - 1;
  if (!decals || (handle & kSlotMask) == 0 || slot >= std::uint32_t(ZDecalMarkController::kDecals)) return nullptr;
  if ((handle >> kSlotBits) != m_Generations[slot]) return nullptr;
  ZDecalMarkController::Decal* decal = decals->DecalAt(int(slot));
  // A removed decal's slot keeps its generation until it is used again, so an old handle would
  // still match here; a zero prim marks the slot as empty.
  return decal->prim != 0 ? decal : nullptr;
}

std::uint32_t ZDecalControlD3D::ProjectDecal(const ZDecalProjection& p) {
  ZDecalMarkController* decals = Controller();
  const PrimRef prim = p.classMaterial > 0 ? PrimRef(p.classMaterial) : 0;
  if (!decals || prim == 0 || ViewEntryPrim(prim).Type() != primdata::kTypeMesh) return 0;
  // Projected against the face the segment hit.
  ZVec3 e1, e2, n;
  ZVec3::Sub(e1, p.corners[2], p.corners[0]);
  ZVec3::Sub(e2, p.corners[1], p.corners[0]);
  ZVec3::Cross(n, e1, e2);
  // Written as a negation so that a NaN length is refused together with the zero normal of a
  // triangle without area.
  if (!(ZVec3::Length(n) > 0.0f)) return 0;
  ZVec3::Normalize(n);
  const ZVec3 direction{-n.x, -n.y, -n.z};
  const float size = 0.5f * std::max(p.width, p.height);
  ZDecalMarkController::Decal* decal =
      decals->AddDecal(p.point, direction, prim, size, size, p.offsets, true, 0.0f);
  if (!decal) return 0;
  const int slot = decals->IndexOf(decal);
  // Slot 4 at generation 3 gives (3 << 8) | 5 = 0x305. The low byte is at least 1, so the handle
  // is not 0 even when the 24-bit generation wraps.
  m_Generations[slot] = (m_Generations[slot] + 1) & kGenerationMask;
  return (m_Generations[slot] << kSlotBits) | std::uint32_t(slot + 1);
}

void ZDecalControlD3D::SetDecalFade(std::uint32_t handle, float amount) {
  if (auto* decal = static_cast<ZDecalMarkController::Decal*>(Resolve(handle))) Controller()->SetDecalFade(decal, amount);
}

void ZDecalControlD3D::ReleaseDecal(std::uint32_t handle) {
  if (auto* decal = static_cast<ZDecalMarkController::Decal*>(Resolve(handle))) Controller()->QueueRemoval(decal);
}

void ZDecalControlD3D::EditDecalGeometry(std::uint32_t handle, ZDecalGeometryEditor& editor) {
  auto* decal = static_cast<ZDecalMarkController::Decal*>(Resolve(handle));
  if (!decal) return;
  std::vector<float> current;
  for (ZDecalMarkController::ZLink* link = decal->firstLink; link; link = link->decalNext) {
    ZPrimAccessMesh& mesh = *link->mesh;
    const int n = mesh.GetVertexCount();
    current.resize(2 * std::size_t(n));
    mesh.Lock(ZPrimAccess::kLockWrite);
    if (n > 0) mesh.GetTexCoords(0, n, current.data());
    ZDecalGeometry geometry;
    geometry.vertexCount = n;
    // When the link kept no projected coordinates the drawn ones stand in, and both pointers then
    // name one buffer.
    geometry.projected = link->texCoords ? link->texCoords : current.data();
    geometry.current = current.data();
    editor.Edit(geometry);
    if (n > 0) mesh.SetTexCoords(0, n, current.data());
    mesh.Unlock();
  }
}

}  // namespace vq
