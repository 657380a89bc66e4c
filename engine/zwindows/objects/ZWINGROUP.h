// ZWINGROUP: a 2D container of the window system, a group whose children are window objects
// and further window groups. Positions are pixels (y down), as for window objects; moving a
// group marks every window object below it dirty, so each rebuilds its cached transform at its
// next draw. A group answers the window input message (0x8000, ZWindowEvent.h) with HandleInput
// and hit-tests its children for the window manager's picking.
//
// Child order: a group lists its child groups first, then the other children; the "children"
// operations below (SetChildrenText, SetChildrenAlpha, SetChildrenLineSpacing) walk back from
// the last child while the record is not a group, so they reach the direct leaves only.
#pragma once

#include <cstdint>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"

namespace vq {

class ZWINDOWS;
struct ZWindowEvent;

class ZWINGROUP : public ZGROUP {
  VQ_GEOM_CLASS(ZWINGROUP)

 public:
  static constexpr std::int32_t kClassConstant = 0x10002E;

  // The standard stage, then rotation to identity.
  void OnInitStage0() override;
  // When the position changes, every descendant window object is marked dirty.
  void SetPosition(const ZVec3& position) override;
  // Message 0x8000: the event's handled flag = HandleInput (event); others: the default.
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void CopyFrom(ZGEOM* other) override;

  // --- The window group's own operations (in their slot order)
  // The enclosing window manager: cached once found; the group itself when it is one, else
  // its parent window group's answer; null when there is none.
  virtual ZWINDOWS* GetWindowManager();
  // False: plain groups handle no input (controls and windows do).
  virtual bool HandleInput(ZWindowEvent& event);
  // `point` is a screen point in the parent's frame (pixels, y down). Moves it into the
  // group's frame and lets every child take part in list order: disabled children never,
  // hidden ones only with m_bPickHidden; child groups recurse, window objects run HitTest.
  // True when some object below took the pick.
  virtual bool HitTestChildren(ZWinPickRecord& pick, const ZVec3& point, const ZMat3& matrix);
  // Recomputes the bounds and lets a parent window group realign too; queues the record for
  // re-placing as ZWINOBJ::Realign does.
  virtual void Realign();
  // The box (pixels, in the group's frame, y as the record's) of the children that are
  // neither hidden nor disabled; false, with centre and half size 0, when none counts.
  virtual bool GetChildrenExtent(ZVec3& center, ZVec3& halfSize);
  // The text of every direct text child (ZWINOBJ::TakeText; plain window objects ignore it).
  virtual void SetChildrenText(const char* text);
  virtual void SetChildrenAlpha(std::uint8_t alpha);
  virtual void SetChildrenLineSpacing(int pixels);
  virtual void SetPickHidden(std::int32_t value) { m_bPickHidden = value; }

  // The window manager answers itself here (ZWINDOWS overrides it); null for other groups.
  virtual ZWINDOWS* AsWindowManager() { return nullptr; }
  // Marks every window object below the group dirty.
  void MarkDescendantsDirty();

  ZWINDOWS* m_pWindowManager = nullptr;  // cached; null until first found
  std::int32_t m_bPickHidden = 0;        // non-zero: hidden children take part in hit tests
};

// The direct leaf children of a group, last first, while the records are not groups.
template <class Visit>
void ForEachDirectLeaf(const ZGROUP& group, Visit&& visit) {
  for (ZBaseGeom* r = group.GetLastChild(); r && ZGROUP::IsNonGroupRecord(r);) {
    ZBaseGeom* prev = r->GetPrevSibling();
    visit(r);
    r = prev;
  }
}

}  // namespace vq
