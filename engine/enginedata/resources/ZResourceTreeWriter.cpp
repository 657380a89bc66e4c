/*
 * Packs a list of resource descriptions, recursively, into the byte tree that ResourceCollection
 * searches. WriteNode sorts pointers to one folder's entries, reserves the name offset table, then
 * appends the entries and fills in each offset as its position becomes known; a folder's children
 * follow as a nested node. Output is only appended, and after a failure out keeps the bytes
 * written so far.
 */
#include "engine/enginedata/resources/ZResourceTreeWriter.h"

#include <algorithm>

#include "common/basic/ZByteOrder.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// The order the reader's binary search expects: bytes compared after case folding, a name
// that is a prefix of another first.
static bool LessNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

static bool WriteNode(const std::vector<ZResourceDesc>& entries, std::vector<std::uint8_t>& out,
                      std::string& error) {
  if (entries.size() > 255) {
    error = "a folder holds more than 255 entries";
    return false;
  }
  std::vector<const ZResourceDesc*> sorted;
  for (const ZResourceDesc& e : entries) {
    if (e.name.find('/') != std::string::npos || e.name.find('\0') != std::string::npos) {
      error = "resource name '" + e.name + "' holds a '/'";
      return false;
    }
    sorted.push_back(&e);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const ZResourceDesc* a, const ZResourceDesc* b) { return LessNoCase(a->name, b->name); });
  // After sorting, names equal but for case stand next to each other, so comparing neighbours
  // finds each clash.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (!LessNoCase(sorted[i - 1]->name, sorted[i]->name)) {
      error = "resource names '" + sorted[i - 1]->name + "' and '" + sorted[i]->name + "' clash";
      return false;
    }
  }
  out.push_back(static_cast<std::uint8_t>(sorted.size()));
  if (sorted.empty()) return true;
  // Positions are kept as indexes, because out may reallocate as it grows.
  const std::size_t table = out.size();
  out.resize(out.size() + (sorted.size() - 1) * 4);
  const std::size_t nameArea = out.size();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const ZResourceDesc& e = *sorted[i];
    // Offsets count from the name area. If the first entry is "a" with the text "hi" and nothing
    // else, it takes 2 + 1 + 3 bytes, so the second entry's offset is 6.
    if (i > 0) StoreLE32(out.data() + table + (i - 1) * 4, static_cast<std::uint32_t>(out.size() - nameArea));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
    std::uint8_t flags = 0;
    if (e.hasText) flags |= 0x01;
    if (e.hasSecondText) flags |= 0x02;
    if (e.isFolder) flags |= 0x10;
    if (e.hasObject) flags |= 0x20;
    out.push_back(flags);
    if (e.hasText) {
      out.insert(out.end(), e.text.begin(), e.text.end());
      out.push_back(0);
    }
    if (e.hasSecondText) {
      out.insert(out.end(), e.secondText.begin(), e.secondText.end());
      out.push_back(0);
    }
    if (e.hasObject) {
      out.resize(out.size() + 4);
      StoreLE32(out.data() + out.size() - 4, e.object);
    }
    // The node must come last, after the object, where ReadEntry looks for it. Children of an
    // entry that is not a folder are ignored.
    if (e.isFolder && !WriteNode(e.children, out, error)) return false;
  }
  return true;
}

bool WriteResourceTree(const std::vector<ZResourceDesc>& entries, std::vector<std::uint8_t>& out,
                       std::string& error) {
  return WriteNode(entries, out, error);
}

}  // namespace vq
