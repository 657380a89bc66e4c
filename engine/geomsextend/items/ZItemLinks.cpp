#include "engine/geomsextend/items/ZItemLinks.h"

namespace vq {

namespace itemlinks {
IItemVision* s_pVision = nullptr;
IItemActions* s_pActions = nullptr;
}  // namespace itemlinks

IItemVision* SetItemVision(IItemVision* vision) {
  IItemVision* previous = itemlinks::s_pVision;
  itemlinks::s_pVision = vision;
  return previous;
}

IItemVision* FindItemVision() { return itemlinks::s_pVision; }

IItemActions* SetItemActions(IItemActions* actions) {
  IItemActions* previous = itemlinks::s_pActions;
  itemlinks::s_pActions = actions;
  return previous;
}

IItemActions* FindItemActions() { return itemlinks::s_pActions; }

}  // namespace vq
