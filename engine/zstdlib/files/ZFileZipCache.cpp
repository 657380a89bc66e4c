// CFastLookupFileCache_t: name -> directory entry of an open archive.
#include <cstring>

#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/files/ZFileZipFormat.h"

namespace vq {

static std::uint32_t HashName(const char* name) {
  std::uint32_t h = 2166136261u;
  for (; *name; ++name) h = (h ^ std::uint8_t(FoldPathChar(*name))) * 16777619u;
  return h;
}

static bool KeyEquals(const std::string& key, const char* name) {
  std::size_t i = 0;
  for (; name[i]; ++i)
    if (i >= key.size() || key[i] != FoldPathChar(name[i])) return false;
  return i == key.size();
}

std::int64_t CFastLookupFileCache_t::Find(const char* name, std::uint32_t hash) const {
  if (m_slots.empty()) return -1;
  std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::int32_t r = m_slots[i];
    if (r == -1) return -1;
    if (r >= 0 && m_records[std::size_t(r)].hash == hash && KeyEquals(m_records[std::size_t(r)].key, name))
      return std::int64_t(i);
  }
}

void CFastLookupFileCache_t::Grow() {
  std::size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
  // Compact: drop removed records while rehashing.
  std::vector<Record> records;
  records.reserve(m_live);
  for (std::int32_t r : m_slots)
    if (r >= 0) records.push_back(std::move(m_records[std::size_t(r)]));
  m_records = std::move(records);
  while (m_records.size() * 2 >= size) size *= 2;
  m_slots.assign(size, -1);
  std::size_t mask = size - 1;
  for (std::size_t r = 0; r < m_records.size(); ++r) {
    std::size_t i = m_records[r].hash & mask;
    while (m_slots[i] != -1) i = (i + 1) & mask;
    m_slots[i] = std::int32_t(r);
  }
  m_used = m_live = m_records.size();
}

void CFastLookupFileCache_t::Insert(const char* name, const FsZipCentral& entry) {
  std::uint32_t hash = HashName(name);
  std::int64_t at = Find(name, hash);
  if (at >= 0) {
    m_records[std::size_t(m_slots[std::size_t(at)])].entry = entry;
    return;
  }
  if ((m_used + 1) * 2 > m_slots.size()) Grow();
  Record rec;
  rec.key.reserve(std::strlen(name));
  for (const char* p = name; *p; ++p) rec.key.push_back(FoldPathChar(*p));
  rec.entry = entry;
  rec.hash = hash;
  m_records.push_back(std::move(rec));
  std::size_t mask = m_slots.size() - 1;
  std::size_t i = hash & mask;
  while (m_slots[i] >= 0) i = (i + 1) & mask;
  if (m_slots[i] == -1) ++m_used;
  m_slots[i] = std::int32_t(m_records.size() - 1);
  ++m_live;
}

bool CFastLookupFileCache_t::Lookup(const char* name, FsZipCentral& entryOut) const {
  std::int64_t at = Find(name, HashName(name));
  if (at < 0) return false;
  entryOut = m_records[std::size_t(m_slots[std::size_t(at)])].entry;
  return true;
}

void CFastLookupFileCache_t::Remove(const char* name) {
  std::int64_t at = Find(name, HashName(name));
  if (at < 0) return;
  m_slots[std::size_t(at)] = -2;
  --m_live;
}

void CFastLookupFileCache_t::Clear() {
  m_records.clear();
  m_slots.clear();
  m_live = m_used = 0;
}

}  // namespace vq
