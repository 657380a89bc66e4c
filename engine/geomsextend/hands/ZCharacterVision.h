// What characters need of the level's vision system: refreshing a character's seeable entry
// when its body moved without its animations (a ragdoll settling, a lift), and setting a
// seer's vision cone. The vision system installs its side while a level's instance lives;
// without one a refresh or a cone does nothing.
#pragma once

namespace vq {

class ZCTRLIKLNKOBJ;
class ZGEOM;

class ICharacterVision {
 public:
  virtual ~ICharacterVision() = default;
  // The character's seeable entry follows its current body.
  virtual void UpdateCharacter(ZCTRLIKLNKOBJ& character) = 0;
  // The seer's vision cone (degrees); nothing for a geom that is no seer.
  virtual void SetVisionCone(ZGEOM& /*seer*/, float /*degrees*/) {}
};

// Installs (null removes) the vision side; returns the previous one.
ICharacterVision* SetCharacterVision(ICharacterVision* vision);
ICharacterVision* FindCharacterVision();

}  // namespace vq
