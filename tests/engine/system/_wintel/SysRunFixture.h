// Fixture for tests that run ZSysInterfaceWintel through its module seams. SetUp of the test
// installs the modules the run uses; TearDown puts the built-in modules back, drops a quit
// request the run left behind and empties the global variables.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/os/OsProcess.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {

class SysRunFixture : public ::testing::Test {
 protected:
  // Empties the global variables and installs the module factories.
  void InstallModules(ZEngineDataModuleFactory engineData, ZRenderModuleFactory render,
                      ZSoundModuleFactory sound) {
    CGlobalCom::Global().Clear();
    SetEngineDataModuleFactory(engineData);
    SetRenderModuleFactory(render);
    SetSoundModuleFactory(sound);
  }
  void TearDown() override {
    SetEngineDataModuleFactory(nullptr);
    SetRenderModuleFactory(nullptr);
    SetSoundModuleFactory(nullptr);
    os::ClearQuitSignal();
    CGlobalCom::Global().Clear();
  }
  // The command line naming an "engine.ini" with the text, in the test's folder.
  std::string Ini(const std::string& text) { return "@\"" + dir.Write("engine.ini", text) + "\""; }

  TempDir dir;
};

}  // namespace vq::test
