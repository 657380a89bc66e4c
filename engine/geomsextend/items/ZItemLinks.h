// What items need of two scene-event subsystems: the vision checks, which hold free seeable
// items among their seeables, and the object actions, which offer an item's pickup to the
// characters near it. The vision system installs its side while a level's instance lives
// (without one, an item keeps its own flags); the object actions are the default side of the
// actions link. Tests install their own.
#pragma once

#include <cstdint>

namespace vq {

class ZEventBase;
class ZGEOM;
class ZItem;

class IItemVision {
 public:
  virtual ~IItemVision() = default;
  // The item enters or refreshes its seeable entry (its vision index is set).
  virtual void UpdateItem(ZItem& item) = 0;
  // The item leaves the seeables (its vision index becomes 255).
  virtual void RemoveItem(ZItem& item) = 0;
};

class IItemActions {
 public:
  virtual ~IItemActions() = default;
  // The geom's object action of that kind, or null.
  virtual ZEventBase* FindAction(ZGEOM& geom, int kind) = 0;
  // A new object action on the geom, set up with kind, text and priority; null when none can
  // be made.
  virtual ZEventBase* AddAction(ZGEOM& geom, int kind, const char* text, int priority) = 0;
  // `action` is one FindAction or AddAction answered.
  virtual void SetText(ZEventBase* action, const char* text) = 0;
  virtual void SetKind(ZEventBase* action, int kind, int priority) = 0;
  virtual void SetEnabled(ZEventBase* action, bool on) = 0;
};

// Install (or with null remove) the subsystem's side; each returns the previous one.
IItemVision* SetItemVision(IItemVision* vision);
IItemVision* FindItemVision();
IItemActions* SetItemActions(IItemActions* actions);
IItemActions* FindItemActions();

}  // namespace vq
