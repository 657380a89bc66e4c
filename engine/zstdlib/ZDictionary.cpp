/*
 * Numbers names and finds them again by text or by number. GetId searches a table sorted by text
 * and adds a name it does not find, keeping that table in step with the one indexed by id. Pack
 * turns the sorted table into a prefix tree, and BuildTable hands over the texts in id order.
 */
#include "engine/zstdlib/ZDictionary.h"

#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/ZPackedDictionary.h"
#include "engine/zstdlib/ZStringTable.h"

namespace vq {

std::int32_t ZDictionary::GetId(const char* name) {
  if (!name) name = "";
  std::size_t lo = 0;
  std::size_t hi = m_sorted.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = ZInternStringEntry::CompareText(m_sorted[mid].entry, name);
    if (c == 0) return m_sorted[mid].id;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // After a miss, lo is the place where the name belongs, which the insertion below uses to keep
  // the table sorted.
  ZInternString text(name);
  if (text.IsEmpty()) {
    Log("dictionary: cannot intern '%.64s' (interned-string heap full)\n", name);
    return kFailed;
  }
  const std::int32_t id = Count();
  // Both tables get their room before either changes, so neither insertion has to reallocate
  // halfway through the update.
  if (m_byId.size() == m_byId.capacity()) m_byId.reserve(2 * m_byId.size() + 2);
  if (m_sorted.size() == m_sorted.capacity()) m_sorted.reserve(2 * m_sorted.size() + 2);
  m_byId.push_back(text);
  m_sorted.insert(m_sorted.begin() + static_cast<std::ptrdiff_t>(lo), Sorted{text.Entry(), id});
  return id;
}

const char* ZDictionary::Text(std::int32_t id) const {
  if (id < 0 || id >= Count()) return nullptr;
  return m_byId[static_cast<std::size_t>(id)].Text();
}

void ZDictionary::Pack(ZPackedDictionary& out) const {
  // Node 0 is the root, the empty prefix. The four arrays run in parallel, and an id of -2 marks a
  // prefix that is not itself a name.
  out.m_chars.assign(1, 0);
  out.m_first.assign(1, 1);
  out.m_end.assign(1, 1);
  out.m_ids.assign(1, -2);

  // A node stands for the names in [lo, hi) of the sorted table that share its prefix of
  // length depth. Its children are the runs of names sharing the next character.
  struct Item {
    std::size_t lo, hi, depth;
    std::int32_t index;
  };
  std::vector<Item> stack{{0, m_sorted.size(), 0, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    std::size_t lo = item.lo;
    // The name that ends at this node must sort before its extensions. Once it is skipped, the
    // rest are longer than depth, so reading their next character stays inside the text.
    if (lo < item.hi && std::strlen(m_sorted[lo].entry->Text()) == item.depth) {
      out.m_ids[static_cast<std::size_t>(item.index)] = m_sorted[lo].id;
      ++lo;
    }
    // Children are appended together, so [first, end) describes them. With "ab", "ac" and "b", the
    // root's children are nodes 1 and 2 (range 1 to 3), and those of "a" are nodes 3 and 4 (range
    // 3 to 5).
    const std::int32_t start = static_cast<std::int32_t>(out.m_chars.size());
    std::vector<Item> kids;
    while (lo < item.hi) {
      const char c = m_sorted[lo].entry->Text()[item.depth];
      std::size_t run = lo + 1;
      while (run < item.hi && m_sorted[run].entry->Text()[item.depth] == c) ++run;
      const std::int32_t idx = static_cast<std::int32_t>(out.m_chars.size());
      out.m_chars.push_back(static_cast<std::uint8_t>(c) & 0x7F);
      out.m_first.push_back(0);
      out.m_end.push_back(0);
      out.m_ids.push_back(-2);
      kids.push_back({lo, run, item.depth + 1, idx});
      lo = run;
    }
    out.m_first[static_cast<std::size_t>(item.index)] = start;
    out.m_end[static_cast<std::size_t>(item.index)] = static_cast<std::int32_t>(out.m_chars.size());
    // Pushed in reverse so that the first child is popped first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

void ZDictionary::BuildTable(ZStringTable& out) const {
  std::vector<std::string> texts;
  texts.reserve(m_byId.size());
  for (const ZInternString& s : m_byId) texts.emplace_back(s.Text());
  out.Assign(texts);
}

}  // namespace vq
