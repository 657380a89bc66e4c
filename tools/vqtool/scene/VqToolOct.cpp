// vqtool oct: compiled octree blocks (the static spatial index of tree groups) from box lists.
//
//   vqtool oct build BOXES OUT [--grid OX OY OZ SCALE]
//       BOXES is text, one item per line: "VALUE MINX MINY MINZ MAXX MAXY MAXZ" (VALUE decimal
//       or 0x hex, 32-bit); blank lines and lines starting with '#' are skipped. Without
//       --grid the grid is fitted to the boxes.
//   vqtool oct dump FILE
//       checks the block and prints its grid, nodes and items (grid boxes back in world units).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

int OctUsage() {
  std::fprintf(stderr,
               "usage: vqtool oct build BOXES OUT [--grid OX OY OZ SCALE]\n"
               "       vqtool oct dump FILE\n");
  return 2;
}

bool ParseFloat(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0' && std::isfinite(out);
}

// One line of a box list; false when it is not seven numbers with min <= max.
bool ParseBox(const std::string& line, ZVec3& min, ZVec3& max, std::uint32_t& value) {
  const char* p = line.c_str();
  char* end = nullptr;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-' || *p == '+') return false;  // strtoull would wrap a sign into range
  const unsigned long long v = std::strtoull(p, &end, 0);
  if (end == p || v > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(v);
  float f[6];
  for (float& x : f) {
    p = end;
    x = std::strtof(p, &end);
    if (end == p || !std::isfinite(x)) return false;
  }
  for (p = end; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r') return false;
  min = {f[0], f[1], f[2]};
  max = {f[3], f[4], f[5]};
  return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

int Build(int argc, char** argv) {
  if (argc != 2 && argc != 7) return OctUsage();
  ZOctreeBuilder builder;
  bool fixedGrid = false;
  ZVec3 origin{};
  float scale = 1.0f;
  if (argc == 7) {
    float g[4];
    if (std::strcmp(argv[2], "--grid") != 0) return OctUsage();
    for (int i = 0; i < 4; ++i)
      if (!ParseFloat(argv[3 + i], g[i])) {
        std::fprintf(stderr, "vqtool oct: '%s' is not a finite number\n", argv[3 + i]);
        return 2;
      }
    if (!(g[3] > 0.0f)) {
      std::fprintf(stderr, "vqtool oct: the grid scale must be above 0\n");
      return 2;
    }
    fixedGrid = true;
    origin = {g[0], g[1], g[2]};
    scale = g[3];
    builder.SetGrid(origin, scale);
  }
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool oct: cannot read '%s'\n", argv[0]);
    return 1;
  }
  std::size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    std::size_t eol = at;
    while (eol < text.size() && text[eol] != '\n') ++eol;
    const std::string line(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(eol));
    at = eol + 1;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    ZVec3 min, max;
    std::uint32_t value;
    if (!ParseBox(line, min, max, value)) {
      std::fprintf(stderr, "vqtool oct: %s line %d: expected VALUE MINX MINY MINZ MAXX MAXY MAXZ with min <= max\n",
                   argv[0], number);
      return 1;
    }
    if (fixedGrid) {  // a fitted grid keeps every box near the grid; a given one may not
      const ZVec3 a = OctreeToGrid(min, origin, scale), b = OctreeToGrid(max, origin, scale);
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || !std::isfinite(b.x) ||
          !std::isfinite(b.y) || !std::isfinite(b.z)) {
        std::fprintf(stderr, "vqtool oct: %s line %d: box beyond the range of the grid\n", argv[0], number);
        return 1;
      }
    }
    if (builder.Count() == ZOctreeBuilder::kMaxItems) {
      std::fprintf(stderr, "vqtool oct: %s: more than %u boxes\n", argv[0], ZOctreeBuilder::kMaxItems);
      return 1;
    }
    builder.Add(min, max, value);
  }
  std::vector<std::uint8_t> block;
  std::string error;
  if (!builder.Build(block, &error)) {
    std::fprintf(stderr, "vqtool oct: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(argv[1], block.data(), block.size())) {
    std::fprintf(stderr, "vqtool oct: cannot write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu items, %zu bytes\n", argv[1], builder.Count(), block.size());
  return 0;
}

int Dump(int argc, char** argv) {
  if (argc != 1) return OctUsage();
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(argv[0], bytes)) {
    std::fprintf(stderr, "vqtool oct: cannot read '%s'\n", argv[0]);
    return 1;
  }
  ZOctreeCompiled tree;
  if (bytes.size() > 0xFFFFFFFFu || !tree.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()), argv[0])) {
    std::fprintf(stderr, "vqtool oct: '%s' is not a sound compiled octree\n", argv[0]);
    return 1;
  }
  const ZVec3 o = tree.GetOrigin();
  const float s = tree.GetScale();
  auto world = [&](const ZVec3& g) {
    return ZVec3{(g.x - 32768.0f) / s + o.x, (g.y - 32768.0f) / s + o.y, (g.z - 32768.0f) / s + o.z};
  };
  std::printf("octree %s: %u bytes, %u nodes, %u items\n", argv[0], tree.DataSize(), tree.NodeCount(),
              tree.ItemCount());
  std::printf("grid: origin %.9g %.9g %.9g, scale %.9g\n", o.x, o.y, o.z, s);
  const std::uint8_t* node = tree.Data() + ZOctreeCompiled::kHeaderSize;
  for (std::uint32_t i = 0; i < tree.NodeCount(); ++i, node += ZOctreeCompiled::kNodeSize) {
    const std::uint16_t w0 = LoadLE16(node);
    std::printf("node %u: octant %u%s, items %u (from %u), first child %u\n", i, w0 & 7u,
                (w0 & 0x8000u) ? " last" : "", (w0 >> 3) & 0xFFFu, LoadLE16(node + 4), LoadLE16(node + 2));
  }
  for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
    ZVec3 lo, hi;
    tree.ItemGridBox(i, lo, hi);
    const ZVec3 a = world(lo), b = world(hi);
    std::printf("item %u: value %u, box %.6g %.6g %.6g  %.6g %.6g %.6g\n", i, tree.ItemValue(i), a.x, a.y, a.z, b.x,
                b.y, b.z);
  }
  return 0;
}

int OctMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return Build(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return Dump(argc - 1, argv + 1);
  return OctUsage();
}

Command s_oct("oct", "build BOXES OUT [--grid OX OY OZ SCALE] | dump FILE", &OctMain);

}  // namespace
}  // namespace vq::tool
