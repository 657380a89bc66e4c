// Dictionaries turn names into small numbered ids in order of first use.
//
// `ZFastDictionary` is a 128-way character trie, fast to fill while a stream is written:
// one pointer step per character, children indexed by the character's low 7 bits (so names
// differing only in the 8th bit share an id). A null or empty name addresses the root.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vq {

class ZPackedDictionary;
class ZStringTable;

class IDictionary {
 public:
  virtual ~IDictionary() = default;
  // The name's id; writers give new names the next id, readers answer negative for absent
  // names.
  virtual std::int32_t GetId(const char* name) = 0;
};

class ZFastDictionary : public IDictionary {
 public:
  ZFastDictionary();
  ~ZFastDictionary() override;
  ZFastDictionary(const ZFastDictionary&) = delete;
  ZFastDictionary& operator=(const ZFastDictionary&) = delete;

  std::int32_t GetId(const char* name) override;
  // The id of exactly this text, for string values: a text that differs only in the 8th bit
  // from the one holding its trie node gets an id of its own (not in the trie), so the string
  // table gives every text back with all its bits.
  std::int32_t GetExactId(const char* name);
  // The last id given, -1 when none.
  std::int32_t LastId() const { return m_lastId; }
  // Trie nodes, the root included.
  std::size_t NodeCount() const { return m_nodeCount; }

  // The packed trie: children of each node contiguous and in character order, laid out
  // depth-first; node 0 is the root.
  void Pack(ZPackedDictionary& out) const;
  // The id-ordered table of the names. A name is written as first given (all 8 bits), so
  // strings passed through the dictionary keep their characters.
  void BuildTable(ZStringTable& out) const;

 private:
  struct Node {
    Node* children[128];
    std::int32_t id;
  };
  static Node* NewNode();

  Node* m_root;
  std::int32_t m_lastId = -1;
  std::size_t m_nodeCount = 1;
  std::vector<std::string> m_texts;                // by id: the spelling that created the id
  std::map<std::string, std::int32_t> m_variants;  // GetExactId's ids outside the trie
};

}  // namespace vq
