// Localised resources of a scene: the "loc" file, a packed tree of named entries (texts,
// folders and object references) looked up by '/'-separated paths without regard to case.
//
// Tree layout (packed, little-endian, no alignment). A node is
//   u8 n; u32 nameOffset[n - 1] (entries 1..n-1; entry 0's name is at 0); name area
// and each entry stands in the name area right after its zero-terminated name:
//   u8 flags; text (flags & 1); second text (flags & 2); u32 object (flags & 0x20);
//   node (flags & 0x10, the entry is a folder)
// Names within a node are sorted without regard to case. The tree block is read in place and
// never written to; every offset and text is checked against the block before it is used,
// so a damaged file yields "not found", never a read outside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

// The result of a look-up: where the entry lies and the normalised path that found it.
class ZResourceEntry {
 public:
  static constexpr int kMaxPath = 255;  // characters of a normalised path

  bool IsValid() const { return m_pTree != nullptr; }
  void Clear();
  bool IsFolder() const { return (m_flags & kFolder) != 0; }
  // The entry's text; "" when it has none. Null for an empty entry record.
  const char* GetText() const;
  const char* GetSecondText() const;  // "" when the entry has none
  // The entry's object reference (a 32-bit value of the scene data); 0 without one.
  std::uint32_t GetObject() const { return m_object; }
  const char* GetPath() const { return m_path; }
  // The path followed by ".wav".
  const char* GetWavPath() const { return m_wavPath; }

  enum : std::uint8_t { kHasText = 0x01, kHasSecondText = 0x02, kFolder = 0x10, kHasObject = 0x20 };

 private:
  friend class ResourceCollection;
  const std::uint8_t* m_pTree = nullptr;  // the collection's block (borrowed)
  std::size_t m_textAt = 0;               // offset of the text, 0 when none
  std::size_t m_secondTextAt = 0;
  std::size_t m_nodeAt = 0;  // offset of the folder's node
  std::uint8_t m_flags = 0;
  std::uint32_t m_object = 0;
  char m_path[kMaxPath + 1] = {};
  char m_wavPath[kMaxPath + 5] = {};
};

class ResourceCollection {
 public:
  static constexpr int kMaxJoinedPath = 199;  // characters of folder + '/' + name

  ResourceCollection() = default;
  virtual ~ResourceCollection() = default;
  ResourceCollection(const ResourceCollection&) = delete;
  ResourceCollection& operator=(const ResourceCollection&) = delete;

  // Reads the file whole through the file system. A missing or empty file leaves the
  // collection as it was; otherwise the previous tree is replaced. True when a tree was read.
  bool Load(const char* path);
  // Takes a copy of a tree block (the same rules as Load for an empty block).
  bool LoadFromMemory(const void* data, std::size_t size);
  void Clear() { m_tree.clear(); }
  // Walks the whole tree: every node, name, text, object and folder inside the block. False,
  // with `what` naming the first fault, for a tree that does not hold together (look-ups stay
  // safe either way, but a damaged file is refused when a scene loads).
  bool Validate(std::string& what) const;
  bool HasTree() const { return !m_tree.empty(); }

  // The entry at path, or null (out is cleared when the path is empty or not found).
  const ZResourceEntry* FindResource(const char* path, ZResourceEntry& out) const;
  bool HasResource(const char* path) const;

  // The entry's text, "" for an entry without text, null when absent.
  virtual const char* FindText(const char* path);
  // FindText of folder + '/' + name (name alone when the folder is empty); the name itself
  // when there is no such entry or the joined path would be too long.
  virtual const char* GetText(const char* folder, const char* name);
  // The text of the index-th entry of a folder, "" without text, null when absent.
  virtual const char* GetFolderText(const char* folder, int index);

  // The folder's entry count; -1 when the entry is not a folder; 0 when absent or no tree.
  int GetFolderSize(const char* path) const;
  // The index-th entry of a folder with its full path (folder, '/', name), or null.
  const ZResourceEntry* GetFolderEntry(const char* folder, int index, ZResourceEntry& out) const;

 private:
  struct Node;
  bool ReadNode(std::size_t at, Node& node) const;
  bool ReadEntry(const Node& node, int index, ZResourceEntry& out, const char** name) const;
  const char* TextAt(std::size_t at) const;
  bool ValidateNode(std::size_t at, int depth, std::size_t& budget, std::string& what) const;

  std::vector<std::uint8_t> m_tree;  // the whole "loc" file, exactly its size
  std::size_t m_size = 0;            // bytes of the file
  ZResourceEntry m_scratch;          // the entry behind the text look-ups
};

}  // namespace vq
