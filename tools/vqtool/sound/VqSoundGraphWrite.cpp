// The sound graph file writer: the graph blob field by field (little-endian), then the
// environment section when a room carries a block.
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vq::tool {

namespace {

// Shifting picks the bytes out lowest first, so the file is little-endian whatever the host's byte
// order: 0x4000 goes out as 00 40 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The bits are copied unchanged and then ordered by PutU32, so 1.0f becomes 00 00 80 3F.
void PutF32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}

// One edge between two rooms, lower index in `lo`. The top two bits of `word` give its origin (0
// portal, 1 link, 2 via) and the low 16 bits hold the portal, link or in-between room index. `hi`
// stays apart until the final write because the sort needs it.
struct Connection {
  std::uint32_t lo, hi, word;
};

}  // namespace

bool WriteSoundGraph(const VqSoundGraphContents& contents, std::vector<std::uint8_t>& out, std::string& error) {
  const std::size_t r = contents.rooms.size();
  // These limits keep the packed connection word free of overlap: 16 bits for an index, 14 for the
  // higher room and 2 for the origin.
  if (r > 0x4000 || contents.portals.size() > 0x10000 || contents.links.size() > 0x10000) {
    error = "more rooms (16384), portals or links (65536) than the file can address";
    return false;
  }
  std::vector<Connection> connections;
  for (std::size_t i = 0; i < contents.portals.size(); ++i) {
    const auto& p = contents.portals[i];
    // Later steps index rooms and portals without checking again, so a bad index has to stop here.
    if (p.front >= r || p.back >= r || p.front == p.back) {
      error = "portal " + p.name + ": its rooms must be two different rooms";
      return false;
    }
    connections.push_back({std::min(p.front, p.back), std::max(p.front, p.back), std::uint32_t(i)});
  }
  for (std::size_t i = 0; i < contents.links.size(); ++i) {
    const auto& k = contents.links[i];
    if (k.first >= contents.portals.size() || k.second >= contents.portals.size() || k.first == k.second) {
      error = "link " + std::to_string(i) + ": it needs two different portals";
      return false;
    }
    const auto& a = contents.portals[k.first];
    const auto& b = contents.portals[k.second];
    std::uint32_t shared;
    // Portals 1-2 and 2-3 share room 2, which leaves x = 1 and y = 3 as the rooms the link
    // connects.
    if (a.front == b.front || a.front == b.back) shared = a.front;
    else if (a.back == b.front || a.back == b.back) shared = a.back;
    else {
      error = "link " + std::to_string(i) + ": portals " + a.name + " and " + b.name + " share no room";
      return false;
    }
    const std::uint32_t x = a.front == shared ? a.back : a.front, y = b.front == shared ? b.back : b.front;
    // Portals 1-2 and 2-1 would give x = y = 2, a connection from a room to itself.
    if (x == y) {
      error = "link " + std::to_string(i) + ": portals " + a.name + " and " + b.name + " join the same two rooms";
      return false;
    }
    connections.push_back({std::min(x, y), std::max(x, y), std::uint32_t(i) | 1u << 30});
  }
  for (const auto& v : contents.vias) {
    if (v.a >= r || v.b >= r || v.between >= r || v.a == v.b || v.between == v.a || v.between == v.b) {
      error = "via: it needs three different rooms";
      return false;
    }
    connections.push_back({std::min(v.a, v.b), std::max(v.a, v.b), v.between | 2u << 30});
  }
  // Sorting by `lo` first puts each room's connections in one run, which the running offsets below
  // depend on. The stable sort keeps portals before links before vias when the room pair is the
  // same.
  std::stable_sort(connections.begin(), connections.end(), [](const Connection& x, const Connection& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
  });

  std::vector<std::vector<std::uint32_t>> portalsOf(r);
  for (std::size_t i = 0; i < contents.portals.size(); ++i) {
    portalsOf[contents.portals[i].front].push_back(std::uint32_t(i));
    portalsOf[contents.portals[i].back].push_back(std::uint32_t(i));
  }
  std::uint32_t mapCount = 0;
  // Each portal is listed under both of its rooms, so this comes to twice the portal count.
  for (const auto& list : portalsOf) mapCount += std::uint32_t(list.size());

  // Errors found after this point leave a partial file in `out`; its bytes count only when the
  // function returns true.
  out.clear();
  PutU32(out, std::uint32_t(contents.portals.size()));
  PutU32(out, std::uint32_t(contents.links.size()));
  PutU32(out, std::uint32_t(r));
  PutU32(out, std::uint32_t(connections.size()));
  PutU32(out, mapCount);
  for (const auto& p : contents.portals) {
    PutF32(out, p.opening);
    PutU32(out, p.word1);
    PutU32(out, p.word2);
    PutU32(out, p.front);
    PutU32(out, p.back);
    float centre[3] = {0, 0, 0};
    for (const auto& c : p.corners) {
      for (int k = 0; k < 3; ++k) centre[k] += c[k] / 4.0f;
    }
    // The normal is the cross product of the edges from corner 0 to corners 1 and 2, so corner 3
    // affects the centre but not the normal.
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = p.corners[1][k] - p.corners[0][k];
      e2[k] = p.corners[2][k] - p.corners[0][k];
    }
    float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Written as a negation so that a NaN length is refused too, before the division by it.
    if (!(length > 0.0f)) {
      error = "portal " + p.name + ": its corners span no area";
      return false;
    }
    for (float f : centre) PutF32(out, f);
    for (float f : normal) PutF32(out, f / length);
    for (const auto& c : p.corners) {
      for (float f : c) PutF32(out, f);
    }
  }
  for (const auto& k : contents.links) {
    PutU32(out, k.first);
    PutU32(out, k.second);
    PutU32(out, k.value);
  }
  std::uint32_t firstMap = 0, firstConnection = 0;
  for (std::uint32_t i = 0; i < r; ++i) {
    std::uint32_t count = 0;
    // Connections count only for their lower room, so none is stored twice.
    for (const auto& c : connections) count += c.lo == i ? 1 : 0;
    PutU32(out, firstMap);
    PutU32(out, count);
    PutU32(out, firstConnection);
    firstMap += std::uint32_t(portalsOf[i].size());
    firstConnection += count;
  }
  // Portal 5 between rooms 2 and 3 packs to 0x00030005; a via through room 4 with 7 as its higher
  // room packs to 0x80070004.
  for (const auto& c : connections) PutU32(out, c.word | c.hi << 16);
  for (const auto& list : portalsOf) {
    for (std::uint32_t p : list) PutU32(out, p);
  }
  for (std::uint32_t i = 0; i < r; ++i) {
    const std::string& name = contents.rooms[i].name;
    // Names are zero-terminated in the file, so a zero inside one would cut it short and shift
    // what follows.
    if (name.empty() || name.find('\0') != std::string::npos) {
      error = "room " + std::to_string(i) + ": a room needs a name";
      return false;
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    PutU32(out, i);
  }
  std::uint32_t envCount = 0;
  for (std::uint32_t i = 0; i < r; ++i) {
    if (!contents.rooms[i].hasEnvironment) continue;
    PutU32(out, i);
    out.insert(out.end(), contents.rooms[i].environment.begin(), contents.rooms[i].environment.end());
    ++envCount;
  }
  // The count and tag follow the records, closing the file; without any environment nothing is
  // added.
  if (envCount) {
    PutU32(out, envCount);
    PutU32(out, 0x564E4553);  // "SENV"
  }
  return true;
}

}  // namespace vq::tool
