// ZAddResourcesFrontend and ZAddResourcesBriefing: events on a group of a scene that carries
// view templates for the menus. At their first stage they move each of their child groups'
// children into the menu's resource group ("rResourceGroup"): into its child group of the same
// name ("<NONAME>" for an unnamed child). The front-end variant requires the resource group and
// logs its absence; the briefing variant quietly does nothing without it.
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGROUP;

class ZAddResourcesBase : public CBaseEvent<ZGROUP> {
 public:
  void OnStage1() override;

 protected:
  // True when the absence of the resource group is a data error worth a log line.
  virtual bool RequiresResourceGroup() const = 0;
};

class ZAddResourcesFrontend final : public ZAddResourcesBase {
 protected:
  bool RequiresResourceGroup() const override { return true; }
};

class ZAddResourcesBriefing final : public ZAddResourcesBase {
 protected:
  bool RequiresResourceGroup() const override { return false; }
};

void LinkAddResources();

}  // namespace vq
