// Red-black tree of signed 32-bit keys, each with one pointer-sized value. Equal keys go to
// the right, so duplicates keep their insertion order in an in-order walk. Missing children
// and the root's parent are the sentinel node inside the tree (always black).
//
// Removing a node with two children copies its in-order successor's key and value into it
// (CopyValue) and splices the successor out: a caller that keeps node addresses must expect a
// surviving node to carry its successor's key and value afterwards.
//
// Nodes come from blocks of `elementsPerBlock` nodes that never move; freed nodes are reused.
#pragma once

#include <cstdint>

namespace vq {

class ZValTree {
 public:
  struct Node {
    Node* parent;
    Node* left;
    Node* right;
    std::int32_t key;
    std::int32_t colour;  // 1 red, 0 black
    std::uintptr_t value;
  };

  explicit ZValTree(std::uint32_t elementsPerBlock = 32);
  virtual ~ZValTree();
  ZValTree(const ZValTree&) = delete;
  ZValTree& operator=(const ZValTree&) = delete;

  void InsertNode(Node* node);
  void RemoveNode(Node* node);
  // The first node found with the key below `start` (null: the root), or null.
  Node* FindNode(std::int32_t key, Node* start = nullptr) const;
  // The node with the smallest key >= key below `start`, or null.
  Node* FindLowerBound(std::int32_t key, Node* start = nullptr) const;
  Node* Minimum(Node* node) const;
  Node* Maximum(Node* node) const;
  // The next node in key order, or the sentinel.
  Node* Successor(Node* node) const;
  // Levels of the subtree (null: the whole tree).
  std::uint32_t Height(const Node* node = nullptr) const;
  // Asserts that every child's parent link points back.
  void CheckLinks(const Node* node = nullptr) const;
  // The next node in pre-order, or null.
  Node* NextPreorder(Node* node) const;
  virtual void CopyValue(Node* destination, const Node* source);

  Node* Add(std::int32_t key, std::uintptr_t value);
  // Removes the first node found with the key; false when there is none.
  bool RemoveKey(std::int32_t key);
  // The value of the first node found with the key, or 0.
  std::uintptr_t GetValue(std::int32_t key) const;

  Node* Root() const { return m_root == &m_nil ? nullptr : m_root; }
  const Node* Sentinel() const { return &m_nil; }
  bool IsSentinel(const Node* node) const { return node == &m_nil; }
  std::uint32_t Count() const { return m_count; }

 private:
  Node* NewNode();
  void FreeNode(Node* node);
  void RotateLeft(Node* x);
  void RotateRight(Node* x);
  void InsertFixup(Node* z);
  void DeleteFixup(Node* x);

  Node* m_root;
  mutable Node m_nil;
  std::uint32_t m_count = 0;
  // Node storage: a chain of blocks, each {next block, nodes...}; free nodes linked by parent.
  std::uint32_t m_elementsPerBlock;
  void* m_blocks = nullptr;
  Node* m_freeNodes = nullptr;
};

}  // namespace vq
