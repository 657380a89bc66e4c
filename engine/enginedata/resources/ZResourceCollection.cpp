/*
 * Answers path look-ups straight from a packed byte block, without building objects for its
 * entries. FindResource normalises a path and goes down from the root node at offset 0, one binary
 * search per component, through ReadNode and ReadEntry, which check offsets against m_size as they
 * go. The text and folder calls are built on it. Results hold pointers into m_tree, so they are
 * usable only until the tree is replaced or cleared.
 */
#include "engine/enginedata/resources/ZResourceCollection.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// A node's position as worked out by ReadNode, so that entries can be reached by index. Name
// offsets count from nameArea, not from the start of the block.
struct ResourceCollection::Node {
  std::size_t at = 0;  // offset of the count byte
  int count = 0;
  std::size_t nameArea = 0;  // offset of the name area
};

void ZResourceEntry::Clear() { *this = ZResourceEntry(); }

const char* ZResourceEntry::GetText() const {
  if (!m_pTree) return nullptr;
  return m_textAt ? reinterpret_cast<const char*>(m_pTree + m_textAt) : "";
}

const char* ZResourceEntry::GetSecondText() const {
  if (!m_pTree) return nullptr;
  return m_secondTextAt ? reinterpret_cast<const char*>(m_pTree + m_secondTextAt) : "";
}

// The tree is replaced whole, which leaves earlier entries pointing into the old block. The data
// must not lie inside the current tree, since assign overwrites it.
bool ResourceCollection::LoadFromMemory(const void* data, std::size_t size) {
  if (!data || size == 0) return false;
  m_tree.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  m_tree.shrink_to_fit();
  m_size = size;
  return true;
}

bool ResourceCollection::Load(const char* path) {
  if (!g_pSysFile || !path) return false;
  const std::int64_t size = g_pSysFile->GetFileSize(path, false);
  if (size <= 0) return false;
  if (size > 0x7FFFFFFF) {
    Log("ResourceCollection: %s is too large (%lld bytes)", path, static_cast<long long>(size));
    return false;
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
  const std::int64_t got =
      g_pSysFile->ReadFile(path, block.data(), static_cast<std::uint32_t>(size), 0, false);
  // A short read is refused before LoadFromMemory runs, so the previous tree stays in use.
  if (got != size) {
    Log("ResourceCollection: could not read %s", path);
    return false;
  }
  return LoadFromMemory(block.data(), block.size());
}

// A zero-terminated text starting at `at`, or null when it runs past the block.
const char* ResourceCollection::TextAt(std::size_t at) const {
  if (at >= m_size) return nullptr;
  if (!std::memchr(m_tree.data() + at, 0, m_size - at)) return nullptr;
  return reinterpret_cast<const char*>(m_tree.data() + at);
}

// Three entries at offset 10 need a table of two offsets: it takes bytes 11 to 18, and the names
// begin at 19. The first entry has no table slot, and an empty node has no table. The start is
// tested first, so the later subtraction from m_size cannot wrap.
bool ResourceCollection::ReadNode(std::size_t at, Node& node) const {
  if (at >= m_size) return false;
  node.at = at;
  node.count = m_tree[at];
  if (node.count == 0) {
    node.nameArea = at + 1;
    return true;
  }
  const std::size_t table = static_cast<std::size_t>(node.count - 1) * 4;
  if (table > m_size - at - 1) return false;
  node.nameArea = at + 1 + table;
  return true;
}

// Decodes entry `index` of a node: its name and the record behind it.
bool ResourceCollection::ReadEntry(const Node& node, int index, ZResourceEntry& out,
                                   const char** name) const {
  // On false, out may be half filled and name is untouched, so callers must discard or clear out.
  if (index < 0 || index >= node.count) return false;
  const std::size_t nameOffset = index == 0 ? 0 : LoadLE32(m_tree.data() + node.at + 1 + (index - 1) * 4);
  if (nameOffset >= m_size - node.nameArea) return false;
  const std::size_t nameAt = node.nameArea + nameOffset;
  const char* text = TextAt(nameAt);
  if (!text) return false;
  std::size_t at = nameAt + std::strlen(text) + 1;
  if (at >= m_size) return false;
  out.m_pTree = m_tree.data();
  out.m_flags = m_tree[at++];
  out.m_textAt = out.m_secondTextAt = out.m_nodeAt = 0;
  out.m_object = 0;
  // The parts follow each other without offsets of their own, so each one present moves the
  // position on, and the order text, second text, object, node is fixed.
  if (out.m_flags & ZResourceEntry::kHasText) {
    const char* t = TextAt(at);
    if (!t) return false;
    out.m_textAt = at;
    at += std::strlen(t) + 1;
  }
  if (out.m_flags & ZResourceEntry::kHasSecondText) {
    const char* t = TextAt(at);
    if (!t) return false;
    out.m_secondTextAt = at;
    at += std::strlen(t) + 1;
  }
  if (out.m_flags & ZResourceEntry::kHasObject) {
    if (at > m_size || m_size - at < 4) return false;
    out.m_object = LoadLE32(m_tree.data() + at);
    at += 4;
  }
  if (out.m_flags & ZResourceEntry::kFolder) {
    Node child;
    if (!ReadNode(at, child)) return false;
    out.m_nodeAt = at;
  }
  *name = text;
  return true;
}

bool ResourceCollection::Validate(std::string& what) const {
  if (m_tree.empty()) return true;
  // Every entry takes at least two bytes of its own, so a walk visiting more entries than the
  // block has bytes is going round nodes shared by several folders.
  std::size_t budget = m_size;
  return ValidateNode(0, 0, budget, what);
}

// The root is depth 0, so a node at depth 64 passes and one at 65 is refused, which bounds the
// recursion. The budget is one counter for the whole walk, passed by reference.
bool ResourceCollection::ValidateNode(std::size_t at, int depth, std::size_t& budget,
                                      std::string& what) const {
  constexpr int kMaxDepth = 64;
  Node node;
  if (depth > kMaxDepth) {
    what = "folders nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  if (!ReadNode(at, node)) {
    what = "the node at offset " + std::to_string(at) + " runs past the " + std::to_string(m_size) + " bytes";
    return false;
  }
  for (int i = 0; i < node.count; ++i) {
    ZResourceEntry entry;
    const char* name = nullptr;
    // Offsets only lead forward, so a walk cannot circle, but two table slots may name the same
    // entry, and such sharing at several levels would multiply the visits.
    if (budget == 0) {
      what = "folders share their nodes";
      return false;
    }
    --budget;
    if (!ReadEntry(node, i, entry, &name)) {
      what = "entry " + std::to_string(i) + " of the node at offset " + std::to_string(at) +
             " runs past the block";
      return false;
    }
    if ((entry.m_flags & ZResourceEntry::kFolder) && !ValidateNode(entry.m_nodeAt, depth + 1, budget, what))
      return false;
  }
  return true;
}

// Case-blind comparison of a stored name with a component of `length` characters.
static int CompareComponent(const char* stored, const char* component, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // Compared as unsigned, just as the writer sorts, so bytes from 0x80 up come after ASCII; a
    // different order here would make the binary search miss names.
    const unsigned char a = static_cast<unsigned char>(FoldCase(stored[i]));
    const unsigned char b = static_cast<unsigned char>(FoldCase(component[i]));
    if (a != b) return a < b ? -1 : 1;  // a stored name shorter than the component ends at 0 < b
  }
  return stored[length] == 0 ? 0 : 1;
}

// Drops leading slashes and folds runs of slashes into one. False when too long.
static bool NormalisePath(const char* path, char (&out)[ZResourceEntry::kMaxPath + 1]) {
  while (*path == '/') ++path;
  // "//a//b/" becomes "a/b/". A final slash stays and makes an empty last component, which matches
  // only an entry with an empty name.
  std::size_t n = 0;
  for (; *path; ++path) {
    if (*path == '/' && n > 0 && out[n - 1] == '/') continue;
    if (n == ZResourceEntry::kMaxPath) return false;
    out[n++] = *path;
  }
  out[n] = 0;
  return true;
}

// Each round finds one component among the sorted names of the current node, then enters that
// folder; the last component may be any kind of entry. The path must not point into out, which is
// cleared before the path is read. The search works on a local entry, so out is filled only on
// success.
const ZResourceEntry* ResourceCollection::FindResource(const char* path, ZResourceEntry& out) const {
  out.Clear();
  if (!path || !*path || m_tree.empty()) return nullptr;
  char normal[ZResourceEntry::kMaxPath + 1];
  if (!NormalisePath(path, normal)) {
    Log("ResourceCollection: resource path too long: %.64s...", path);
    return nullptr;
  }
  Node node;
  if (!ReadNode(0, node)) return nullptr;
  const char* component = normal;
  ZResourceEntry entry;
  for (;;) {
    const char* slash = std::strchr(component, '/');
    const std::size_t length = slash ? static_cast<std::size_t>(slash - component) : std::strlen(component);
    // First name not less than the component.
    int lo = 0, hi = node.count;
    // Names before lo are less than the component, names from hi on are not. Among "a", "c", "e",
    // looking for "c" tests index 1, then 0, and ends with lo at 1.
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const char* name = nullptr;
      if (!ReadEntry(node, mid, entry, &name)) return nullptr;
      if (CompareComponent(name, component, length) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    const char* name = nullptr;
    if (lo >= node.count || !ReadEntry(node, lo, entry, &name)) return nullptr;
    if (CompareComponent(name, component, length) != 0) return nullptr;
    if (!slash) break;
    if (!entry.IsFolder() || !ReadNode(entry.m_nodeAt, node)) return nullptr;
    component = slash + 1;
  }
  out = entry;
  std::memcpy(out.m_path, normal, sizeof normal);
  const std::size_t n = std::strlen(normal);
  // m_wavPath has room for 255 characters and the five bytes of ".wav" with its terminator.
  std::memcpy(out.m_wavPath, normal, n);
  std::memcpy(out.m_wavPath + n, ".wav", 5);
  return &out;
}

bool ResourceCollection::HasResource(const char* path) const {
  ZResourceEntry entry;
  return FindResource(path, entry) != nullptr;
}

const char* ResourceCollection::FindText(const char* path) {
  return FindResource(path, m_scratch) ? m_scratch.GetText() : nullptr;
}

// An entry without text gives "", not the name. When the name is returned, it is the caller's own
// pointer. A folder of 100 and a name of 98 characters make 199 with the slash, just within the
// limit.
const char* ResourceCollection::GetText(const char* folder, const char* name) {
  if (!name) return nullptr;
  char joined[kMaxJoinedPath + 1];
  const std::size_t folderLength = folder ? std::strlen(folder) : 0;
  const std::size_t nameLength = std::strlen(name);
  const std::size_t total = folderLength ? folderLength + 1 + nameLength : nameLength;
  if (total > kMaxJoinedPath) {
    Log("ResourceCollection: text path too long: %.64s/%.64s...", folder ? folder : "", name);
    return name;
  }
  if (folderLength) {
    std::memcpy(joined, folder, folderLength);
    joined[folderLength] = '/';
    std::memcpy(joined + folderLength + 1, name, nameLength + 1);
  } else {
    std::memcpy(joined, name, nameLength + 1);
  }
  const char* text = FindText(joined);
  return text ? text : name;
}

int ResourceCollection::GetFolderSize(const char* path) const {
  ZResourceEntry entry;
  if (!FindResource(path, entry)) return 0;
  if (!entry.IsFolder()) return -1;
  Node node;
  return ReadNode(entry.m_nodeAt, node) ? node.count : 0;
}

// The index counts in the node's sorted order. The folder part of the resulting path keeps the
// caller's spelling, while the last part takes the stored one.
const ZResourceEntry* ResourceCollection::GetFolderEntry(const char* folder, int index,
                                                         ZResourceEntry& out) const {
  ZResourceEntry parent;
  if (!FindResource(folder, parent) || !parent.IsFolder()) {
    out.Clear();
    return nullptr;
  }
  Node node;
  const char* name = nullptr;
  if (!ReadNode(parent.m_nodeAt, node) || !ReadEntry(node, index, out, &name)) {
    out.Clear();
    return nullptr;
  }
  const std::size_t folderLength = std::strlen(parent.m_path);
  const std::size_t nameLength = std::strlen(name);
  if (folderLength + 1 + nameLength > ZResourceEntry::kMaxPath) {
    out.Clear();
    return nullptr;
  }
  std::memcpy(out.m_path, parent.m_path, folderLength);
  out.m_path[folderLength] = '/';
  std::memcpy(out.m_path + folderLength + 1, name, nameLength + 1);
  std::memcpy(out.m_wavPath, out.m_path, folderLength + 1 + nameLength);
  std::memcpy(out.m_wavPath + folderLength + 1 + nameLength, ".wav", 5);
  return &out;
}

const char* ResourceCollection::GetFolderText(const char* folder, int index) {
  return GetFolderEntry(folder, index, m_scratch) ? m_scratch.GetText() : nullptr;
}

}  // namespace vq
