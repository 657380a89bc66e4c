/*
 * Loads the light lists of a scene, refuses a block that contradicts itself or the records, and
 * then edits the lists at run time. Create copies the table (ReadTable) and compares it with the
 * records' ids (CheckRecords); later changes come in through SetLinks, Unlink, AllocId and FreeId.
 * A list is its stored words, which only shrink, followed by a chain of overflow nodes from a pool
 * shared by all lists. m_Scratch and m_Merged are shared work buffers, so a result in one lasts
 * only until the next method that fills it.
 */
#include "engine/geomsbase/lights/CListUser.h"

#include <algorithm>
#include <new>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"

namespace vq {

namespace {

// A stored member in memory: record index << 3 with the flags of the scene data.
constexpr std::uint32_t kLast = 1;
constexpr std::uint32_t kRange = 2;
// Record offsets are multiples of 112 and indices are shifted up by 3, so both forms leave the low
// three bits free. Record 5 as the last member is 5 << 3 | 1 = 41.
constexpr std::uint32_t kFlagBits = 7;
constexpr std::uint32_t kNone = 0xFFFFFFF8u;        // no record: with kLast, an empty list
constexpr std::uint32_t kFileNone = kNone | kLast;  // the same in the scene data
constexpr std::uint32_t kCleared = 0xFFFFFFFFu;

// The counts take words 0 to 2, so the lowest list id is 3 and an id of 0 can mean that a record
// has no list.
constexpr std::uint32_t kHeaderWords = 3;
constexpr std::uint32_t kWordsPerNode = 4;
constexpr std::uint32_t kWordsPerId = 2;

// Builds the word byte by byte, so the block needs no alignment and the host's byte order does not
// matter.
std::uint32_t ReadWord(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// The flags are masked out, so the word matches with or without kLast.
bool IsNone(std::uint32_t word) { return (word & ~kFlagBits) == kNone; }

}  // namespace

std::unique_ptr<CListUser> CListUser::Create(const std::uint8_t* block, std::uint32_t size,
                                             ZGeomBuffer& records) {
  if (!block || size < kHeaderWords * 4 || size % 4 != 0) {
    Log("Light lists: refused a block of %u bytes: not a whole number of words, or no room for its counts",
        size);
    return nullptr;
  }
  const std::uint32_t a = ReadWord(block), b = ReadWord(block + 4), c = ReadWord(block + 8);
  const std::uint64_t words = size / 4;
  // Summed in 64 bits: three large 32-bit counts could wrap round to a small sum and pass.
  if (std::uint64_t(kHeaderWords) + a + b + c > words) {
    Log("Light lists: refused the block: its counts (%u table, %u node and %u id words) run past its %llu "
        "words",
        a, b, c, static_cast<unsigned long long>(words));
    return nullptr;
  }
  // Words that do not fill a whole node or id are left over: 10 node words give 2 nodes. The id
  // pool may be empty, the node pool may not.
  if (b / kWordsPerNode == 0 || b / kWordsPerNode > CMemPool::kMaxCount ||
      c / kWordsPerId > CMemPool::kMaxCount) {
    Log("Light lists: refused the block: %u node words and %u id words give pools of 1 to %u entries", b, c,
        CMemPool::kMaxCount);
    return nullptr;
  }
  // Ids are word indices below 3 + A + C, and a light word has only 24 bits for one.
  if (std::uint64_t(kHeaderWords) + a + c > kIdMask) {
    Log("Light lists: refused the block: %u table and %u id words need ids beyond 24 bits", a, c);
    return nullptr;
  }
  std::unique_ptr<CListUser> user(new CListUser(records, a, b, c));
  // ReadTable has to go first: it limits each list to 512 members and checks that the records
  // exist, and CheckRecords relies on both when it collects lists into fixed buffers.
  if (!user->ReadTable(block) || !user->CheckRecords()) return nullptr;
  return user;
}

// m_Words and m_EntryStart are sized from m_nPoolStart, so that member has to stay declared before
// them.
CListUser::CListUser(ZGeomBuffer& records, std::uint32_t tableWords, std::uint32_t nodeWords,
                     std::uint32_t idWords)
    : m_Records(records),
      m_nTableWords(tableWords),
      m_nNodeWords(nodeWords),
      m_nIdWords(idWords),
      m_nPoolStart(kHeaderWords + tableWords),
      m_Words(m_nPoolStart + idWords, 0),
      m_EntryStart(m_nPoolStart, false) {
  m_Nodes.Init(sizeof(Node), nodeWords / kWordsPerNode, alignof(Node));
  if (idWords / kWordsPerId > 0) {
    // The id pool hands out slots inside m_Words itself, so m_Words must not be resized after
    // this.
    m_Ids.InitOnBuffer(kWordsPerId * 4, idWords / kWordsPerId, m_Words.data() + m_nPoolStart, 4);
  }
}

std::unique_ptr<CListUser> CListUser::CreateForScene(const std::uint8_t* block, std::uint32_t size,
                                                     ZGeomBuffer& records) {
  std::unique_ptr<CListUser> user = Create(block, size, records);
  // The link is a plain pointer while the caller owns the user; the destructor withdraws it.
  if (user) SetLightListLink(user.get());
  return user;
}

CListUser::~CListUser() {
  // Another user may have been installed in the meantime, and its link has to stay.
  if (FindLightListLink() == this) SetLightListLink(nullptr);
}

void CListUser::ClearPotentialChange(ZBaseGeom* light) {
  if (light->m_LightWord & kIdMask) light->SetLightPotentialChange(false);
}

// --- reading the scene data -----------------------------------------------------------------

bool CListUser::ReadTable(const std::uint8_t* block) {
  // Copies the counts and the table, not the pools, whose contents in the block are never read.
  // Each entry is then rewritten in place: a last member at byte offset 336 (word 337) becomes
  // record 3, stored as 3 << 3 | 1 = 25. No entry moves, so the ids held by the records stay
  // right.
  for (std::uint32_t w = 0; w < m_nPoolStart; ++w) m_Words[w] = ReadWord(block + 4 * w);
  const std::uint32_t end = m_nPoolStart;
  // A record offset of the scene data as a record index; false (with a message) when no
  // record stands there.
  auto resolve = [this](std::uint32_t id, std::uint32_t offset, std::uint32_t& index) {
    index = offset / kBaseGeomStride;
    if (offset % kBaseGeomStride != 0 || !m_Records.RecordAt(index)) {
      Log("Light lists: refused the block: list %u names a record at byte offset %u, where there is none", id,
          offset);
      return false;
    }
    return true;
  };
  std::uint32_t pos = kHeaderWords;
  while (pos < end) {
    const std::uint32_t id = pos;
    m_EntryStart[id] = true;
    m_Words[pos++] = 0;  // no overflow nodes yet
    std::uint32_t members = 0;
    for (;;) {
      // This also catches an overflow word that is the last word of the table, since at least one
      // stored word has to follow it.
      if (pos >= end) {
        Log("Light lists: refused the block: list %u runs past the list table (%u words)", id, m_nTableWords);
        return false;
      }
      const std::uint32_t word = m_Words[pos];
      // Only the first stored word can say that the list is empty. Further on the same word is
      // read as a member, and its offset 0xFFFFFFF8 is no multiple of 112, so the block is
      // refused.
      if (word == kFileNone && pos == id + 1) {
        m_Words[pos++] = kNone | kLast;
        break;
      }
      if (word & 4) {
        Log("Light lists: refused the block: list %u holds the word 0x%08X, which is no member", id, word);
        return false;
      }
      std::uint32_t first = 0;
      if (!resolve(id, word & ~kFlagBits, first)) return false;
      std::uint32_t count = 1;
      if (word & kRange) {
        if (pos + 1 >= end) {
          Log("Light lists: refused the block: list %u runs past the list table (%u words)", id,
              m_nTableWords);
          return false;
        }
        const std::uint32_t lastWord = m_Words[pos + 1];
        std::uint32_t last = 0;
        if ((lastWord & kFlagBits) != 0 || !resolve(id, lastWord, last)) return false;
        // Keeps the loop below short: records 10 to 521 (512 of them) pass, 10 to 522 do not.
        if (last < first || last - first >= std::uint32_t(kQueryCapacity)) {
          Log("Light lists: refused the block: list %u holds a range of records %u to %u", id, first, last);
          return false;
        }
        std::uint32_t inner = 0;
        // Both ends are resolved already. The records between them have to exist too, because
        // Collect expands a range without checking.
        for (std::uint32_t i = first + 1; i < last; ++i) {
          if (!resolve(id, i * kBaseGeomStride, inner)) return false;
        }
        count = last - first + 1;
        m_Words[pos + 1] = last << 3;
      }
      m_Words[pos] = first << 3 | (word & (kLast | kRange));
      pos += (word & kRange) ? 2 : 1;
      members += count;
      // Ranges count with all their records, because the query buffers hold records and not words.
      if (members > std::uint32_t(kQueryCapacity)) {
        Log("Light lists: refused the block: list %u has more than %d members", id, kQueryCapacity);
        return false;
      }
      if (word & kLast) break;
    }
  }
  return true;
}

// The first pass finds the record that owns each list, the second checks that the members of an
// owned list name the owner in return. The first has to finish before the second starts: Contains
// walks the list at a member's id, and only then is each id known to be the start of one.
bool CListUser::CheckRecords() {
  // The record on each list, + 1.
  std::vector<std::uint32_t> owners(m_nPoolStart, 0);
  for (std::uint32_t index = 0; index < m_Records.RecordCapacity(); ++index) {
    const ZBaseGeom* record = m_Records.RecordAt(index);
    if (!record) continue;
    const std::uint32_t id = record->m_LightWord & kIdMask;
    if (id == 0) continue;
    // At load only table ids can be in use; those of the id pool are handed out later by AllocId.
    if (id >= m_nPoolStart || !m_EntryStart[id]) {
      Log("Light lists: refused the block: record %u has light-list id %u, where no list starts", index, id);
      return false;
    }
    if (owners[id]) {
      Log("Light lists: refused the block: records %u and %u share light list %u", owners[id] - 1, index, id);
      return false;
    }
    owners[id] = index + 1;
  }
  for (std::uint32_t id = kHeaderWords; id < m_nPoolStart; ++id) {
    if (!m_EntryStart[id]) continue;
    // A record named twice (twice alone, or inside a range as well) would be removed once and
    // left behind once: the next change of either list leaves a link in one direction only.
    const int count = Collect(id, m_Merged);
    std::copy(m_Merged, m_Merged + count, m_Scratch);
    std::sort(m_Scratch, m_Scratch + count);
    if (const std::uint32_t* twice = std::adjacent_find(m_Scratch, m_Scratch + count); twice != m_Scratch + count) {
      Log("Light lists: refused the block: list %u names record %u twice", id, *twice);
      return false;
    }
    // No record has this list, so there is no owner its members could name.
    if (!owners[id]) continue;
    const std::uint32_t owner = owners[id] - 1;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t member = m_Merged[i];
      const std::uint32_t memberId = m_Records.RecordAt(member)->m_LightWord & kIdMask;
      if (memberId == 0 || member == owner || !Contains(memberId, owner)) {
        Log("Light lists: refused the block: record %u lists record %u, which does not list it", owner,
            member);
        return false;
      }
    }
  }
  return true;
}

// --- records and lists ----------------------------------------------------------------------

ZBaseGeom* CListUser::Record(std::uint32_t index) const {
  ZBaseGeom* record = m_Records.RecordAt(index);
  VQ_ASSERT_MSG(record != nullptr, "a deleted record left in a light list");
  return record;
}

std::uint32_t CListUser::IndexOf(const ZBaseGeom* record) const {
  VQ_ASSERT_MSG(record != nullptr, "a null record in a light list");
  return m_Records.IndexOf(record);
}

// Ids from the pool are two words apart: if the pool starts at 103, then 103 and 105 are lists and
// 104 is not.
std::uint32_t CListUser::IdOf(std::uint32_t index) const {
  const std::uint32_t id = Record(index)->m_LightWord & kIdMask;
  const bool isList =
      id < m_nPoolStart ? m_EntryStart[id] : id < m_Words.size() && (id - m_nPoolStart) % kWordsPerId == 0;
  VQ_ASSERT_MSG(id != 0 && isList, "a record without a light list used as one");
  return id;
}

void CListUser::Mark(std::uint32_t index) const { Record(index)->m_Flags |= kGeomLightListChanged; }

CListUser::Node& CListUser::NodeAt(std::uint32_t number) const {
  return *reinterpret_cast<Node*>(m_Nodes.Storage() + std::size_t(number - 1) * m_Nodes.Stride());
}

// The inverse of NodeAt. Numbers start at 1 so that 0 can end a chain.
std::uint32_t CListUser::NodeNumber(const Node* node) const {
  return std::uint32_t((reinterpret_cast<const std::uint8_t*>(node) - m_Nodes.Storage()) / m_Nodes.Stride()) +
         1;
}

// Stored ranges are expanded: the words 3 << 3 | 3 and 6 << 3 give records 3, 4, 5 and 6. An empty
// stored part does not end the work, since members added at run time are found only in the
// overflow. The buffer at out needs kQueryCapacity places.
int CListUser::Collect(std::uint32_t id, std::uint32_t* out) const {
  int count = 0;
  auto put = [&](std::uint32_t index) {
    VQ_ASSERT_MSG(count < kQueryCapacity, "a light list of more than 512 members");
    out[count++] = index;
  };
  for (std::uint32_t pos = id + 1;;) {
    const std::uint32_t word = m_Words[pos];
    if (IsNone(word)) break;
    if (word & kRange) {
      const std::uint32_t last = m_Words[pos + 1] >> 3;
      for (std::uint32_t i = word >> 3; i <= last; ++i) put(i);
      pos += 2;
    } else {
      put(word >> 3);
      pos += 1;
    }
    if (word & kLast) break;
  }
  for (std::uint32_t number = m_Words[id]; number; number = NodeAt(number).next) {
    for (const std::uint32_t member : NodeAt(number).members) {
      if (!member) break;
      put(member - 1);
    }
  }
  return count;
}

// Has a buffer of its own because AddMembers calls it while SetLinks still holds its input in
// m_Scratch.
int CListUser::CountMembers(std::uint32_t id) const {
  std::uint32_t scratch[kQueryCapacity];
  return Collect(id, scratch);
}

// Tests ranges by their ends, so it needs no buffer. A free place in a node is 0 and can't match,
// since index + 1 is at least 1.
bool CListUser::Contains(std::uint32_t id, std::uint32_t index) const {
  for (std::uint32_t pos = id + 1;;) {
    const std::uint32_t word = m_Words[pos];
    if (IsNone(word)) break;
    const std::uint32_t first = word >> 3;
    const std::uint32_t last = (word & kRange) ? m_Words[pos + 1] >> 3 : first;
    if (index >= first && index <= last) return true;
    pos += (word & kRange) ? 2 : 1;
    if (word & kLast) break;
  }
  for (std::uint32_t number = m_Words[id]; number; number = NodeAt(number).next) {
    for (const std::uint32_t member : NodeAt(number).members) {
      if (member == index + 1) return true;
    }
  }
  return false;
}

bool CListUser::IsLinked(std::uint32_t id, const ZBaseGeom* record) const {
  VQ_ASSERT_MSG(id != 0 && id < m_Words.size(), "a light-list id outside the lists");
  return Contains(id, IndexOf(record));
}

// Overwrites m_Scratch and m_Members but not m_Input, so a caller can query lists while filling
// the input buffer.
ZBaseGeom** CListUser::GetMembers(int& count, std::uint32_t id) {
  VQ_ASSERT_MSG(id != 0 && id < m_Words.size(), "a light-list id outside the lists");
  count = Collect(id, m_Scratch);
  for (int i = 0; i < count; ++i) m_Members[i] = Record(m_Scratch[i]);
  return m_Members;
}

// --- changing lists -------------------------------------------------------------------------

int CListUser::AddMembers(std::uint32_t id, const std::uint32_t* indices, int count) {
  // Only the last node of a chain may have free places, so appending starts there; RemoveOverflow
  // keeps this true by closing gaps. A fifth member goes to the second place of the second node, a
  // seventh takes a third node. Duplicates are not looked for, so the caller must pass records
  // that are not in the list.
  const int room = kQueryCapacity - CountMembers(id);
  Node* last = nullptr;
  for (std::uint32_t number = m_Words[id]; number; number = NodeAt(number).next) last = &NodeAt(number);
  int place = 0;
  if (last) {
    while (place < 3 && last->members[place]) ++place;
  }
  int added = 0;
  // Stops early when the list reaches 512 or no node is left. What went in stays in, so the caller
  // has to compare the result with count and undo a partial addition itself.
  while (added < count && added < room) {
    if (!last || place == 3) {
      int slot = -1;
      void* memory = m_Nodes.AllocIndexed(slot);
      if (!memory) break;  // the node pool is empty
      Node* node = ::new (memory) Node{{0, 0, 0}, 0};
      if (last) {
        last->next = NodeNumber(node);
      } else {
        m_Words[id] = NodeNumber(node);
      }
      last = node;
      place = 0;
    }
    last->members[place++] = indices[added++] + 1;
  }
  return added;
}

// Gathers the address of each used place in chain order, so that closing the gap is one shift
// across all nodes. Removing B from the nodes (A B C) and (D) moves C and D up and frees the
// second node.
bool CListUser::RemoveOverflow(std::uint32_t id, std::uint32_t index) {
  std::uint32_t* places[kQueryCapacity];
  int count = 0;
  int found = -1;
  std::uint32_t tail = 0, beforeTail = 0;
  for (std::uint32_t number = m_Words[id]; number; number = NodeAt(number).next) {
    beforeTail = tail;
    tail = number;
    for (std::uint32_t& member : NodeAt(number).members) {
      if (!member) break;
      if (member == index + 1 && found < 0) found = count;
      places[count++] = &member;
    }
  }
  if (found < 0) return false;
  // The later members move up one place; an emptied last node goes back to the pool.
  for (int i = found; i + 1 < count; ++i) *places[i] = *places[i + 1];
  *places[count - 1] = 0;
  Node& last = NodeAt(tail);
  // One removal can empty only the last node, so a single test keeps empty nodes out of the chain.
  if (last.members[0] == 0) {
    if (beforeTail) {
      NodeAt(beforeTail).next = 0;
    } else {
      m_Words[id] = 0;
    }
    m_Nodes.Free(&last);
  }
  return true;
}

// Follows the flags instead of looking for the next entry, because a list that has shrunk ends
// before the space it was loaded with.
std::uint32_t CListUser::StoredEnd(std::uint32_t id) const {
  std::uint32_t pos = id + 1;
  for (;;) {
    const std::uint32_t word = m_Words[pos];
    if (IsNone(word)) return pos + 1;
    pos += (word & kRange) ? 2 : 1;
    if (word & kLast) return pos;
  }
}

// Only words of this entry move, and the places freed at its end become 0, so the ids of other
// lists stay valid. Dropping the first of 24, 32, 41 leaves 32, 41, 0.
void CListUser::DropStoredWords(std::uint32_t at, std::uint32_t count, std::uint32_t end) {
  for (std::uint32_t i = at; i + count < end; ++i) m_Words[i] = m_Words[i + count];
  for (std::uint32_t i = end - count; i < end; ++i) m_Words[i] = 0;
}

// A cut range keeps only its front part stored. Removing 5 from 3 to 8 leaves 3 to 4 and reports 6
// to 8 (afterFirst 6, afterCount 3); removing 4 leaves the single record 3; removing 3 drops the
// range and reports 4 to 8. The reported records are out of the list by then, and the caller has
// to add them again.
bool CListUser::RemoveStored(std::uint32_t id, std::uint32_t index, std::uint32_t& afterFirst,
                             std::uint32_t& afterCount) {
  afterFirst = afterCount = 0;
  const std::uint32_t end = StoredEnd(id);
  std::uint32_t previous = 0;  // where the member before starts
  // Takes the member of `words` words at pos out of the stored list.
  auto drop = [&](std::uint32_t pos, std::uint32_t words, bool wasLast) {
    if (!wasLast) {
      DropStoredWords(pos, words, end);
    } else if (previous) {
      // The last flag has to pass to the member before; without it a walk would run on into the
      // words behind the list.
      m_Words[previous] |= kLast;
      DropStoredWords(pos, words, end);
    } else {
      DropStoredWords(pos, words, end);
      m_Words[id + 1] = kNone | kLast;  // it was the only one
    }
  };
  for (std::uint32_t pos = id + 1;;) {
    const std::uint32_t word = m_Words[pos];
    if (IsNone(word)) return false;
    const bool last = (word & kLast) != 0;
    const std::uint32_t first = word >> 3;
    if (word & kRange) {
      const std::uint32_t rangeLast = m_Words[pos + 1] >> 3;
      if (index >= first && index <= rangeLast) {
        afterFirst = index + 1;
        afterCount = rangeLast - index;
        const std::uint32_t before = index - first;
        if (before >= 2) {
          m_Words[pos + 1] = (index - 1) << 3;
        } else if (before == 1) {
          // One record is left of the range, so the range flag goes together with the second word.
          m_Words[pos] = first << 3 | (word & kLast);
          DropStoredWords(pos + 1, 1, end);
        } else {
          drop(pos, 2, last);
        }
        return true;
      }
      previous = pos;
      pos += 2;
    } else {
      if (first == index) {
        drop(pos, 1, last);
        return true;
      }
      previous = pos;
      pos += 1;
    }
    if (last) return false;
  }
}

bool CListUser::RemoveMember(std::uint32_t owner, std::uint32_t member) {
  const std::uint32_t id = IdOf(owner);
  // A record stands in a list only once, so a hit in the overflow ends the search.
  if (RemoveOverflow(id, member)) return true;
  std::uint32_t afterFirst = 0, afterCount = 0;
  if (!RemoveStored(id, member, afterFirst, afterCount)) return false;
  // The records after the cut stay members as overflow ones. Where no node is left for one,
  // the link goes on both sides and both are marked, so the pair is linked again when their
  // lists are next recomputed.
  for (std::uint32_t index = afterFirst; index < afterFirst + afterCount; ++index) {
    // The cut took out one record more than is added back here, so the limit of 512 can't be the
    // obstacle, only an empty node pool.
    if (AddMembers(id, &index, 1) == 1) continue;
    // This can cut a range in the other record's list, and so reach further lists in turn.
    RemoveMember(index, owner);
    Mark(index);
    Mark(owner);
  }
  return true;
}

void CListUser::ClearList(std::uint32_t id) {
  // Has to be read before the empty word replaces the first stored word, or the old words behind
  // it could not be found and zeroed.
  const std::uint32_t end = StoredEnd(id);
  for (std::uint32_t number = m_Words[id]; number;) {
    Node& node = NodeAt(number);
    // Read before the node is freed, because its memory belongs to the pool afterwards.
    number = node.next;
    m_Nodes.Free(&node);
  }
  m_Words[id] = 0;
  m_Words[id + 1] = kNone | kLast;
  for (std::uint32_t i = id + 2; i < end; ++i) m_Words[i] = 0;
}

void CListUser::SetLinks(int count, ZBaseGeom* record) {
  VQ_ASSERT_MSG(count >= 0 && count <= kQueryCapacity, "more light-list inputs than the buffer holds");
  const std::uint32_t owner = IndexOf(record);
  const std::uint32_t id = IdOf(owner);
  std::uint32_t* input = m_Scratch;
  for (int i = 0; i < count; ++i) {
    input[i] = IndexOf(m_Input[i]);
    VQ_ASSERT_MSG(input[i] != owner, "a record linked to itself");
  }
  std::sort(input, input + count);
  // A record entered twice in the input buffer must not be appended twice, and AddMembers does not
  // check for it.
  count = int(std::unique(input, input + count) - input);
  std::uint32_t* current = m_Merged;
  const int currentCount = Collect(id, current);
  std::sort(current, current + currentCount);

  // Members also in the input stay (their input place is cleared); the others go, both ways.
  int in = 0;
  for (int i = 0; i < currentCount; ++i) {
    const std::uint32_t member = current[i];
    while (in < count && input[in] < member) ++in;
    if (in < count && input[in] == member) {
      input[in] = kCleared;
    } else {
      RemoveMember(owner, member);
      RemoveMember(member, owner);
    }
    Mark(member);
  }
  int fresh = 0;
  for (int i = 0; i < count; ++i) {
    if (input[i] != kCleared) input[fresh++] = input[i];
  }
  // All the new members or none.
  const int added = AddMembers(id, input, fresh);
  // Falls short when the list would pass 512 members or the nodes run out. Those that did go in
  // are all in the overflow, so RemoveOverflow is enough to take them out.
  if (added < fresh) {
    for (int i = 0; i < added; ++i) RemoveOverflow(id, input[i]);
    fresh = 0;
  }
  for (int i = 0; i < fresh; ++i) {
    const std::uint32_t member = input[i];
    // Takes back the owner's side so that no link is left in one direction only. AddMembers also
    // returns 0 when the node pool is empty.
    if (AddMembers(IdOf(member), &owner, 1) == 0) RemoveOverflow(id, member);  // its list is full
    Mark(member);
  }
  Mark(owner);
}

void CListUser::Unlink(ZBaseGeom* record) {
  const std::uint32_t owner = IndexOf(record);
  const std::uint32_t id = IdOf(owner);
  // Works from a copy, because a range cut in RemoveMember can change further lists, this one
  // included.
  const int count = Collect(id, m_Merged);
  for (int i = 0; i < count; ++i) {
    RemoveMember(m_Merged[i], owner);
    Mark(m_Merged[i]);
  }
  // The loop took the record out of its members' lists; its own list still names them until here.
  ClearList(id);
  Mark(owner);
}

void CListUser::MarkChanged(ZBaseGeom* record) {
  const std::uint32_t owner = IndexOf(record);
  const int count = Collect(IdOf(owner), m_Merged);
  for (int i = 0; i < count; ++i) Mark(m_Merged[i]);
  Mark(owner);
}

bool CListUser::AreLinked(ZBaseGeom* a, ZBaseGeom* b) {
  // Both records need a list id already, because IdOf asserts one.
  const std::uint32_t ia = IndexOf(a), ib = IndexOf(b);
  const bool ab = Contains(IdOf(ia), ib);
  const bool ba = Contains(IdOf(ib), ia);
  VQ_ASSERT_MSG(ab == ba, "a light-list link in one direction only");
  return ab;
}

std::uint32_t CListUser::AllocId(ZBaseGeom* record) {
  VQ_ASSERT_MSG((record->m_LightWord & kIdMask) == 0, "a light-list id made for a record that has one");
  int slot = -1;
  // With fewer than 2 id words in the block the pool was never set up, so HasStorage is asked
  // first.
  if (!m_Ids.HasStorage() || !m_Ids.AllocIndexed(slot)) {
    Log("Light lists: no light-list id is left (the id pool holds %u)", m_nIdWords / kWordsPerId);
    return 0;
  }
  const std::uint32_t id = m_nPoolStart + std::uint32_t(slot) * kWordsPerId;
  // The slot may have served an earlier list, so both words are set: no overflow nodes and no
  // stored member.
  m_Words[id] = 0;
  m_Words[id + 1] = kNone | kLast;
  // Replaces only the low 24 bits; the top byte of the light word keeps its value.
  record->m_LightWord = (record->m_LightWord & ~kIdMask) | id;
  return id;
}

void CListUser::FreeId(ZBaseGeom* record) {
  // The id is read first and cleared last, because Unlink finds the list through the record's
  // light word.
  const std::uint32_t id = IdOf(IndexOf(record));
  Unlink(record);
  // Only ids from m_nPoolStart up are slots of the pool. A table entry stays empty and is not
  // handed out again.
  if (id >= m_nPoolStart) m_Ids.Free(&m_Words[id]);
  record->m_LightWord &= ~kIdMask;
}

}  // namespace vq
