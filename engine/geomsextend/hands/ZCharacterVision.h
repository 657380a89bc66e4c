// What characters need of the level's vision system: entering it as a seeable character (a
// body, or the player), leaving it, and refreshing the entry when the body moved without its
// animations (a ragdoll settling, a lift), setting a seer's vision cone, and asking who sees one. The vision system
// sits above the characters and installs its side while a level's instance lives; without one
// every call does nothing.
#pragma once

#include <cstdint>

namespace vq {

class ZCTRLIKLNKOBJ;
class ZGEOM;

class ICharacterVision {
 public:
  // Seeable kinds a character enters as.
  static constexpr std::uint16_t kKindBody = 4;
  static constexpr std::uint16_t kKindPlayer = 8;

  virtual ~ICharacterVision() = default;
  // Registers the character as a seeable of `kind` at its head, unless it has an entry.
  virtual void AddCharacter(ZCTRLIKLNKOBJ& character, std::uint16_t kind) = 0;
  // The character's seeable entry follows its current body (registered as a body when it had
  // none).
  virtual void UpdateCharacter(ZCTRLIKLNKOBJ& character) = 0;
  // The character leaves the seeables (nothing when it has no entry).
  virtual void RemoveCharacter(ZCTRLIKLNKOBJ& character) = 0;
  // The seer's vision cone (degrees); nothing for a geom that is no seer.
  virtual void SetVisionCone(ZGEOM& /*seer*/, float /*degrees*/) {}
  // The seers that see the geom now, at most `capacity`, into `out`; their number.
  virtual int GetSeersOf(const ZGEOM& /*seeable*/, ZGEOM** /*out*/, int /*capacity*/) { return 0; }
};

// Installs (null removes) the vision side; returns the previous one.
ICharacterVision* SetCharacterVision(ICharacterVision* vision);
ICharacterVision* FindCharacterVision();

}  // namespace vq
