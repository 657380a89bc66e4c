// VqSceneSession: a scene package loaded through the engine's scene database the way the
// commands that look at a scene load it: the level's animations go to an animation database
// installed for the session, the collision payloads build the collision world, the dynamics
// block fills the dynamics-extension pools, the navigation block builds the scene's path finder
// and its walkers' boid list (the characters walk their routes, as in the game), the runtime
// components (the water-box manager and its kin) exist while it lives, shots learn their weapon's damage and impact force from the
// item framework (a shot breaks what breaks when shot), and the scene is ticked in frames of
// 1/30 s of game time.
// Whatever render module the command installed in g_pRenderModule beforehand takes the
// package's render data.
// As in the game, the database is the system interface's (g_pSys, when there is one, which
// then owns it until the session lets it go): what the scene's code asks of "the" scene
// database (its material table, its level values) comes from the session's. The session seeds
// the system's random numbers with a constant, so that it plays the same every time.
// Each database gets a game data object of the engine's (g_pGameData, unless one is installed
// already), made before its scene and deleted after it, as the game's start-up makes one per
// scene: the player registers there, and the game camera follows him through it. It is the
// engine's plain one, not the game's: the commands start the level's music and set the sound
// engine up themselves. UseGamesData asks for the game's own instead (the registered
// factory's, when the game supplied its construction): what only the game's data keeps, such
// as the picture-in-picture camera, then plays as in the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/items/ZWeaponProjectileLinks.h"
#include "engine/startup/ZSceneWalkers.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "tools/vqtool/scene/VqSceneKeys.h"

namespace vq {
class IActionUsers;
class ZGameData;
class ZSysInterface;
class ZGEOM;
}  // namespace vq

namespace vq::tool {

class VqSceneSession {
 public:
  VqSceneSession();
  ~VqSceneSession();
  VqSceneSession(const VqSceneSession&) = delete;
  VqSceneSession& operator=(const VqSceneSession&) = delete;

  // Loads the package into a fresh database (restoring `control` and `data`, a saved scene
  // state, when they are given). False with the loader's message in `error`.
  bool Load(const std::string& package, std::string& error, std::vector<std::uint8_t>* control = nullptr,
            std::vector<std::uint8_t>* data = nullptr);
  // Loads the package at `package` from its files already read into `files` (one read of the
  // package serves the load and whoever else needs its files).
  bool Load(const std::string& package, const IScenePackageSource& files, std::string& error);
  // Ticks `frames` frames after those ticked so far; each frame moves the clocks of `sys` by
  // 1/30 s times the timer's time scale (in game ticks of 1/1024 s; the game slowed to a fifth
  // moves them by a fifth of that), makes the key changes due (PlayKeys, by frame) and draws
  // through the scene's render side.
  void Tick(ZSysInterface& sys, int frames);
  // The keys played into the frames from now on (the session keeps them while it lives).
  void PlayKeys(std::unique_ptr<VqSceneKeys> keys) { m_pKeys = std::move(keys); }
  // The databases made from now on get the game's own data object (above).
  void UseGamesData() { m_bGamesData = true; }
  // The geom at PATH below the root ('/' between names), or null.
  ZGEOM* FindGeom(const std::string& path) const;
  ZEngineDataBase& Database() { return *m_pDatabase; }
  // The scene goes (before the render module that holds its data).
  void Unload();

 private:
  // A fresh database for `package`, handed to the system interface as the game's is.
  bool MakeDatabase(const std::string& package, std::string& error);

  ZSceneAnimationDataBase m_Animations;
  ISceneAnimation* m_pPreviousAnimations = nullptr;
  // The scene's collision payloads build the collision world, as in the game.
  ZSceneCollision m_Collision;
  ISceneCollision* m_pPreviousCollision = nullptr;
  ZSceneDynamicsExtensions m_Dynamics;
  ISceneDynamics* m_pPreviousDynamics = nullptr;
  // The scene's path finder and its walkers, as the game's start-up installs them: without them
  // a script's or the arbiter's walk request finds no route and the character stands.
  ZSceneWalkers m_Walkers;
  ISceneNavigation* m_pPreviousNavigation = nullptr;
  ZWeaponProjectileLinks m_ProjectileLinks;
  IProjectileLinks* m_pPreviousProjectileLinks = nullptr;
  IActionUsers* m_pPreviousActionUsers = nullptr;
  ZEngineDataBase* m_pDatabase = nullptr;  // made with ZNEW; owned by m_pOwner, else by the session
  ZSysInterface* m_pOwner = nullptr;        // the system interface it was handed to, or null
  // Installed as g_pGameData while the database lives; null when another one was installed.
  std::unique_ptr<ZGameData> m_pGameData;
  bool m_bGamesData = false;     // UseGamesData was asked for
  bool m_bFactoryData = false;   // g_pGameData is the factory's, made for the database that lives
  int m_iFrame = 0;
  double m_dScaledFrames = 0.0;  // frames ticked, each counted at the time scale it ran at
  std::unique_ptr<VqSceneKeys> m_pKeys;  // null: no input
};

// "--frames N": N from 0 to 1000000 in `out`; false for anything else.
bool ParseFrameCount(const char* text, int& out);
// A geom's path below the root, '/' between names.
std::string GeomPathOf(const ZBaseGeom* record);

}  // namespace vq::tool
