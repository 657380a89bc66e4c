// ZAllocMany, a pool of pre-made copies of a small object (a dropped clip, a cigarette). The
// level holds the copies under the pool's store group; asking the pool for a clone hands out
// the next copy in ring order instead of making a geom, and a copy that has done its job is
// disabled and given back (often by a CTimeOutDelete attached to it).
//
// A ZAllocMany is either a pool or an element (a copy that belongs to a pool). Elements are
// disabled at init stage 1 and live in the store group until handed out; a pool takes the
// store group's children as its elements at init stage 3 (at most capacity of them, in child
// order). Elements before the cursor are in use, those from the cursor on are free, in the
// order they will be handed out. Hand-outs do not check the available count: after capacity
// hand-outs without returns the next one reuses the first element, wherever it is, and the
// count goes below zero.
//
// Scene properties: "m_iCapacity" (0 to 32767), "m_iTakeMessage" (a message id, 0 = none),
// "m_sStoreGroup" (the store group's path below the pool, else below the scene root; none: the
// pool itself) and "m_bElement".
//
// The pool keeps its elements and an element its pool as geom references, so an element that
// was deleted meanwhile leaves an empty slot, never a dangling pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZAllocMany : public ZGROUP, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZAllocMany)

 public:
  // The group's state, then (saved games, pools only) "FreeRef" with each element's
  // reference in array order. Loading reads them back in the same order (the pool is not
  // filled again); once the elements' states are back (init stage 3, or at once when the
  // scene is running) the cursor stands at the first element that is disabled and the
  // available count is the number of disabled elements.
  void Exchange(ISerializerStream* stream, bool writing) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // A pool: "capacity=N available=N cursor=N"; an element: "element".
  void DescribeSelf(std::string& out) const override;
  // ZGEOM's, then every element follows: enabled with the pool or disabled with it.
  void OnEnabledChanged(bool enabled) override;
  // A "ZCigs" pool (by registered name) hides its records that are neither "ZCigs" nor
  // particle emitters and switches its emitters' start-automatically option off
  // (IAutoStartOption); an element is disabled with its subtree; a pool makes its array.
  void OnInitStage1() override;
  // A pool that still needs filling takes the store group's children as its elements.
  void OnInitStage3() override;
  // The element at the cursor, enabled, told the take message and adopted by `group`; the
  // cursor wraps at the capacity. Null for an empty slot.
  ZGEOM* Clone(ZGROUP* group, const char* name, std::uint32_t argument) override;
  // The same, but the group adopts the element first and places it, then it is enabled and
  // told the take message.
  ZGEOM* CloneAt(ZGROUP* group, const ZMat3* matrix, const ZVec3* position, const char* name,
                 std::uint32_t argument) override;
  // The group's copy; from another ZAllocMany also the capacity.
  void CopyFrom(ZGEOM* other) override;

  // CloneAt, then every descendant of the new element takes the local transform of the
  // matching descendant of the pool (both subtrees walked depth first in parallel).
  ZGEOM* CloneAtWithPose(ZGROUP* group, const ZMat3* matrix, const ZVec3* position);
  // Null when `wrap` is false and nothing is available; otherwise the element at the cursor
  // as Clone hands it out (adopted when the requester is a group). Without wrap the cursor is
  // not wrapped, and a cursor at the capacity hands out nothing.
  ZAllocMany* Take(ZGEOM* requester, bool wrap);
  // One more available. With `reorder` the cursor steps back by one and the element moves to
  // the last place of the array, so that it is handed out last.
  void Return(ZAllocMany* element, bool reorder);
  // Called on an element: its pool's Return.
  void Release(bool reorder);

  // The pool's settings (from the scene's properties): capacity, the take message sent to an
  // element when it is handed out, and the group whose children are the elements (0: the
  // pool itself).
  void SetPoolSettings(std::int16_t capacity, std::uint16_t takeMessage, ZGEOMREF storeGroup);
  void SetElement(bool on) { m_bElement = on; }
  bool IsElement() const { return m_bElement; }
  ZAllocMany* GetOwnerPool() const;
  // The element in array slot `i`, null for an empty slot or one out of range.
  ZAllocMany* GetElement(int i) const;

  std::int16_t m_nCapacity = 0;
  std::int16_t m_nAvailable = 0;  // may go below 0 (hand-outs do not check it)
  std::uint16_t m_nCursor = 0;
  ZGEOMREF m_rOwner = 0;  // an element's pool
  std::uint16_t m_TakeMessage = 0;
  bool m_bElement = false;
  ZGEOMREF m_rStoreGroup = 0;
  bool m_bNeedsFill = true;
  std::vector<ZGEOMREF> m_Elements;  // capacity references in hand-out order; 0 = empty
  std::string m_StoreGroupPath;      // resolved into m_rStoreGroup at init stage 3
  bool m_bCountsFromState = false;   // the order came from a saved state; counts follow

 private:
  // Cursor and available count from the elements' disabled flags.
  void RebuildCounts();
  ZAllocMany* TakeAt(int index);
  // `placed`: adopted first, then placed (when both matrix and position are given).
  void HandOut(ZAllocMany* element, ZGROUP* adopter, bool placed, const ZMat3* matrix, const ZVec3* position);
};

}  // namespace vq
