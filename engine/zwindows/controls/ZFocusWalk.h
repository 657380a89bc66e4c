// The walk along a control's focus links that finds where the focus goes next.
//
// In one direction (1 left, 2 right, 3 up, 4 down): no link gives none; a link back to the
// control it leaves gives that control; a disabled control is passed over by going on from it
// in the same direction; any other linked control is the answer. Direction 0 tries down,
// right, up and left in that order and takes the first answer.
//
// Links come from scene data, so disabled controls may link round in a closed loop: the walk
// remembers the controls it has passed and gives none when it would pass one again.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/zwindows/controls/ZControlStates.h"

namespace vq {

// Node: any pointer type. link(node, direction) -> Node (null when none); disabled(node) -> bool.
template <class Node, class LinkFn, class DisabledFn>
Node FindFocusInDirection(Node from, int direction, LinkFn&& link, DisabledFn&& disabled) {
  std::vector<Node> passed;
  Node current = from;
  for (;;) {
    Node next = link(current, direction);
    if (!next) return nullptr;
    if (next == current || !disabled(next)) return next;
    for (Node seen : passed)
      if (seen == next) return nullptr;
    passed.push_back(current);
    current = next;
  }
}

template <class Node, class LinkFn, class DisabledFn>
Node FindNextFocus(Node from, int direction, LinkFn&& link, DisabledFn&& disabled) {
  if (direction >= kFocusLeft && direction <= kFocusDown) return FindFocusInDirection(from, direction, link, disabled);
  if (direction != kFocusAny) return nullptr;
  for (int tried : {kFocusDown, kFocusRight, kFocusUp, kFocusLeft})
    if (Node found = FindFocusInDirection(from, tried, link, disabled)) return found;
  return nullptr;
}

}  // namespace vq
