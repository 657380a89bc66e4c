/*
 * Turns the text of a navigation description into a ZNavMeshSource and, through ZNavMeshWriter,
 * into payload bytes. The parser walks the text once and keeps one piece of state, whether a graph
 * is open, which decides which statements a line may hold. While it fills the source it records
 * the line of each graph, polygon and door in vectors that run parallel to the source's own. A
 * writer error names an item by index, so those vectors turn it back into a line of the text.
 */
#include "tools/vqtool/world/VqNavDescription.h"

#include <vector>

#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {
namespace {

// Reads the words from `from` on as points, skipping the statement word. No words at all gives
// true and an empty list, so each caller checks its own minimum. Points read before a bad word
// stay in `out`.
bool ParsePoints(const std::vector<DescriptionToken>& words, std::size_t from, std::vector<ZVec3>& out, std::string& what) {
  for (std::size_t i = from; i < words.size(); ++i) {
    ZVec3 p;
    if (words[i].quoted || !ParseDescriptionFloats(words[i].text, &p.x, 3)) {
      what = "'" + words[i].text + "' is not a point X,Y,Z";
      return false;
    }
    out.push_back(p);
  }
  return true;
}

bool ParseDoor(const std::vector<DescriptionToken>& words, ZNavMeshSource::Door& door, std::string& what) {
  // The size test comes first because it guards words[1] and words[2].
  if (words.size() < 3 || !ParseDescriptionFloats(words[1].text, &door.m_vA.x, 3) ||
      !ParseDescriptionFloats(words[2].text, &door.m_vB.x, 3)) {
    what = "a door needs two points X,Y,Z";
    return false;
  }
  // The options may come in any order, and a repeated one overwrites the earlier value. In "door
  // 0,0,0 1,0,0 cost 5 oneway", word 3 is the key, the ++i below takes word 4 as its value, and
  // the loop goes on at word 5.
  for (std::size_t i = 3; i < words.size(); ++i) {
    const std::string& key = words[i].text;
    if (key == "oneway") {
      door.m_bBothWays = false;
      continue;
    }
    if (i + 1 >= words.size()) {
      what = "'" + key + "' needs a value";
      return false;
    }
    std::int64_t v = 0;
    const std::string& value = words[++i].text;
    bool ok = false;
    if (key == "mask") {
      ok = ParseDescriptionInt(value, 0, 0xFFFF, v);
      // The cast runs before `ok` is tested. A refused value does no harm, as the caller drops the
      // door on false; an accepted one fits the field because the range matches its width.
      door.m_Mask = std::uint16_t(v);
    } else if (key == "flags") {
      ok = ParseDescriptionInt(value, 0, 255, v);
      door.m_Flags = std::uint8_t(v);
    } else if (key == "value") {
      ok = ParseDescriptionInt(value, INT32_MIN, INT32_MAX, v);
      door.m_Value = std::int32_t(v);
    } else if (key == "cost") {
      ok = ParseDescriptionInt(value, 0, 32767, v);
      door.m_Cost = int(v);
    } else {
      what = "unknown door word '" + key + "'";
      return false;
    }
    if (!ok) {
      what = "'" + value + "' is out of range for " + key;
      return false;
    }
  }
  return true;
}

}  // namespace

// An index outside the recorded lines gives 0 rather than a read past the end. Shape lines are not
// recorded, so a place of another kind gives 0 too.
int NavDescriptionLines::LineOf(const ZNavSourcePlace& place) const {
  const auto at = [](const std::vector<int>& v, int i) { return i >= 0 && i < int(v.size()) ? v[std::size_t(i)] : 0; };
  switch (place.m_Kind) {
    case ZNavSourcePlace::Kind::kGraph:
      return at(m_Graphs, place.m_Graph);
    case ZNavSourcePlace::Kind::kPolygon:
      return place.m_Graph >= 0 && place.m_Graph < int(m_Polygons.size())
                 ? at(m_Polygons[std::size_t(place.m_Graph)], place.m_Index)
                 : 0;
    case ZNavSourcePlace::Kind::kDoor:
      return at(m_Doors, place.m_Index);
    default:
      return 0;
  }
}

bool ParseNavDescription(const std::string& text, const std::string& file, ZNavMeshSource& source, std::string& error,
                         NavDescriptionLines* lines) {
  source = {};
  NavDescriptionLines seen;
  int line = 0;
  std::string what;
  bool inGraph = false;
  const bool walked = ForEachDescriptionLine(text, line, what, [&](const std::vector<DescriptionToken>& words) {
    const std::string& head = words[0].text;
    if (inGraph) {
      // The brace must stand alone: "} door" falls through to the polygon test and is refused.
      if (head == "}" && words.size() == 1) {
        inGraph = false;
        return true;
      }
      if (head != "polygon") {
        what = "expected 'polygon' or '}' inside a graph";
        return false;
      }
      ZNavMeshSource::Polygon polygon;
      if (!ParsePoints(words, 1, polygon.m_Corners, what)) return false;
      if (polygon.m_Corners.size() < 3) {
        what = "a polygon needs at least 3 corners";
        return false;
      }
      // Both back() calls have an element, because inGraph is set only after a graph was added to
      // both lists. The two pushes must stay paired, or LineOf would name the wrong polygon.
      source.m_Graphs.back().m_Polygons.push_back(std::move(polygon));
      seen.m_Polygons.back().push_back(line);
      return true;
    }
    if (head == "graph") {
      if (words.size() != 2 || words[1].text != "{") {
        what = "expected 'graph {'";
        return false;
      }
      source.m_Graphs.emplace_back();
      seen.m_Graphs.push_back(line);
      seen.m_Polygons.emplace_back();
      inGraph = true;
      return true;
    }
    if (head == "door") {
      ZNavMeshSource::Door door;
      if (!ParseDoor(words, door, what)) return false;
      source.m_Doors.push_back(door);
      seen.m_Doors.push_back(line);
      return true;
    }
    if (head == "shape") {
      ZNavMeshSource::Shape shape;
      if (!ParsePoints(words, 1, shape.m_Corners, what)) return false;
      if (shape.m_Corners.size() < 2) {
        what = "a shape needs at least 2 corners";
        return false;
      }
      source.m_Shapes.push_back(std::move(shape));
      return true;
    }
    what = "unknown statement '" + head + "'";
    return false;
  });
  if (walked && inGraph) what = "a graph is not closed with '}'";
  if (!walked || inGraph) {
    error = file + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  seen.m_Last = line;
  for (std::size_t g = 0; g < source.m_Graphs.size(); ++g)
    if (source.m_Graphs[g].m_Polygons.empty()) {
      error = file + ":" + std::to_string(seen.m_Graphs[g]) + ": graph " + std::to_string(g) + " has no polygon";
      return false;
    }
  // Handed over only on success, so after a failure the caller's table is as it was.
  if (lines) *lines = std::move(seen);
  return true;
}

bool BuildNavDescription(const std::string& text, const std::string& file, std::vector<std::uint8_t>& payload,
                         std::size_t& graphs, std::string& error) {
  ZNavMeshSource source;
  NavDescriptionLines lines;
  if (!ParseNavDescription(text, file, source, error, &lines)) return false;
  graphs = source.m_Graphs.size();
  ZNavSourcePlace where;
  std::string what;
  if (ZNavMeshWriter::Build(source, payload, &what, &where)) return true;
  const int line = lines.LineOf(where);
  // A place without a recorded line gives 0, and the description's last line stands in for it.
  error = file + ":" + std::to_string(line > 0 ? line : lines.m_Last) + ": " + what;
  return false;
}

}  // namespace vq::tool
