// CListUser, the scene's light-list user: for every record with a light-list id (the low 24
// bits of its light word) it keeps the list of records linked to it, the lights that light a
// geom and the geoms a light lights. Links are symmetric: B is in A's list exactly when A is in
// B's, so a move or a light change can mark every record it affects (flag 0x01000000, light
// list changed).
//
// The scene data gives the lists as a block of little-endian 32-bit words:
//   0-2       A, B, C: the word counts of the list table, the node pool and the id pool
//   3..       the list table, A words: one entry per list, found by its id (the entry's word
//             index in the block): an overflow word (0), then the stored members. A stored
//             member is a record's byte offset in the record array (112 bytes a record, as in
//             static ZGEOMREFs) with flags in the low 3 bits: bit 0 last member, bit 1 a range
//             whose last record is the next word (every record from one to the other). The word
//             0xFFFFFFF9 (no record, last) is an empty list.
//   then      C words of id pool (2 words a list id made at run time) and B words of node pool
//             (4 words a node of three overflow members).
// The stored lists only shrink; members added at run time go into overflow nodes. In memory a
// member is a record index; the pools live beside the copied table.
//
// Limits: a list holds at most 512 members; a list that would grow past that, or finds the
// node pool empty, counts as full. Misuse (an id of 0, a link in one direction only, more than
// 512 inputs) is a programming error; a block that does not hold together is refused at load.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/containers/CMemPool.h"
#include "engine/geomsbase/lights/ZLightListLink.h"

namespace vq {

class ZBaseGeom;
class ZGeomBuffer;

class CListUser final : public ZLightListLink {
 public:
  static constexpr int kQueryCapacity = 512;
  static constexpr std::uint32_t kIdMask = 0x00FFFFFFu;

  // The light-list block (size bytes, from its word A) over the records of `records`; null,
  // with a message, when the block is short for its counts, a list runs past the list table or
  // past 512 members, names a record that does not exist, or the lists and the records' ids do
  // not agree (an id that is no list, two records on one list, a link in one direction only).
  static std::unique_ptr<CListUser> Create(const std::uint8_t* block, std::uint32_t size,
                                           ZGeomBuffer& records);
  // Create, then installed as the scene's light-list manager (SetLightListLink) until it is
  // destroyed. This is what a scene load makes from the block its gms word 6 names.
  static std::unique_ptr<CListUser> CreateForScene(const std::uint8_t* block, std::uint32_t size,
                                                   ZGeomBuffer& records);
  // Uninstalls itself when it is the installed manager.
  ~CListUser() override;
  CListUser(const CListUser&) = delete;
  CListUser& operator=(const CListUser&) = delete;

  // The record's list becomes exactly the first `count` records of the input buffer, and each
  // of them lists the record. The new members go in all together or not at all; a member
  // whose own list is full is left out. Old, kept and new members and the record itself are
  // marked changed.
  void SetLinks(int count, ZBaseGeom* record) override;
  bool IsLinked(std::uint32_t id, const ZBaseGeom* record) const;
  // Every member of list id: stored ones first (ranges expanded), then overflow ones. The
  // array is the query's members buffer, valid until the next query.
  ZBaseGeom** GetMembers(int& count, std::uint32_t id) override;
  ZBaseGeom** GetInputBuffer(int& capacity) override {
    capacity = kQueryCapacity;
    return m_Input;
  }
  // Takes the record out of every member's list and empties its own; all are marked changed.
  void Unlink(ZBaseGeom* record);
  // The record and every member of its list are marked changed.
  void MarkChanged(ZBaseGeom* record);
  // Whether B is in A's list (and A in B's: one without the other is a programming error).
  bool AreLinked(ZBaseGeom* a, ZBaseGeom* b) override;
  // MarkChanged.
  void OnLightChanged(ZBaseGeom* light) override { MarkChanged(light); }
  // The light's potential change is withdrawn from its list (SetLightPotentialChange false).
  void ClearPotentialChange(ZBaseGeom* light) override;
  // A + B + C.
  std::uint32_t GetWordCount() const { return m_nTableWords + m_nNodeWords + m_nIdWords; }
  // A new, empty list for the record (whose id must be 0); the id is written into its light
  // word and returned. 0, with a message, when the id pool is empty.
  std::uint32_t AllocId(ZBaseGeom* record) override;
  // Unlink, then the record's list goes back to the id pool (a list of the scene data is left
  // empty) and its id becomes 0.
  void FreeId(ZBaseGeom* record) override;
  // 3 + A: the ids of the scene data's lists lie below it, those made at run time above.
  std::uint32_t GetIdCapacity() const override { return m_nPoolStart; }

  // Members of list id (for inspection and tests).
  int CountMembers(std::uint32_t id) const;
  int FreeNodes() const { return int(m_Nodes.Count() - m_Nodes.Used()); }

 private:
  struct Node {
    std::uint32_t members[3];  // record index + 1, 0 = free; free places are at the end
    std::uint32_t next;        // node index + 1, 0 = none
  };

  CListUser(ZGeomBuffer& records, std::uint32_t tableWords, std::uint32_t nodeWords, std::uint32_t idWords);
  bool ReadTable(const std::uint8_t* block);
  bool CheckRecords();

  std::uint32_t IdOf(std::uint32_t index) const;
  std::uint32_t IndexOf(const ZBaseGeom* record) const;
  ZBaseGeom* Record(std::uint32_t index) const;
  void Mark(std::uint32_t index) const;
  Node& NodeAt(std::uint32_t number) const;  // 1-based
  std::uint32_t NodeNumber(const Node* node) const;

  // Record indices of list id: stored then overflow; the count.
  int Collect(std::uint32_t id, std::uint32_t* out) const;
  bool Contains(std::uint32_t id, std::uint32_t index) const;
  // Appends to the overflow of list id; the number that went in.
  int AddMembers(std::uint32_t id, const std::uint32_t* indices, int count);
  bool RemoveOverflow(std::uint32_t id, std::uint32_t index);
  // Removes a stored member; a range cut at the record leaves the records after it in `after`
  // (first, count).
  bool RemoveStored(std::uint32_t id, std::uint32_t index, std::uint32_t& afterFirst,
                    std::uint32_t& afterCount);
  // Takes `member` out of the owner's list; records a range split moves to the overflow keep
  // their links, or lose them on both sides when the node pool is empty.
  bool RemoveMember(std::uint32_t owner, std::uint32_t member);
  void ClearList(std::uint32_t id);
  // Drops `count` stored words at `at`, moving the entry's later stored words (up to `end`) up.
  void DropStoredWords(std::uint32_t at, std::uint32_t count, std::uint32_t end);
  // The word after the entry's last stored word.
  std::uint32_t StoredEnd(std::uint32_t id) const;

  ZGeomBuffer& m_Records;
  std::uint32_t m_nTableWords;         // A
  std::uint32_t m_nNodeWords;          // B
  std::uint32_t m_nIdWords;            // C
  std::uint32_t m_nPoolStart;          // word index of the first id pool entry (3 + A)
  std::vector<std::uint32_t> m_Words;  // header, list table and id pool, indexed by id
  std::vector<bool> m_EntryStart;      // list-table ids that start an entry
  CMemPool m_Nodes;                    // Node
  CMemPool m_Ids;                      // two words of m_Words each
  ZBaseGeom* m_Input[kQueryCapacity] = {};
  ZBaseGeom* m_Members[kQueryCapacity] = {};
  std::uint32_t m_Merged[kQueryCapacity] = {};
  std::uint32_t m_Scratch[kQueryCapacity] = {};
};

}  // namespace vq
