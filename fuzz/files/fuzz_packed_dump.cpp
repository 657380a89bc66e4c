// The packed-stream dump of `vqtool packed dump`: a stream walked without knowing its objects
// (keys named from the packed trie, strings from the table), plain or in block framing.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {

// The tool's command list, without the tool's main.
static Command* s_commands = nullptr;
Command::Command(const char* name_, const char* usage_, CommandMain main_)
    : name(name_), usage(usage_), main(main_), next(s_commands) {
  s_commands = this;
}

}  // namespace vq::tool

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vq::fuzz::QuietLog();
  // The dump prints every item; a fuzzer has no use for it.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vq::tool::CommandMain packed = [] {
    for (vq::tool::Command* c = vq::tool::s_commands; c; c = c->next)
      if (std::strcmp(c->name, "packed") == 0) return c->main;
    return static_cast<vq::tool::CommandMain>(nullptr);
  }();
  std::string path = vq::fuzz::WriteScratchFile("dump.packed", data, size);
  char dump[] = "dump";
  char* argv[] = {dump, path.data(), nullptr};
  if (packed(2, argv) == 0) vq::fuzz::NoteLoaded();
  std::fflush(stdout);
  return 0;
}
