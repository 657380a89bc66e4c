/*
 * Keeps the two links through which items reach the vision checks and the object actions, and
 * supplies the default side of the second one. That default turns each request into calls on a
 * ZAction event of the item's geom. The setters swap a raw pointer and return the old one, so an
 * installer can put back what it replaced.
 */
#include "engine/geomsextend/items/ZItemLinks.h"

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

namespace itemlinks {

// The items' side of the object actions: the pickup is a "ZGEOM_Action" on the item's geom whose
// type is the action kind and whose first value is the priority.
class ZItemObjectActions final : public IItemActions {
 public:
  ZEventBase* FindAction(ZGEOM& geom, int kind) override {
    auto* any = static_cast<ZAction*>(geom.GetEventByName("Action"));
    return any ? any->FindAction(nullptr, 0, kind, 0) : nullptr;
  }
  ZEventBase* AddAction(ZGEOM& geom, int kind, const char* text, int priority) override {
    ZEventBase* event = geom.AddEvent("ZGEOM_Action");
    if (!event) return nullptr;
    // The ref is taken before Setup and looked up again after it, so the caller gets what the ref
    // stands for once the action is set up.
    const ZEVENTREF ref = event->GetRef();
    static_cast<ZAction*>(event)->Setup(text, nullptr, kind, 0, 0, std::uint32_t(priority), 0, 0);
    return GetActionFromRef(ref);
  }
  void SetText(ZEventBase* action, const char* text) override { static_cast<ZAction*>(action)->SetPromptText(text); }
  void SetKind(ZEventBase* action, int kind, int priority) override {
    static_cast<ZAction*>(action)->SetType(kind);
    static_cast<ZAction*>(action)->SetValue(std::uint32_t(priority));
  }
  void SetEnabled(ZEventBase* action, bool on) override {
    if (on) {
      static_cast<ZAction*>(action)->Enable();
    } else {
      static_cast<ZAction*>(action)->Disable();
    }
  }
};

ZItemObjectActions s_ObjectActions;
IItemVision* s_pVision = nullptr;
IItemActions* s_pActions = nullptr;

}  // namespace itemlinks

// The link does not own the object: whoever installs it must keep it alive until it is replaced or
// removed.
IItemVision* SetItemVision(IItemVision* vision) {
  IItemVision* previous = itemlinks::s_pVision;
  itemlinks::s_pVision = vision;
  return previous;
}

IItemVision* FindItemVision() { return itemlinks::s_pVision; }

IItemActions* SetItemActions(IItemActions* actions) {
  // This is null while the default side is in use; passing that null back later restores the
  // default.
  IItemActions* previous = itemlinks::s_pActions;
  itemlinks::s_pActions = actions;
  return previous;
}

// Never null, unlike FindItemVision, whose callers must expect a null.
IItemActions* FindItemActions() { return itemlinks::s_pActions ? itemlinks::s_pActions : &itemlinks::s_ObjectActions; }

}  // namespace vq
