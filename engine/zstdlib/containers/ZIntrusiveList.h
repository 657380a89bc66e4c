// Intrusive lists whose links live inside the listed objects.
//
// Circular list: a head node whose next and prev point at itself when the list is empty. A
// node that is in no list has next == null; linking such a node twice is a programming error.
// Chained list: {first, last}; each node's first word is its next pointer (null at the end).
#pragma once

#include <cstddef>

namespace vq {

struct ZListNode {
  ZListNode* next = nullptr;
  ZListNode* prev = nullptr;
};

// Makes `head` an empty list.
void ListInitHead(ZListNode* head);
// Links `node` (not in a list) as the first node after `head`.
void ListInsertFront(ZListNode* head, ZListNode* node);
// Links `newNode` (not in a list) just before `node`; with `node` == head, at the end.
void ListInsertBack(ZListNode* node, ZListNode* newNode);
// Takes one node out; its next and prev become null.
void ListUnlink(ZListNode* node);
// Takes every node out, first to last.
void ListUnlinkAll(ZListNode* head);
// The nodes between the head and the head again.
std::size_t ListCount(const ZListNode* head);

// {first, last} of a chain of circular-list nodes that is not yet closed.
struct ZListEnds {
  ZListNode* first = nullptr;
  ZListNode* last = nullptr;
};
// Joins last to first (a ring without a head) and empties the holder; returns the last node,
// or null when the holder was empty.
ZListNode* ListCloseRing(ZListEnds* ends);

struct ZChainNode {
  ZChainNode* next = nullptr;
};
struct ZChainList {
  ZChainNode* first = nullptr;
  ZChainNode* last = nullptr;
};
void ChainAppend(ZChainList* list, ZChainNode* node);
// Clears each node's next pointer from first to last, then empties the list.
void ChainClear(ZChainList* list);

}  // namespace vq
