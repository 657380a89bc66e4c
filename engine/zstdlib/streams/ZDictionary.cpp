#include "engine/zstdlib/streams/ZDictionary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/streams/ZPackedDictionary.h"
#include "engine/zstdlib/text/ZStringTable.h"

namespace vq {

std::uint32_t ZDictionary::HashOf(const char* name, std::size_t length) {
  // Eight bytes at a time into a multiply-rotate state, then a full avalanche so that names
  // differing only in their last characters spread over the low bits the table uses.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = length * kMul;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name + i, 8);
    h = std::rotl((h ^ w) * kMul, 29);
  }
  if (i < length) {
    std::uint64_t w = 0;
    std::memcpy(&w, name + i, length - i);
    h = std::rotl((h ^ w) * kMul, 29);
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

void ZDictionary::Grow() {
  const std::size_t size = m_slots.empty() ? 64 : 2 * m_slots.size();
  std::vector<Slot> slots(size, Slot{0, -1, 0, nullptr});
  const std::size_t mask = size - 1;
  for (const Slot& s : m_slots) {
    if (s.id < 0) continue;
    std::size_t i = s.hash & mask;
    while (slots[i].id >= 0) i = (i + 1) & mask;
    slots[i] = s;
  }
  m_slots.swap(slots);
}

std::int32_t ZDictionary::GetId(const char* name) {
  if (!name) name = "";
  if (2 * (m_byId.size() + 1) > m_slots.size()) Grow();
  const std::size_t length = std::strlen(name);
  const std::uint32_t hash = HashOf(name, length);
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = hash & mask;
  for (; m_slots[i].id >= 0; i = (i + 1) & mask) {
    const Slot& s = m_slots[i];
    if (s.hash == hash && s.length == length && std::memcmp(s.text, name, length) == 0) return s.id;
  }
  ZInternString text(name);
  if (text.IsEmpty()) {
    Log("dictionary: cannot intern '%.64s' (interned-string heap full)\n", name);
    return kFailed;
  }
  const std::int32_t id = Count();
  m_byId.push_back(text);
  m_slots[i] = Slot{hash, id, static_cast<std::uint32_t>(length), text.Text()};
  return id;
}

const char* ZDictionary::Text(std::int32_t id) const {
  if (id < 0 || id >= Count()) return nullptr;
  return m_byId[static_cast<std::size_t>(id)].Text();
}

void ZDictionary::Pack(ZPackedDictionary& out) const {
  out.m_chars.assign(1, 0);
  out.m_first.assign(1, 1);
  out.m_end.assign(1, 1);
  out.m_ids.assign(1, -2);

  // The trie compares characters by their low 7 bits. Ordering the names that way keeps every
  // node's children sorted, and names that differ only in the 8th bit meet on one node, which
  // the first of them by id keeps. For 7-bit names this is the table's own order.
  struct Sorted {
    ZInternStringEntry* entry;
    std::int32_t id;
  };
  std::vector<Sorted> names;
  names.reserve(m_byId.size());
  for (std::size_t id = 0; id < m_byId.size(); ++id) names.push_back({m_byId[id].Entry(), static_cast<std::int32_t>(id)});
  std::sort(names.begin(), names.end(), [](const Sorted& a, const Sorted& b) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a.entry->Text());
    const auto* y = reinterpret_cast<const std::uint8_t*>(b.entry->Text());
    for (;; ++x, ++y) {
      if (*x == 0 || *y == 0) return *x != *y ? *x == 0 : a.id < b.id;  // a prefix first
      if ((*x & 0x7F) != (*y & 0x7F)) return (*x & 0x7F) < (*y & 0x7F);
    }
  });
  auto charAt = [&](std::size_t i, std::size_t depth) {
    return static_cast<std::uint8_t>(names[i].entry->Text()[depth]) & 0x7F;
  };

  // A node stands for the names in [lo, hi) that share its prefix of length depth. Its
  // children are the runs of names sharing the next character.
  struct Item {
    std::size_t lo, hi, depth;
    std::int32_t index;
  };
  std::vector<Item> stack{{0, names.size(), 0, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    std::size_t lo = item.lo;
    if (lo < item.hi && std::strlen(names[lo].entry->Text()) == item.depth) {
      out.m_ids[static_cast<std::size_t>(item.index)] = names[lo].id;
      while (lo < item.hi && std::strlen(names[lo].entry->Text()) == item.depth) ++lo;
    }
    const std::int32_t start = static_cast<std::int32_t>(out.m_chars.size());
    std::vector<Item> kids;
    while (lo < item.hi) {
      const std::uint8_t c = charAt(lo, item.depth);
      std::size_t run = lo + 1;
      while (run < item.hi && charAt(run, item.depth) == c) ++run;
      const std::int32_t idx = static_cast<std::int32_t>(out.m_chars.size());
      out.m_chars.push_back(c);
      out.m_first.push_back(0);
      out.m_end.push_back(0);
      out.m_ids.push_back(-2);
      kids.push_back({lo, run, item.depth + 1, idx});
      lo = run;
    }
    out.m_first[static_cast<std::size_t>(item.index)] = start;
    out.m_end[static_cast<std::size_t>(item.index)] = static_cast<std::int32_t>(out.m_chars.size());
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
