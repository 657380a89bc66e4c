/*
 * Builds resource trees from descriptions with WriteResourceTree, loads the bytes into a
 * ResourceCollection and looks entries up by path, by folder index and by text. Paths are matched
 * name by name from the root without regard to case. Loading accepts damaged, non-empty blocks, so
 * the look-ups must cope with them on their own, and Validate is the separate call that walks the
 * whole tree. The helpers at the top build the sample tree that most of the tests share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/enginedata/resources/ZResourceCollection.h"
#include "engine/enginedata/resources/ZResourceTreeWriter.h"

namespace vq {
namespace {

ZResourceDesc Text(const std::string& name, const std::string& text) {
  ZResourceDesc d;
  d.name = name;
  d.hasText = true;
  d.text = text;
  return d;
}

ZResourceDesc Folder(const std::string& name, std::vector<ZResourceDesc> children) {
  ZResourceDesc d;
  d.name = name;
  d.isFolder = true;
  d.children = std::move(children);
  return d;
}

// Covers the kinds of entry the look-ups must tell apart: one without text, one with a second text
// and an object, a folder with a text of its own, and an entry directly in the root. The MENU
// children are deliberately out of order, because the writer sorts them.
std::vector<std::uint8_t> SampleTree() {
  ZResourceDesc bare;
  bare.name = "Bare";
  ZResourceDesc sound = Text("Shot", "bang");
  sound.hasSecondText = true;
  sound.secondText = "second";
  sound.hasObject = true;
  sound.object = 0xCAFEF00D;
  ZResourceDesc titled = Folder("Titled", {Text("Inner", "deep")});
  titled.hasText = true;
  titled.text = "folder text";
  std::vector<ZResourceDesc> root = {
      Folder("MENU", {Text("Title", "Hello"), Text("Door", "Open"), bare, Text("door2", "Two")}),
      Folder("Sounds", {sound}),
      titled,
      Text("Top", "top text"),
  };
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(WriteResourceTree(root, out, error)) << error;
  return out;
}

TEST(ResourceCollection, FindsTextsByPathWithoutRegardToCaseOrDoubledSlashes) {
  ResourceCollection rc;
  const auto tree = SampleTree();
  ASSERT_TRUE(rc.LoadFromMemory(tree.data(), tree.size()));
  struct Case {
    const char* path;
    const char* text;  // null: absent
  } cases[] = {
      {"menu//title", "Hello"}, {"/MENU/TITLE", "Hello"},  {"///menu/Door", "Open"},  {"menu/DOOR2", "Two"},
      {"menu/Do", nullptr},     {"menu/Doors", nullptr},   {"menu/Bare", ""},         {"Top", "top text"},
      {"top/x", nullptr},       {"Titled", "folder text"}, {"titled/inner", "deep"},  {"menu/", nullptr},
      {"nothing", nullptr},     {"sounds/shot", "bang"},   {"Sounds/Shot/", nullptr},
  };
  for (const Case& c : cases) {
    const char* text = rc.FindText(c.path);
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << c.path;
    } else {
      ASSERT_NE(text, nullptr) << c.path;
      EXPECT_STREQ(text, c.text) << c.path;
    }
  }
  EXPECT_EQ(rc.FindText(""), nullptr);
}

TEST(ResourceCollection, EntryCarriesNormalisedPathSecondTextAndObject) {
  ResourceCollection rc;
  const auto tree = SampleTree();
  ASSERT_TRUE(rc.LoadFromMemory(tree.data(), tree.size()));
  ZResourceEntry e;
  ASSERT_NE(rc.FindResource("//sounds///SHOT", e), nullptr);
  // The path keeps the spelling of the request, not the stored "Sounds/Shot"; only the extra
  // slashes are gone.
  EXPECT_STREQ(e.GetPath(), "sounds/SHOT");
  EXPECT_STREQ(e.GetWavPath(), "sounds/SHOT.wav");
  EXPECT_STREQ(e.GetSecondText(), "second");
  EXPECT_EQ(e.GetObject(), 0xCAFEF00Du);
  ASSERT_NE(rc.FindResource("menu/title", e), nullptr);
  // The same entry object is used again, so the object value from the previous find must not
  // linger.
  EXPECT_EQ(e.GetObject(), 0u);
  EXPECT_EQ(rc.FindResource("", e), nullptr);
  // A failed find also invalidates the entry passed in, which still held "menu/title".
  EXPECT_FALSE(e.IsValid());
  EXPECT_TRUE(rc.HasResource("MENU/bare"));
  EXPECT_FALSE(rc.HasResource("MENU/bar"));
}

TEST(ResourceCollection, GetTextJoinsFolderAndFallsBackToTheName) {
  ResourceCollection rc;
  const auto tree = SampleTree();
  ASSERT_TRUE(rc.LoadFromMemory(tree.data(), tree.size()));
  EXPECT_STREQ(rc.GetText("menu", "title"), "Hello");
  EXPECT_STREQ(rc.GetText("", "top"), "top text");
  EXPECT_STREQ(rc.GetText(nullptr, "top"), "top text");
  // A missing text answers with the name alone, without the folder in front.
  EXPECT_STREQ(rc.GetText("menu", "Missing"), "Missing");
  const std::string longName(200, 'a');
  EXPECT_STREQ(rc.GetText("", longName.c_str()), longName.c_str());
  // With "menu/" in front the joined path is 5 + 194 = 199 characters, or 200 with its terminator.
  // The temporary strings live until the comparison is done, so a result that points into the name
  // is still valid here.
  EXPECT_STREQ(rc.GetText("menu", std::string(194, 'b').c_str()), std::string(194, 'b').c_str());
}

TEST(ResourceCollection, FolderSizesAndEntries) {
  ResourceCollection rc;
  EXPECT_EQ(rc.GetFolderSize("menu"), 0);  // no tree
  const auto tree = SampleTree();
  ASSERT_TRUE(rc.LoadFromMemory(tree.data(), tree.size()));
  EXPECT_EQ(rc.GetFolderSize("menu"), 4);
  // An entry that exists but is no folder gives -1, while an absent path gives 0, the same as an
  // empty collection.
  EXPECT_EQ(rc.GetFolderSize("menu/title"), -1);
  EXPECT_EQ(rc.GetFolderSize("absent"), 0);
  ZResourceEntry e;
  // Entries come in stored (case-blind sorted) order with the folder's path in front.
  const char* expected[] = {"menu/Bare", "menu/Door", "menu/door2", "menu/Title"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(rc.GetFolderEntry("menu", i, e), nullptr) << i;
    EXPECT_STREQ(e.GetPath(), expected[i]);
  }
  EXPECT_EQ(rc.GetFolderEntry("menu", 4, e), nullptr);
  EXPECT_EQ(rc.GetFolderEntry("menu", -1, e), nullptr);
  EXPECT_EQ(rc.GetFolderEntry("top", 0, e), nullptr);
  EXPECT_STREQ(rc.GetFolderText("menu", 3), "Hello");
  // An empty string means that the entry exists but has no text; null, as for index 9, means that
  // there is no such entry.
  EXPECT_STREQ(rc.GetFolderText("menu", 0), "");
  EXPECT_EQ(rc.GetFolderText("menu", 9), nullptr);
}

TEST(ResourceCollection, EmptyBlockKeepsThePreviousTree) {
  ResourceCollection rc;
  const auto tree = SampleTree();
  ASSERT_TRUE(rc.LoadFromMemory(tree.data(), tree.size()));
  // A size of 0 is refused before the loaded tree is replaced, so the old texts stay available.
  EXPECT_FALSE(rc.LoadFromMemory(tree.data(), 0));
  EXPECT_STREQ(rc.FindText("top"), "top text");
}

TEST(ResourceCollection, FullNodeSearchesEveryName) {
  std::vector<ZResourceDesc> many;
  // 255 is the largest number of entries a node can take. 7919 shares no factor with 1000, so the
  // names are all different and come out of order: k0, k919, k838 and so on. This makes the writer
  // sort them and the search reach each position.
  for (int i = 0; i < 255; ++i)
    many.push_back(Text("k" + std::to_string(i * 7919 % 1000), std::to_string(i)));
  std::vector<std::uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteResourceTree(many, out, error)) << error;
  ResourceCollection rc;
  ASSERT_TRUE(rc.LoadFromMemory(out.data(), out.size()));
  for (const ZResourceDesc& d : many) {
    std::string upper = d.name;
    upper[0] = 'K';
    ASSERT_NE(rc.FindText(upper.c_str()), nullptr) << d.name;
    // One side is a std::string, so this compares the characters and not the pointers.
    EXPECT_EQ(rc.FindText(upper.c_str()), d.text);
  }
  // The remainders stop at 999, so this name can't be in the tree.
  EXPECT_EQ(rc.FindText("k1000"), nullptr);
}

TEST(ResourceCollection, WriterRefusesTreesTheReaderCannotHold) {
  std::vector<std::uint8_t> out;
  std::string error;
  // One entry more than the 255 that the test above still writes.
  std::vector<ZResourceDesc> tooMany(256);
  for (int i = 0; i < 256; ++i) tooMany[i].name = "n" + std::to_string(i);
  EXPECT_FALSE(WriteResourceTree(tooMany, out, error));
  // Names that differ only in case would be the same to the look-up, so one of them could never be
  // found.
  EXPECT_FALSE(WriteResourceTree({Text("Same", "a"), Text("SAME", "b")}, out, error));
  // A slash separates the parts of a path, so a name that contains one could not be reached.
  EXPECT_FALSE(WriteResourceTree({Text("a/b", "a")}, out, error));
}

// A damaged or truncated tree answers "not found" and never reads outside its block (the
// sanitizer build checks the reads: the collection keeps an exact-size copy).
TEST(ResourceCollection, DamagedTreesNeverReadOutsideTheBlock) {
  const auto tree = SampleTree();
  const char* paths[] = {"menu/title", "menu/door2", "sounds/shot", "titled/inner", "top", "zzz"};
  // Damage may still leave an entry to be found, so the results are not compared with the good
  // tree. What must hold is that a found entry gives non-null texts.
  auto probe = [&](const std::vector<std::uint8_t>& block) {
    ResourceCollection rc;
    if (!rc.LoadFromMemory(block.data(), block.size())) return;
    ZResourceEntry e;
    for (const char* p : paths) {
      if (rc.FindResource(p, e)) {
        EXPECT_NE(e.GetText(), nullptr);
        EXPECT_NE(e.GetSecondText(), nullptr);
      }
      rc.GetFolderSize(p);
      // "menu" has four entries, so index 4 also asks for one past the end.
      for (int i = 0; i < 5; ++i) rc.GetFolderText(p, i);
    }
  };
  for (std::size_t n = 1; n < tree.size(); ++n)
    probe(std::vector<std::uint8_t>(tree.begin(), tree.begin() + n));
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    auto damaged = tree;
    // Replaces one to four bytes per round; the fixed seed makes a failure repeatable.
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
    probe(damaged);
  }
}

}  // namespace

// The whole tree is walked: every cut of a good tree is refused, and so is a folder whose node
// lies past the block.
TEST(ResourceCollection, ValidateWalksEveryNodeAndEntry) {
  const std::vector<std::uint8_t> tree = SampleTree();
  ResourceCollection resources;
  std::string what;
  ASSERT_TRUE(resources.LoadFromMemory(tree.data(), tree.size()));
  EXPECT_TRUE(resources.Validate(what)) << what;
  for (std::size_t cut = 1; cut < tree.size(); ++cut) {
    // The load itself succeeds for each cut, which leaves it to Validate to notice the missing
    // bytes.
    ASSERT_TRUE(resources.LoadFromMemory(tree.data(), cut));
    EXPECT_FALSE(resources.Validate(what)) << "cut to " << cut;
  }
  // A cut inside a folder that is the root's last entry is only seen inside the folder.
  std::vector<std::uint8_t> nested;
  ASSERT_TRUE(WriteResourceTree({Text("A", "a"), Folder("Z", {Text("Inner", "deep"), Text("More", "more")})},
                                nested, what));
  ASSERT_TRUE(resources.LoadFromMemory(nested.data(), nested.size() - 2));
  EXPECT_FALSE(resources.Validate(what));
  // The last entry ("Top") made a folder: its node would start past the block.
  std::vector<std::uint8_t> folder = tree;
  const std::string top = "Top";
  // The search is case-sensitive, so it stops at the name "Top" and not at the text "top text".
  const auto name = std::search(folder.begin(), folder.end(), top.begin(), top.end());
  ASSERT_NE(name, folder.end());
  // The flags byte follows the three letters and one more byte, hence index 4. Setting the bit
  // with OR keeps the entry's other flags.
  name[4] |= ZResourceEntry::kFolder;
  ASSERT_TRUE(resources.LoadFromMemory(folder.data(), folder.size()));
  EXPECT_FALSE(resources.Validate(what));
  // Lookups that do not reach the damage still answer.
  EXPECT_STREQ(resources.FindText("MENU/Title"), "Hello");
}

}  // namespace vq
