/*
 * Makes accessors for legacy meshes, handing back null when binding fails, and numbers their
 * editable copies.
 */
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessOldMeshD3D.h"

#include "common/basic/ZByteOrder.h"

namespace vq {

std::uint32_t ZPrimAccessOldMeshD3D::s_NextSerial = 0;

ZPrimAccessOldMeshD3D* ZPrimAccessOldMeshD3D::Create(PrimRef prim) {
  return Bound(ZNEW ZPrimAccessOldMeshD3D(prim));
}

ZPrimAccessMeshD3D<ZPrimAccessMesh>* ZPrimAccessOldMeshD3D::MakeSibling() const {
  return ZNEW ZPrimAccessOldMeshD3D(m_Prim);
}

// The increment is not atomic, so copies must not be made on two threads at once.
void ZPrimAccessOldMeshD3D::StampCopy(std::uint8_t* record) {
  StoreLE32(record + primdata::mesh::kSerial, s_NextSerial++);
}

}  // namespace vq
