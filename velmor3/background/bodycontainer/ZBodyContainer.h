// ZBodyContainer ("ZGEOM_BodyContainer", "BodyContainer"): a container a dragged body can be
// put into (a dumpster, a freezer, a crate), an event on the container's group. Its kind (0 to
// 2) chooses how the player throws the body in; its lid is open or closed.
//
// This is the least of the level's body containers the player needs: the busy flag, the lid
// state and the kind as level data (and tests) set them, the answer to "ContainerState" (data:
// a payload handle of an std::int32_t* that receives the state) and the lid's "ContainerOpen"
// and "ContainerClose" (which set the state at once; there is no lid animation here), and taking
// a body in: it holds one body, and is full while that body exists.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;

class ZBodyContainer final : public CBaseEvent<ZGEOM> {
 public:
  // Lid states.
  static constexpr std::int32_t kOpen = 0;
  static constexpr std::int32_t kClosed = 1;
  static constexpr std::int32_t kOpening = 2;
  static constexpr std::int32_t kClosing = 3;
  // The kinds a body can be thrown into.
  static constexpr std::int32_t kKindCount = 3;

  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  bool m_bBusy = false;          // taking a body in
  std::int32_t m_nState = kOpen;  // one of the lid states
  std::int32_t m_nKind = 0;       // 0 to kKindCount - 1; level data, checked by its readers
  // Takes the body in (it is hidden inside); false, with a log line, without a body or when
  // the container is full.
  bool TakeBody(ZGEOM* body);
  // It holds a body that still exists.
  bool IsFull() const;

  ZGEOMREF m_rBody = 0;            // the body it holds; 0 none
};

// The geom's "BodyContainer" event; null when it has none.
ZBodyContainer* FindBodyContainer(ZGEOM* geom);
// The message ids it answers (0 until a scene resolves them).
std::uint16_t ContainerStateMessage();
std::uint16_t ContainerOpenMessage();
std::uint16_t ContainerCloseMessage();

// Keeps the class's registration linked into programs that use it.
void LinkBodyContainer();

}  // namespace vq
