/*
 * Checks the message catalogue in its three lookups, name to id, id to size and id to name, and
 * then against the text file that lists its rows. Fixed samples come first, then a walk over the
 * consecutive ids, then the comparison with the file. Adding or removing a message means updating
 * the totals written here.
 */
#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZScriptCatalogue, KnownRowsHaveTheirIdsAndSizes) {
  struct Case {
    const char* name;
    int id;
    int size;
  };
  const Case cases[] = {
      {"globalalarm", 2048, 8},
      {"lnkanimend", 2051, 4},
      {"audioevent", 2052, 24},
      {"levelctrl_lightswitchchanged", 2135, 68},
      {"perception", 2335, 40},
      {"cameraperception", 2336, 44},
      {"actordamage", 2337, 56},
      {"wq3underfire", 2339, 36},
      {"reserved_2826", 2826, 0},
      {"reserved_2835", 2835, 0},
      {"reserved_2837", 2837, 0},
      {"ho_happyfunness", 2878, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindCatalogueMessage(c.name), c.id);
    EXPECT_EQ(GetCatalogueMessageSize(c.id), c.size);
    EXPECT_STREQ(GetCatalogueMessageName(c.id), c.name);
  }
}

TEST(ZScriptCatalogue, LookupsOutsideTheCatalogueAnswerNothing) {
  // Names must match exactly: other case, a missing or extra letter and a leading space all fail.
  // The answer for an unknown name is 0, which is itself not a catalogue id.
  for (const char* name : {"LNKANIMEND", "LnkAnimEnd", "lnkanimen", "lnkanimendx", " lnkanimend", "", "die"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindCatalogueMessage(name), 0);
  }
  EXPECT_EQ(FindCatalogueMessage(nullptr), 0);
  for (int id : {-1, 0, 100, 2047, 2879, 65535}) {
    SCOPED_TRACE(id);
    // Size -1 marks an id outside the catalogue, whereas 0 is a valid size for a message without
    // data.
    EXPECT_EQ(GetCatalogueMessageSize(id), -1);
    EXPECT_EQ(GetCatalogueMessageName(id), nullptr);
  }
}

// Every row: lower-case, distinct (the name finds its own id), and the counts of the catalogue.
TEST(ZScriptCatalogue, RowsAreConsecutiveDistinctAndCounted) {
  std::set<std::string> names;
  std::map<int, int> sizes;
  int id = kFirstCatalogueMessageId;
  // The walk ends at the first id without a name, so a gap in the ids would stop it early and show
  // up in the totals.
  for (; GetCatalogueMessageName(id); ++id) {
    const std::string name = GetCatalogueMessageName(id);
    SCOPED_TRACE(name);
    for (char c : name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(c) || c == '_');
    EXPECT_EQ(FindCatalogueMessage(name.c_str()), id);
    names.insert(name);
    ++sizes[GetCatalogueMessageSize(id)];
  }
  // The ids run from 2048 to 2878, which is 831 rows, and the set holds as many names only if none
  // repeats.
  EXPECT_EQ(id, 2879);
  EXPECT_EQ(names.size(), 831u);
  EXPECT_EQ(sizes[0], 615);
  std::set<int> sizeSet;
  for (const auto& [size, count] : sizes) sizeSet.insert(size);
  // This is the complete set of data sizes in use, so a row with a new size fails here even if the
  // number of rows is right.
  EXPECT_EQ(sizeSet, (std::set<int>{0, 1, 2, 3, 4, 8, 12, 16, 24, 32, 36, 40, 44, 56, 68}));
}

// The table the build made agrees with the data file, row for row.
TEST(ZScriptCatalogue, TableMatchesTheDataFile) {
  std::ifstream in(test::SourceDir() + "/engine/zstdlib/zscriptc/ScriptMessages.txt");
  ASSERT_TRUE(in) << "ScriptMessages.txt not found under " << test::SourceDir();
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // Both start at values no valid row has, and a line that does not parse stops the test.
    int id = 0, size = -1;
    std::string name;
    ASSERT_TRUE(fields >> id >> name >> size) << line;
    EXPECT_STREQ(GetCatalogueMessageName(id), name.c_str());
    EXPECT_EQ(GetCatalogueMessageSize(id), size) << name;
    ++rows;
  }
  // The loop only proves that rows in the file are in the table. The count catches table rows that
  // the file lacks.
  EXPECT_EQ(rows, kCatalogueMessageCount);
}

}  // namespace
}  // namespace vq
