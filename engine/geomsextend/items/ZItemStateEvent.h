// What a template asks of the "ItemState*" event on one of its state geoms beyond messages:
// whether the state geom becomes the item's attach box. The item-state event class implements
// it; an event without it is no attach box.
#pragma once

namespace vq {

class IItemStateEvent {
 public:
  virtual ~IItemStateEvent() = default;
  virtual bool IsAttachBox() const = 0;
};

}  // namespace vq
