/*
 * Keeps a red-black tree whose missing links all point at one embedded sentinel, so the rotations
 * and fix-ups can read colours and parents without null tests. Add takes a node from the free
 * list, descends to a leaf position and repairs colours upwards. Removal unlinks a node with at
 * most one real child, repairs, and returns that node's storage to the free list. Lookups and
 * walks only read the links. Storage blocks are released together in the destructor, so node
 * memory stays mapped for the tree's whole life.
 */
#include "engine/zstdlib/containers/ZValTree.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

namespace {
struct NodeBlock {
  NodeBlock* next;
  // followed by the nodes
};
// Rounds the block header up to the node alignment; with an 8-byte header and 8-byte alignment, (8
// + 7) & ~7 gives 8.
constexpr std::size_t kNodeOffset = (sizeof(NodeBlock) + alignof(ZValTree::Node) - 1) &
                                    ~(alignof(ZValTree::Node) - 1);
}  // namespace

// A block size of 0 becomes 1, since NewNode must gain at least one free node from each new block.
ZValTree::ZValTree(std::uint32_t elementsPerBlock)
    : m_elementsPerBlock(elementsPerBlock == 0 ? 1 : elementsPerBlock) {
  // The sentinel links to itself and is black, which lets walks and fix-ups stop on it like on an
  // ordinary black node.
  m_nil = Node{&m_nil, &m_nil, &m_nil, 0, 0, 0};
  m_root = &m_nil;
}

// Nodes live inside the blocks, so the tree is emptied before any block is freed. CopyValue calls
// made from here reach this class's version, not an override.
ZValTree::~ZValTree() {
  while (m_root != &m_nil) RemoveNode(m_root);
  auto* block = static_cast<NodeBlock*>(m_blocks);
  while (block) {
    // The link must be read before the block that holds it is freed.
    NodeBlock* next = block->next;
    SysFree(block);
    block = next;
  }
}

// The parent field doubles as the free-list link while a node is unused. The returned node has
// stale fields; InsertNode sets links and colour, while key and value are the caller's job.
ZValTree::Node* ZValTree::NewNode() {
  if (!m_freeNodes) {
    auto* block = static_cast<NodeBlock*>(
        DebugNew(kNodeOffset + sizeof(Node) * m_elementsPerBlock, __FILE__, __LINE__));
    block->next = static_cast<NodeBlock*>(m_blocks);
    m_blocks = block;
    Node* nodes = reinterpret_cast<Node*>(reinterpret_cast<std::uint8_t*>(block) + kNodeOffset);
    // Counting down leaves nodes[0] at the head, so a new block is handed out in address order.
    for (std::uint32_t i = m_elementsPerBlock; i-- > 0;) {
      nodes[i].parent = m_freeNodes;
      m_freeNodes = &nodes[i];
    }
  }
  Node* node = m_freeNodes;
  m_freeNodes = node->parent;
  return node;
}

void ZValTree::FreeNode(Node* node) {
  node->parent = m_freeNodes;
  m_freeNodes = node;
}

void ZValTree::RotateLeft(Node* x) {
  Node* y = x->right;
  x->right = y->left;
  // The sentinel's parent is left alone here because DeleteFixup may be relying on it during a
  // removal.
  if (y->left != &m_nil) y->left->parent = x;
  y->parent = x->parent;
  if (x->parent == &m_nil) {
    m_root = y;
  } else if (x == x->parent->left) {
    x->parent->left = y;
  } else {
    x->parent->right = y;
  }
  y->left = x;
  x->parent = y;
}

void ZValTree::RotateRight(Node* x) {
  Node* y = x->left;
  x->left = y->right;
  if (y->right != &m_nil) y->right->parent = x;
  y->parent = x->parent;
  if (x->parent == &m_nil) {
    m_root = y;
  } else if (x == x->parent->right) {
    x->parent->right = y;
  } else {
    x->parent->left = y;
  }
  y->right = x;
  x->parent = y;
}

// The key must be set beforehand, as it steers the descent. A new node starts red, which keeps
// black heights equal and leaves only a possible red-red pair to repair.
void ZValTree::InsertNode(Node* z) {
  Node* y = &m_nil;
  Node* x = m_root;
  while (x != &m_nil) {
    y = x;
    x = z->key < x->key ? x->left : x->right;
  }
  z->parent = y;
  if (y == &m_nil) {
    m_root = z;
  } else if (z->key < y->key) {
    y->left = z;
  } else {
    y->right = z;
  }
  z->left = z->right = &m_nil;
  z->colour = 1;
  ++m_count;
  InsertFixup(z);
}

void ZValTree::InsertFixup(Node* z) {
  // A red parent is never the root, so the grandparent is a real node; the loop also ends at the
  // root, whose parent is the black sentinel.
  while (z->parent->colour == 1) {
    Node* gp = z->parent->parent;
    if (z->parent == gp->left) {
      Node* uncle = gp->right;
      // With a red uncle, recolouring is enough locally, but the grandparent turns red and may
      // clash with its own parent, so the check moves up two levels.
      if (uncle->colour == 1) {
        z->parent->colour = 0;
        uncle->colour = 0;
        gp->colour = 1;
        z = gp;
      } else {
        // An inner grandchild is first rotated to the outside, because the single rotation below
        // only repairs a straight line.
        if (z == z->parent->right) {
          z = z->parent;
          RotateLeft(z);
        }
        z->parent->colour = 0;
        z->parent->parent->colour = 1;
        RotateRight(z->parent->parent);
      }
    } else {
      Node* uncle = gp->left;
      if (uncle->colour == 1) {
        z->parent->colour = 0;
        uncle->colour = 0;
        gp->colour = 1;
        z = gp;
      } else {
        if (z == z->parent->left) {
          z = z->parent;
          RotateRight(z);
        }
        z->parent->colour = 0;
        z->parent->parent->colour = 1;
        RotateLeft(z->parent->parent);
      }
    }
  }
  // Recolouring can leave the root red; blackening it adds one to every path alike.
  m_root->colour = 0;
}

void ZValTree::RemoveNode(Node* z) {
  VQ_ASSERT_MSG(z != nullptr && z != &m_nil, "removing the sentinel");
  // With two children the successor is the minimum of the right subtree and has no left child, so
  // y has at most one real child to lift into its place.
  Node* y = (z->left == &m_nil || z->right == &m_nil) ? z : Successor(z);
  Node* x = y->left != &m_nil ? y->left : y->right;
  x->parent = y->parent;  // may write the sentinel's parent; the fix-up relies on it
  if (y->parent == &m_nil) {
    m_root = x;
  } else if (y == y->parent->left) {
    y->parent->left = x;
  } else {
    y->parent->right = x;
  }
  if (y != z) {
    z->key = y->key;
    CopyValue(z, y);
  }
  // Unlinking a red node changes no black count; a black one leaves the paths through x one short.
  if (y->colour == 0) DeleteFixup(x);
  m_nil.parent = &m_nil;
  FreeNode(y);
  --m_count;
}

// x stands for a subtree whose paths lack one black node. The sibling is therefore a real node,
// and its children can be read directly.
void ZValTree::DeleteFixup(Node* x) {
  while (x != m_root && x->colour == 0) {
    if (x == x->parent->left) {
      Node* w = x->parent->right;
      // A red sibling is rotated above the parent, giving x a black sibling for the cases below.
      if (w->colour == 1) {
        w->colour = 0;
        x->parent->colour = 1;
        RotateLeft(x->parent);
        w = x->parent->right;
      }
      // Reddening the sibling makes both sides equally short, which passes the deficit to the
      // parent.
      if (w->left->colour == 0 && w->right->colour == 0) {
        w->colour = 1;
        x = x->parent;
      } else {
        // The far child must be red for the final rotation, so a red near child is rotated
        // outwards first.
        if (w->right->colour == 0) {
          w->left->colour = 0;
          w->colour = 1;
          RotateRight(w);
          w = x->parent->right;
        }
        w->colour = x->parent->colour;
        x->parent->colour = 0;
        w->right->colour = 0;
        RotateLeft(x->parent);
        // The deficit is gone; jumping to the root ends the loop.
        x = m_root;
      }
    } else {
      Node* w = x->parent->left;
      if (w->colour == 1) {
        w->colour = 0;
        x->parent->colour = 1;
        RotateRight(x->parent);
        w = x->parent->left;
      }
      if (w->right->colour == 0 && w->left->colour == 0) {
        w->colour = 1;
        x = x->parent;
      } else {
        if (w->left->colour == 0) {
          w->right->colour = 0;
          w->colour = 1;
          RotateLeft(w);
          w = x->parent->left;
        }
        w->colour = x->parent->colour;
        x->parent->colour = 0;
        w->left->colour = 0;
        RotateRight(x->parent);
        x = m_root;
      }
    }
  }
  // If x was red, turning it black supplies the missing count.
  x->colour = 0;
}

// Among duplicates this returns the one nearest the start, not necessarily the oldest: adding key
// 5 three times rotates the second node to the root, and that one is found.
ZValTree::Node* ZValTree::FindNode(std::int32_t key, Node* start) const {
  Node* x = start ? start : m_root;
  while (x != &m_nil) {
    if (key == x->key) return x;
    x = key < x->key ? x->left : x->right;
  }
  return nullptr;
}

ZValTree::Node* ZValTree::FindLowerBound(std::int32_t key, Node* start) const {
  Node* x = start ? start : m_root;
  Node* best = nullptr;
  while (x != &m_nil) {
    if (x->key >= key) {
      // An equal key is remembered but the search still goes left, so among duplicates the first
      // in key order wins.
      best = x;
      x = x->left;
    } else {
      x = x->right;
    }
  }
  return best;
}

ZValTree::Node* ZValTree::Minimum(Node* node) const {
  while (node->left != &m_nil) node = node->left;
  return node;
}

ZValTree::Node* ZValTree::Maximum(Node* node) const {
  while (node->right != &m_nil) node = node->right;
  return node;
}

// Without a right subtree, the successor is the first ancestor reached from its left side;
// climbing from the maximum ends at the sentinel.
ZValTree::Node* ZValTree::Successor(Node* node) const {
  if (node->right != &m_nil) return Minimum(node->right);
  Node* y = node->parent;
  while (y != &m_nil && node == y->right) {
    node = y;
    y = y->parent;
  }
  return y;
}

std::uint32_t ZValTree::Height(const Node* node) const {
  if (!node) node = m_root;
  if (node == &m_nil) return 0;
  std::uint32_t l = Height(node->left == &m_nil ? &m_nil : node->left);
  std::uint32_t r = Height(node->right == &m_nil ? &m_nil : node->right);
  return 1 + (l > r ? l : r);
}

void ZValTree::CheckLinks(const Node* node) const {
  if (!node) node = m_root;
  if (node == &m_nil) return;
  if (node->left != &m_nil) {
    VQ_ASSERT_MSG(node->left->parent == node, "broken parent link");
    CheckLinks(node->left);
  }
  if (node->right != &m_nil) {
    VQ_ASSERT_MSG(node->right->parent == node, "broken parent link");
    CheckLinks(node->right);
  }
}

ZValTree::Node* ZValTree::NextPreorder(Node* node) const {
  if (node->left != &m_nil) return node->left;
  if (node->right != &m_nil) return node->right;
  while (node->parent != &m_nil) {
    Node* parent = node->parent;
    // Climbs until an ancestor was entered from its left and still has an unvisited right subtree.
    if (node == parent->left && parent->right != &m_nil) return parent->right;
    node = parent;
  }
  return nullptr;
}

void ZValTree::CopyValue(Node* destination, const Node* source) { destination->value = source->value; }

ZValTree::Node* ZValTree::Add(std::int32_t key, std::uintptr_t value) {
  Node* node = NewNode();
  node->key = key;
  node->value = value;
  InsertNode(node);
  return node;
}

bool ZValTree::RemoveKey(std::int32_t key) {
  Node* node = FindNode(key);
  if (!node) return false;
  RemoveNode(node);
  return true;
}

// A stored 0 and a missing key give the same result; FindNode tells them apart.
std::uintptr_t ZValTree::GetValue(std::int32_t key) const {
  Node* node = FindNode(key);
  return node ? node->value : 0;
}

}  // namespace vq
