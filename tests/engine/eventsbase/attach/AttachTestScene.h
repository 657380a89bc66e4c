// The linked-object scene with what the scene events need beside it: a message registry and an
// event walk stepped frame by frame, and events made by routine-class name.
#pragma once

#include <cstdint>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/zstdlib/containers/CCom.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq::test {

class AttachEventTest : public LinkedTest {
 protected:
  AttachEventTest();
  ~AttachEventTest() override;
  // A new event of the routine class, attached to `owner` and run to the running state; null
  // when it ended.
  template <class T>
  T* Start(ZGEOM* owner, const char* className) {
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), className);
    if (!entry) return nullptr;
    ZEventBase* event = entry->Create();
    if (!event || !owner->AttachEvent(event)) return nullptr;
    return static_cast<T*>(AdvanceEventToStage(event, 5, true));
  }
  std::uint16_t Id(const char* message) { return registry.Register(message); }
  // One walk of the event lists, 1/30 s later.
  void Frame();

  ZMessageNameRegistry registry;
  CCom levelValues;  // the level's named values
};

}  // namespace vq::test
