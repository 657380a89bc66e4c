/*
 * Checks how a command line is cut into tokens and what ParseCommandLine makes of them. The ini
 * name comes from an @ token or from -i, while -o and -d arguments are only counted here. Faulty
 * input still gives a result and is reported in the log.
 */
#include "engine/system/config/ZCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Collects tokens until Next returns false, which it does at once for a null or empty text.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> out;
  ZCommandLineTokenizer t(text);
  MYSTR token;
  while (t.Next(token)) out.emplace_back(token.c_str());
  return out;
}

TEST(ZCommandLineTest, Tokens) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("  a\tb\r\nc  "), (V{"a", "b", "c"}));
  // Quotes are dropped and the blanks between them kept, and the @ stays part of the token. The
  // next check shows that a quoted part may also begin inside a token.
  EXPECT_EQ(Tokens("@\"C:\\My Games\\main.ini\" -o x"), (V{"@C:\\My Games\\main.ini", "-o", "x"}));
  EXPECT_EQ(Tokens("a\"b c\"d e"), (V{"ab cd", "e"}));
  EXPECT_EQ(Tokens("a \"\" b"), (V{"a"}));  // an empty token ends the scan
  EXPECT_EQ(Tokens(""), V{});
  EXPECT_EQ(Tokens(nullptr), V{});
}

TEST(ZCommandLineTest, IniNameAndDroppedOptions) {
  struct Case { const char* line; const char* ini; std::uint32_t o, d; };
  // o is the expected count of -o arguments and d that of definitions, for which -D and -d both
  // count. If the ini file is named twice, the later name wins, as in the last row.
  const Case cases[] = {
      {"", "main.ini", 0, 0},
      {"@other.ini ", "other.ini", 0, 0},
      {"@\"dir with blanks/x.ini\"", "dir with blanks/x.ini", 0, 0},
      {"-i custom.ini -dbg_ini", "custom.ini", 0, 0},
      {"-I upper.ini", "main.ini", 0, 0},  // options are exact
      {"-D Fast -d Level=3 -o obj1 -o obj2", "main.ini", 2, 2},
      {"-i", "", 0, 0},
      {"@a.ini -i b.ini", "b.ini", 0, 0},
  };
  for (const Case& c : cases) {
    ZCommandLineResult r = ParseCommandLine(c.line);
    EXPECT_STREQ(r.iniName.c_str(), c.ini) << c.line;
    EXPECT_EQ(r.objectArgs, c.o) << c.line;
    EXPECT_EQ(r.definitions, c.d) << c.line;
  }
}

TEST(ZCommandLineTest, BadInputIsLogged) {
  {
    test::ScopedLogCapture log;
    // A missing name leaves the result empty instead of falling back to main.ini.
    EXPECT_STREQ(ParseCommandLine("-i").iniName.c_str(), "");
    EXPECT_TRUE(log.Contains("without a file name"));
  }
  {
    test::ScopedLogCapture log;
    // With no closing quote the token runs to the end of the line, blanks included.
    EXPECT_STREQ(ParseCommandLine("@\"unterminated path.ini").iniName.c_str(), "unterminated path.ini");
    EXPECT_TRUE(log.Contains("unterminated quote"));
  }
}

}  // namespace
}  // namespace vq
