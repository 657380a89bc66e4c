// The demo's menu files and pages (demo/menu) copied below "Menu" in a folder of their own,
// which is the current folder while the object lives (the game's registry reads "Menu/NAME").
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq::test {

class DemoMenuFolder {
 public:
  DemoMenuFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/demo/menu")) {
      const std::string name = entry.path().filename().string();
      m_Dir.Write("Menu/" + name, ReadFileText(entry.path().string()));
    }
    std::filesystem::current_path(m_Dir.Path());
  }
  ~DemoMenuFolder() { std::filesystem::current_path(m_Previous); }
  DemoMenuFolder(const DemoMenuFolder&) = delete;
  DemoMenuFolder& operator=(const DemoMenuFolder&) = delete;

  // Writes a file below "Menu".
  void Write(const std::string& name, const std::string& text) { m_Dir.Write("Menu/" + name, text); }

 private:
  TempDir m_Dir;
  std::filesystem::path m_Previous = std::filesystem::current_path();
};

}  // namespace vq::test
