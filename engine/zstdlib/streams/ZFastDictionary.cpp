/*
 * Numbers names through a character trie while a stream is written, then flattens the trie into
 * index arrays for storage. Both ways of getting an id draw on one counter and append one text per
 * new id, so a text's position in m_texts is its id, and BuildTable relies on that order. Pack
 * sizes its arrays from the node count that GetId keeps, so each node added must be counted.
 */
#include "engine/zstdlib/streams/ZFastDictionary.h"

#include <cstring>

#include "common/basic/ZMemory.h"
#include "engine/zstdlib/streams/ZPackedDictionary.h"
#include "engine/zstdlib/text/ZStringTable.h"

namespace vq {

ZFastDictionary::Node* ZFastDictionary::NewNode() {
  auto* node = static_cast<Node*>(DebugNew(sizeof(Node), __FILE__, __LINE__));
  std::memset(node->children, 0, sizeof(node->children));
  node->id = -1;
  return node;
}

ZFastDictionary::ZFastDictionary() : m_root(NewNode()) {}

ZFastDictionary::~ZFastDictionary() {
  // Iterative, so a very long name cannot exhaust the call stack.
  std::vector<Node*> stack{m_root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    for (Node* c : n->children)
      if (c) stack.push_back(c);
    SysFree(n);
  }
}

std::int32_t ZFastDictionary::GetId(const char* name) {
  Node* n = m_root;
  if (name) {
    for (const char* p = name; *p; ++p) {
      Node*& child = n->children[static_cast<unsigned char>(*p) & 0x7F];
      if (!child) {
        child = NewNode();
        ++m_nodeCount;
      }
      n = child;
    }
  }
  if (n->id < 0) {
    n->id = ++m_lastId;
    m_texts.emplace_back(name ? name : "");
  }
  return n->id;
}

// GetId runs first, so a new text claims its trie node and returns at the comparison. The variant
// map decides only when another spelling holds the node: after "A" took id 0, the byte 0xC1 masks
// to the same child 0x41, comes back with id 0, differs from the stored text and gets id 1.
std::int32_t ZFastDictionary::GetExactId(const char* name) {
  if (!name) name = "";
  const std::int32_t id = GetId(name);
  if (m_texts[static_cast<std::size_t>(id)] == name) return id;
  auto [it, added] = m_variants.try_emplace(name, m_lastId + 1);
  if (added) {
    ++m_lastId;
    m_texts.emplace_back(name);
  }
  return it->second;
}

void ZFastDictionary::Pack(ZPackedDictionary& out) const {
  const std::size_t n = m_nodeCount;
  out.m_chars.assign(n, 0);
  out.m_first.assign(n, 0);
  out.m_end.assign(n, 0);
  out.m_ids.assign(n, -1);
  out.m_ids[0] = m_root->id;

  // Depth-first with an explicit stack: each node's children take the next free indices as
  // one block; then each child's subtree is laid out before the next child's.
  struct Item {
    const Node* node;
    std::int32_t index;
  };
  std::vector<Item> stack{{m_root, 0}};
  std::int32_t next = 1;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    // For the names "ab" and "c" the root gets [1, 3), with a at 1 and c at 2; a then gets [3, 4)
    // for its b, and the two leaves get the empty range [4, 4).
    const std::int32_t start = next;
    std::vector<Item> kids;
    for (int c = 0; c < 128; ++c) {
      const Node* child = item.node->children[c];
      if (!child) continue;
      const std::int32_t idx = next++;
      out.m_chars[idx] = static_cast<std::uint8_t>(c);
      out.m_ids[idx] = child->id;
      kids.push_back({child, idx});
    }
    out.m_first[item.index] = start;
    out.m_end[item.index] = next;
    // Pushed in reverse, so the lowest character is popped and laid out first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

void ZFastDictionary::BuildTable(ZStringTable& out) const { out.Assign(m_texts); }

}  // namespace vq
