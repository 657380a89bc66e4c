#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"

namespace vq {

namespace {
IMenuSystemLinks* g_pMenuSystemLinks = nullptr;
}

IMenuSystemLinks* SetMenuSystemLinks(IMenuSystemLinks* links) {
  IMenuSystemLinks* previous = g_pMenuSystemLinks;
  g_pMenuSystemLinks = links;
  return previous;
}

IMenuSystemLinks* FindMenuSystemLinks() { return g_pMenuSystemLinks; }

}  // namespace vq
