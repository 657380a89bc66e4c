// What the platform sound engine's tests share: an ini variable store of their own, and the
// back-ends' descriptors put back as they were when a case ends (they are process-wide).
#pragma once

#include <map>
#include <string>

#include "engine/audio/synth/_wintel/ZSynthDeviceInfo.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/system/config/CConfiguration.h"

namespace vq::test {

class VariableHost : public ZConfigurationHost {
 public:
  std::map<std::string, std::string> vars;

  bool GetVariable(const char* name, const char** text) override {
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    if (text) *text = it->second.c_str();
    return true;
  }
  void SetVariable(const char* name, const char* value) override { vars[name] = value ? value : ""; }
  bool DeleteVariable(const char* name) override { return vars.erase(name) != 0; }
  const char* GetIniFileName() override { return ""; }
  const char* GetSettingsFileName() override { return ""; }
  MYSTR MakeAbsolutePath(const char* name) override { return MYSTR(name); }
  bool WriteVideoOptions() override { return true; }
  bool AreOptionsDisabled() override { return true; }
};

struct ScopedBackendDescriptors {
  ZSynthDeviceInfo ds = ZSynthDS::DeviceInfo();
  ZSynthDeviceInfo dp = ZSynthDP::DeviceInfo();
  ~ScopedBackendDescriptors() {
    ZSynthDS::DeviceInfo() = ds;
    ZSynthDP::DeviceInfo() = dp;
  }
};

}  // namespace vq::test
