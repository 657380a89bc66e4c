// What the tests of the vqtool dumps share: running the tool, and comparing a dump with the
// expected JSON by value (tests/tools/dump_matches.py; the target defines VQ_VQTOOL_PATH and
// VQ_DUMP_MATCHES).
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq::test {

// The tool's standard output (and its errors with `withErrors`) and its exit status.
inline std::string RunTool(const std::string& args, int* status, bool withErrors = false) {
  return RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null"), status);
}

inline bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// "ok", or the first difference between the dump and the expected JSON.
inline std::string CompareDump(const TempDir& dir, const std::string& dump, const std::string& expected) {
  const std::string dumpFile = dir.Write("dump.json", dump);
  const std::string wantFile = dir.Write("want.json", expected);
  return RunCommand("python3 '" VQ_DUMP_MATCHES "' '" + wantFile + "' < '" + dumpFile + "' 2>&1");
}

}  // namespace vq::test
