// The level's sound graph file ("sgp"): read and checked as the engine reads it; a graph that
// loads is then walked for every pair of its first rooms (hearing, connectivity, portal look-ups
// and openings) and dumped as the tool dumps it.
//
// Input: the file.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZSoundGraph.h"
#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/sound/VqSoundGraphDescription.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZSoundGraph graph;
  std::string error;
  if (!graph.SetBlob(data, size, error)) return 0;
  fuzz::NoteLoaded();

  const std::vector<std::uint8_t> bytes(data, data + size);
  std::string json;
  tool::DumpSoundGraph(bytes, json, error);

  const std::int32_t rooms = std::int32_t(std::min<std::uint32_t>(graph.GetRoomCount(), 12));
  const ZVec3 points[] = {{0, 0, 0}, {500, 100, 500}, {1500, 100, 500}, {2500, 100, 500}};
  std::uint32_t sum = 0;
  for (std::int32_t a = -1; a <= rooms; ++a) {
    for (std::int32_t b = -1; b <= rooms; ++b) {
      sum += graph.IsConnected(a, b, false) + graph.IsConnected(a, b, true);
      for (std::uint32_t flags = 0; flags < 4; ++flags) {
        sum += graph.CanHear(points[(a + 1) & 3], points[(b + 2) & 3], a, b, flags, 0.0f);
      }
    }
    for (std::int32_t p = -1; p < 4; ++p) {
      if (graph.GetPortalOfRoom(a, p)) ++sum;
      graph.SetPortalOpening(a, p, float(p & 1));
    }
  }
  for (std::int32_t a = 0; a < rooms; ++a) {
    for (std::int32_t b = 0; b < rooms; ++b) sum += graph.CanHear(points[1], points[2], a, b, 3, 0.0f);
  }
  return int(sum & 0);
}
