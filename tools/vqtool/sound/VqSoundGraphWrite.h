// The level's sound graph file ("sgp") from rooms, portals, links and rooms reached through an
// intermediate room: the layout the engine's ZSoundGraph reads (engine/audio/soundengine/
// ZSoundGraph.h). The writer derives what the file stores: each portal's centre (the mean of
// its corners) and normal (the corners wind counter-clockwise seen from the front room), the
// per-room connection lists (portal: its two rooms; link: the two rooms its portals lead to
// beyond the room they share; via: as given), sorted by the other room and kept in the lower
// room's list, the room-portal map (every portal touching a room, in portal order), the name
// table and the environment section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::tool {

struct VqSoundGraphContents {
  struct Room {
    std::string name;  // the room geom's full path name below the scene root
    bool hasEnvironment = false;
    std::array<std::uint8_t, 112> environment{};
  };
  struct Portal {
    std::string name;  // for messages
    std::uint32_t front = 0, back = 0;  // room indexes
    float opening = 1.0f;
    float corners[4][3] = {};
    std::uint32_t word1 = 0, word2 = 0;  // carried for the back-end
  };
  struct Link {
    std::uint32_t first = 0, second = 0;  // portal indexes
    std::uint32_t value = 0;
  };
  struct Via {
    std::uint32_t a = 0, b = 0, between = 0;  // room indexes
  };
  std::vector<Room> rooms;
  std::vector<Portal> portals;
  std::vector<Link> links;
  std::vector<Via> vias;
};

// False, with the reason in `error`, when an index is out of range, a link's portals share no
// room, or a count does not fit the file's fields.
bool WriteSoundGraph(const VqSoundGraphContents& contents, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace vq::tool
