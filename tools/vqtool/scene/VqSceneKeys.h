// VqSceneKeys: a key file played on a scripted keyboard into a scene that a scene command ticks,
// so that the command shows the player as a run of those keys moves him. The file is the one
// the demo's run is recorded from (vqrecordrun): one key change a line, '#' starts a comment,
//   FRAME KEY down|up
// FRAME counted in frames of 1/60 s from the first, in order; KEY one of w a s d e space lshift
// i g x lctrl escape return up down; mb1, the mouse's left button (fire); or mleft / mright,
// which move the mouse sideways while held (turning the view). A scene command's frame lasts
// 1/30 s: before frame F is ticked, every change of a FRAME up to 2F has been made.
//
// While it lives the keys are the program's input: it installs its own input system (a
// keyboard and a mouse that does not move) and an action manager over them that has parsed the
// default bindings, as the game does, and gives the previous ones back when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vq {
class ZActionManager;
class ZSysInput;
}  // namespace vq

namespace vq::tool {

class VqSceneKeys {
 public:
  // Reads the key file at `path`; null with the reason (file and line) in `error`.
  static std::unique_ptr<VqSceneKeys> Load(const std::string& path, std::string& error);
  ~VqSceneKeys();
  VqSceneKeys(const VqSceneKeys&) = delete;
  VqSceneKeys& operator=(const VqSceneKeys&) = delete;

  // Makes the changes due before scene frame `frame` (1 the first) is ticked, at game time
  // `nowTicks` (1/1024 s), and polls the devices.
  void Apply(int frame, std::int32_t nowTicks);

 private:
  struct Step {
    long frame = 0;  // 1/60 s
    std::string key;
    bool down = false;
  };
  VqSceneKeys() = default;
  void Install();

  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  std::int32_t m_now = 0;
  bool m_bMouseLeft = false;  // "mleft" / "mright" held
  bool m_bMouseRight = false;
  std::unique_ptr<ZSysInput> m_pInput;
  std::unique_ptr<ZActionManager> m_pActions;
  ZSysInput* m_pPreviousInput = nullptr;
  ZActionManager* m_pPreviousActions = nullptr;
};

}  // namespace vq::tool
