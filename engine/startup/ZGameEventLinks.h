// The game's side of the scene events' links (IEventGameLinks), installed for the run of the
// game. The game's player class does not answer the links yet and there is no on-screen
// display: the links name no player and no camera, and a subtitle goes to the log
// ("Subtitle: \"TEXT\" for 2.00 s").
#pragma once

#include <string>

#include "engine/eventsbase/services/ZEventGameLinks.h"

namespace vq {

class ZGameEventLinks final : public IEventGameLinks {
 public:
  ZGameEventLinks();   // installs itself
  ~ZGameEventLinks() override;  // puts the links it replaced back

  ZGEOMREF GetPlayerGeom(int) const override { return 0; }
  ZGEOMREF GetRenderCamera() const override { return 0; }
  bool ShowSubtitle(const char* text, float seconds, bool active) override;
  void ClearSubtitle() override;

  const std::string& GetSubtitle() const { return m_Subtitle; }

 private:
  IEventGameLinks* m_pPrevious = nullptr;
  std::string m_Subtitle;  // the text shown; empty when none
};

}  // namespace vq
