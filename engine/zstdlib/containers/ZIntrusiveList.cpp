/*
 * Links and unlinks nodes by rewriting their own pointers, with no allocation. The circular
 * functions treat the head as an ordinary neighbour, so inserting at either end needs no
 * empty-list case. A null next marks a free node, which the insert asserts test and ListUnlink
 * restores.
 */
#include "engine/zstdlib/containers/ZIntrusiveList.h"

#include "common/basic/ZAssert.h"

namespace vq {

void ListInitHead(ZListNode* head) {
  head->next = head;
  head->prev = head;
}

void ListInsertFront(ZListNode* head, ZListNode* node) {
  VQ_ASSERT_MSG(node->next == nullptr, "node is already in a list");
  node->next = head->next;
  node->prev = head;
  // The old first node is reached through head->next, so this must precede the next line. In an
  // empty list it sets head->prev.
  head->next->prev = node;
  head->next = node;
}

void ListInsertBack(ZListNode* node, ZListNode* newNode) {
  VQ_ASSERT_MSG(newNode->next == nullptr, "node is already in a list");
  newNode->next = node;
  newNode->prev = node->prev;
  node->prev->next = newNode;
  node->prev = newNode;
}

void ListUnlink(ZListNode* node) {
  // Unlinking a free node does nothing.
  if (!node->next) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = nullptr;
  node->prev = nullptr;
}

void ListUnlinkAll(ZListNode* head) {
  while (head->next != head) ListUnlink(head->next);
}

std::size_t ListCount(const ZListNode* head) {
  std::size_t count = 0;
  for (const ZListNode* n = head->next; n != head; n = n->next) ++count;
  return count;
}

ZListNode* ListCloseRing(ZListEnds* ends) {
  ZListNode* last = ends->last;
  if (ends->first && ends->last) {
    ends->last->next = ends->first;
    ends->first->prev = ends->last;
  }
  ends->first = nullptr;
  ends->last = nullptr;
  return last;
}

void ChainAppend(ZChainList* list, ZChainNode* node) {
  node->next = nullptr;
  if (list->last) {
    list->last->next = node;
  } else {
    list->first = node;
  }
  list->last = node;
}

void ChainClear(ZChainList* list) {
  ZChainNode* n = list->first;
  while (n) {
    // Stops at last whatever its next holds, and reads next before clearing it.
    ZChainNode* next = (n == list->last) ? nullptr : n->next;
    n->next = nullptr;
    n = next;
  }
  list->first = nullptr;
  list->last = nullptr;
}

}  // namespace vq
