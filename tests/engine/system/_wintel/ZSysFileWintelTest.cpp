/*
 * Exercises the file system object against a temporary project folder and zip archives made on the
 * spot. Reads go through the mounted archives first, where the newest entry of a name wins, and
 * fall back to the disk; a load filter, a hidden name or a disk-only call changes that route.
 * Writes go to the disk, and the tests check them with the standard library rather than through
 * the object itself. Later tests cover saves, built-in modules, the scan of export tables, and
 * collecting archived files into one big file that can be mounted again.
 */
#include "engine/system/_wintel/ZSysFileWintel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

ZFileTime Day(int day) {
  // The date packs the day in the low five bits, the month from bit 5 and the years since 1980
  // from bit 9; the time holds the hour from bit 11. Day(1) is thus noon on 1 March 2020.
  return DosToFileTime(std::uint16_t(day | 3 << 5 | 40 << 9), std::uint16_t(12 << 11));
}

// All entries get the same date, so a test sets the age of an archive as a whole. The helper
// returns nothing because the ASSERT macros need a void function; a failure here ends the helper,
// not the calling test.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files, ZFileTime when) {
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), 1));
  for (const auto& [name, content] : files)
    zip.AddFile(name.c_str(), &when, content.data(), std::uint32_t(content.size()));
  zip.Close();
  ASSERT_FALSE(zip.HasError());
}

// Asks for the size first and then reads that many bytes, passing the same disk-only choice to
// both calls so that they look at the same file. The marker texts tell a name that was not found
// from a read that came up short.
std::string Read(ZSysFile& fs, const std::string& path, bool diskOnly = false) {
  std::int64_t size = fs.GetFileSize(path.c_str(), diskOnly);
  if (size < 0) return "<absent>";
  std::string s(std::size_t(size), 0);
  if (fs.ReadFile(path.c_str(), s.data(), std::uint32_t(size), 0, diskOnly) != size) return "<failed>";
  return s;
}

class SysFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fs = std::make_unique<ZSysFileWintel>();
    // Full paths under this folder and names relative to it then reach the same archive entries.
    // The folder member is declared first, so it outlives the file system object.
    m_fs->SetProjectPath(m_dir.Path().c_str());
  }
  // Gives a path as the game writes it, with a backslash after the folder, while the File method
  // of the folder gives the host's path for checks that bypass the object.
  std::string P(const std::string& rel) const { return m_dir.Path() + "\\" + rel; }
  test::TempDir m_dir;
  std::unique_ptr<ZSysFileWintel> m_fs;
};

TEST_F(SysFile, GlobalPointerFollowsTheObject) {
  EXPECT_EQ(g_pSysFile, m_fs.get());
  m_fs.reset();
  EXPECT_EQ(g_pSysFile, nullptr);
}

TEST_F(SysFile, NewestDateWinsWhateverTheMountOrder) {
  MakeZip(m_dir.File("old.zip"), {{"x.txt", "old"}, {"tie.txt", "tie-old-pack"}, {"only-old.txt", "o"}}, Day(1));
  // File times count units of 100 ns, so 10000000 * 3600 * 24 is one day and new.zip is a day
  // younger than the others. Its X.TXT must still beat x.txt, as names are compared without regard
  // to case.
  MakeZip(m_dir.File("new.zip"), {{"X.TXT", "new"}, {"tie.txt", "tie-new-pack"}}, Day(1) + 10000000ull * 3600 * 24);
  // The tie pack holds tie.txt with the same date as old.zip's.
  MakeZip(m_dir.File("tie.zip"), {{"tie.txt", "tie-third"}}, Day(1));
  m_dir.Write("x.txt", "disk");

  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    if (order == 0) {
      ASSERT_NE(m_fs->MountZip(P("old.zip").c_str(), false), nullptr);
      ASSERT_NE(m_fs->MountZip(P("new.zip").c_str(), true), nullptr);
    } else {
      ASSERT_NE(m_fs->MountZip(P("new.zip").c_str(), true), nullptr);
      ASSERT_NE(m_fs->MountZip(P("old.zip").c_str(), false), nullptr);
    }
    ASSERT_NE(m_fs->MountZip(P("tie.zip").c_str(), false), nullptr);
    EXPECT_EQ(Read(*m_fs, P("x.txt")), "new");                   // archives before the disk
    // The disk file is younger than either archive entry, so it is the order of lookup and not the
    // date that hides it from a normal read.
    EXPECT_EQ(Read(*m_fs, P("x.txt"), true), "disk");            // unless disk only
    EXPECT_EQ(Read(*m_fs, "only-old.txt"), "o");
    // tie.txt: new.zip is newest in both orders.
    EXPECT_EQ(Read(*m_fs, "tie.txt"), "tie-new-pack");
    m_fs->UnmountAll();
  }
  // Equal dates: the archive mounted first wins.
  ASSERT_NE(m_fs->MountZip(P("tie.zip").c_str(), false), nullptr);
  // Both archives hold tie.txt with the date Day(1), so only the order of mounting can decide. The
  // same pair is mounted the other way round below and gives the other text.
  ASSERT_NE(m_fs->MountZip(P("old.zip").c_str(), false), nullptr);
  EXPECT_EQ(Read(*m_fs, "tie.txt"), "tie-third");
  m_fs->UnmountAll();
  ASSERT_NE(m_fs->MountZip(P("old.zip").c_str(), false), nullptr);
  ASSERT_NE(m_fs->MountZip(P("tie.zip").c_str(), false), nullptr);
  EXPECT_EQ(Read(*m_fs, "tie.txt"), "tie-old-pack");
  EXPECT_TRUE(m_fs->IsInArchive(P("TIE.TXT").c_str()));
  EXPECT_FALSE(m_fs->IsInArchive(P("nothere.txt").c_str()));
}

// Releasing and reopening an archive keeps the newest version of every name in front, as
// the mounts left it, whichever archive is reopened.
TEST_F(SysFile, ReopenedArchivesKeepTheNewestVersion) {
  MakeZip(m_dir.File("old.zip"), {{"x.txt", "old"}, {"tie.txt", "tie-old"}}, Day(1));
  MakeZip(m_dir.File("new.zip"), {{"X.TXT", "new"}}, Day(2));
  MakeZip(m_dir.File("tie.zip"), {{"tie.txt", "tie-third"}}, Day(1));
  for (const char* first : {"old.zip", "new.zip"}) {
    // Both orders of the two archives that share x.txt are tried, since a reopened archive must
    // find its place whether it stood before or after the other.
    const char* second = std::strcmp(first, "old.zip") == 0 ? "new.zip" : "old.zip";
    ASSERT_NE(m_fs->MountZip(P(first).c_str(), false), nullptr);
    ASSERT_NE(m_fs->MountZip(P(second).c_str(), true), nullptr);
    ASSERT_NE(m_fs->MountZip(P("tie.zip").c_str(), false), nullptr);  // equal date: old.zip's wins
    for (const char* reopened : {"old.zip", "new.zip", "tie.zip"}) {
      SCOPED_TRACE(testing::Message() << first << " mounted first, " << reopened << " reopened");
      m_fs->ReleaseArchive(P(reopened).c_str());
      // Reopening old.zip is the telling case for tie.txt: if a reopened archive counted as
      // mounted last, the equally old entry of tie.zip would come to the front and the read would
      // give "tie-third".
      m_fs->ReopenArchive(P(reopened).c_str());
      EXPECT_EQ(Read(*m_fs, "x.txt"), "new");
      EXPECT_EQ(Read(*m_fs, "tie.txt"), "tie-old");
    }
    m_fs->UnmountAll();
  }
  // A name hidden in the archives stays hidden when they are reopened.
  m_dir.Write("x.txt", "disk");
  ASSERT_NE(m_fs->MountZip(P("old.zip").c_str(), false), nullptr);
  ASSERT_NE(m_fs->MountZip(P("new.zip").c_str(), false), nullptr);
  // One call hides the name in both archives, whatever its case there, so the read falls through
  // to the file on the disk.
  m_fs->HideInArchives(P("x.txt").c_str());
  for (const char* reopened : {"old.zip", "new.zip"}) {
    m_fs->ReleaseArchive(P(reopened).c_str());
    m_fs->ReopenArchive(P(reopened).c_str());
    EXPECT_EQ(Read(*m_fs, P("x.txt")), "disk") << reopened;
  }
  m_fs->UnmountAll();
}

TEST_F(SysFile, MountRulesForPathsAndExtensions) {
  std::filesystem::create_directories(m_dir.File("Levels"));
  MakeZip(m_dir.File("Levels/X.zip"), {{"a.txt", "a"}}, Day(2));
  // Differs from the file on the disk in the case of the folder and the name and in the extension,
  // so one mount tests all three.
  std::string pak = P("levels\\x.pak");
  FsZip_t* zip = m_fs->MountZip(pak.c_str(), true);
  ASSERT_NE(zip, nullptr);  // "X.pak" mounts "X.ZIP", found without regard to case
  EXPECT_EQ(m_fs->GetMountCount(), 1u);
  EXPECT_EQ(m_fs->MountZip(pak.c_str(), false), nullptr);  // already mounted
  EXPECT_TRUE(m_fs->IsMounted(P("Levels/X.ZIP").c_str()));
  EXPECT_TRUE(m_fs->IsMounted(pak.c_str()));
  EXPECT_EQ(m_fs->MountZip(P("levels\\noext").c_str(), false), nullptr);
  EXPECT_EQ(m_fs->MountZip(P("levels.d\\x").c_str(), false), nullptr);  // the dot is in a folder
  EXPECT_EQ(m_fs->MountZip(P("missing.pak").c_str(), false), nullptr);
  EXPECT_EQ(Read(*m_fs, "A.TXT"), "a");
  // The types form a comma-separated list and one match is enough: the archive holds a.txt but no
  // geo file.
  EXPECT_TRUE(m_fs->ArchiveHasType(pak.c_str(), "geo,txt"));
  EXPECT_FALSE(m_fs->ArchiveHasType(pak.c_str(), "geo"));

  m_fs->ReleaseArchive(pak.c_str());
  m_fs->ReopenArchive(pak.c_str());
  EXPECT_EQ(Read(*m_fs, "a.txt"), "a");
  // Unmounting takes the same .pak name the archive was mounted by. The second call finds nothing
  // mounted and says so.
  EXPECT_TRUE(m_fs->UnmountArchive(pak.c_str()));
  EXPECT_FALSE(m_fs->UnmountArchive(pak.c_str()));
  EXPECT_EQ(m_fs->GetMountCount(), 0u);

  // A damaged pack is not mounted, and the disk is not touched.
  std::string bad = m_dir.Write("bad.zip", "PK not really");
  test::ScopedLogCapture log;
  EXPECT_EQ(m_fs->MountZip(bad.c_str(), true), nullptr);
  // The mount may rewrite the extension before it opens the file, so either spelling in the log
  // will do.
  EXPECT_TRUE(log.Contains("bad.ZIP") || log.Contains("bad.zip"));
  EXPECT_EQ(test::ReadFileText(bad), "PK not really");
}

TEST_F(SysFile, LoadFilterSendsNamesToTheDisk) {
  MakeZip(m_dir.File("pack.zip"), {{"A.tga", "archived tga"}, {"X.wav", "archived wav"}, {"M.geo", "archived geo"}, {"noext", "archived"}}, Day(3));
  m_dir.Write("A.tga", "disk tga");
  m_dir.Write("X.wav", "disk wav");
  m_dir.Write("noext", "disk noext");
  ASSERT_NE(m_fs->MountZip(P("pack.zip").c_str(), false), nullptr);
  // Without a filter even a name that has no dot is served from the archive. Once a filter is set
  // the same name goes to the disk, although IsFiltered says false for it, as the last case below
  // shows.
  EXPECT_EQ(Read(*m_fs, P("noext")), "archived");
  // Patterns are separated by semicolons and may be written with or without the star. They match
  // without regard to case and in whatever folder the file lies.
  m_fs->SetLoadFilter("*.tga;.wav");

  struct Case {
    const char* path;
    bool filtered;
    const char* archiveName;  // null: the disk
  };
  std::string project = m_dir.Path();
  const Case cases[] = {
      {"A.tga", true, nullptr},
      {"textures\\b.TGA", true, nullptr},
      {"X.wav", true, nullptr},
      {"X.WAV", true, nullptr},
      {"M.geo", false, "M.geo"},
      {"noext", false, nullptr},  // without a '.', never asked of the archives
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_fs->IsFiltered(c.path), c.filtered) << c.path;
    std::string name;
    bool archive = m_fs->GetArchiveName((project + "\\" + c.path).c_str(), name);
    EXPECT_EQ(archive, c.archiveName != nullptr) << c.path;
    if (archive) {
      // The name comes back relative to the project folder, since the path asked for had that
      // folder in front.
      EXPECT_EQ(name, c.archiveName);
    }
  }
  EXPECT_EQ(Read(*m_fs, P("A.tga")), "disk tga");
  EXPECT_EQ(Read(*m_fs, P("X.wav")), "disk wav");
  EXPECT_EQ(Read(*m_fs, P("M.geo")), "archived geo");
  EXPECT_EQ(Read(*m_fs, P("noext")), "disk noext");
  // The pattern is removed without regard to case, and the archived file is visible again at once,
  // with no need to mount anew.
  m_fs->RemoveLoadFilter(".WAV");
  EXPECT_EQ(Read(*m_fs, P("X.wav")), "archived wav");
}

TEST_F(SysFile, DiskFilesResolveWithoutCaseAndReadAtOffsets) {
  m_dir.Write("Data/Sub/File.TXT", "0123456789");
  std::string path = P("data\\sub\\file.txt");
  EXPECT_TRUE(m_fs->Exists(path.c_str(), false));
  EXPECT_EQ(m_fs->GetFileSize(path.c_str(), false), 10);
  char buf[4] = {};
  // The arguments after the buffer are the length and the offset: four bytes from offset 6 of ten
  // are the last four. The buffer gets no terminator, hence the explicit lengths when strings are
  // made from it.
  EXPECT_EQ(m_fs->ReadFile(path.c_str(), buf, 4, 6, false), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(m_fs->ReadFile(P("data\\missing.txt").c_str(), buf, 4, 0, false), -1);
  EXPECT_EQ(m_fs->GetFileSize(P("data").c_str(), false), -1);  // a folder is not a file
  ZFileTime t = 0;
  EXPECT_TRUE(m_fs->GetFileTime(path.c_str(), t, true));
  EXPECT_NE(t, 0u);
  int y, mo, d, h, mi, s;
  EXPECT_TRUE(m_fs->FileTimeToLocal(t, y, mo, d, h, mi, s));
  EXPECT_GE(y, 2020);

  ZFileHandle hnd = m_fs->OpenRead(path.c_str());
  ASSERT_NE(hnd, nullptr);
  m_fs->SeekHandle(hnd, 2);
  EXPECT_EQ(m_fs->ReadHandle(hnd, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  m_fs->CloseHandle(hnd);
  EXPECT_EQ(m_fs->OpenRead(P("missing").c_str()), nullptr);

  // A failed read is logged and returns what was read; nothing stops or asks the user.
  test::ScopedLogCapture log;
  // A handle opened for appending cannot be read, which gives a read that fails without any damage
  // to the disk. The result is 0 bytes, unlike the -1 for a missing file above.
  ZFileHandle writeOnly = m_fs->OpenAppend(path.c_str());
  ASSERT_NE(writeOnly, nullptr);
  EXPECT_EQ(m_fs->ReadHandle(writeOnly, buf, 3), 0);
  m_fs->CloseHandle(writeOnly);
  EXPECT_TRUE(log.Contains("read"));
}

TEST_F(SysFile, ExistsTakesWildcardCharactersLiterally) {
  m_dir.Write("axb.txt", "x");
  EXPECT_TRUE(m_fs->Exists(P("axb.txt").c_str(), true));
  // Taken as a pattern this name would match axb.txt. Both characters are legal in file names on
  // the host, so a file really called a*b.txt has to be found by that name.
  EXPECT_FALSE(m_fs->Exists(P("a?b.txt").c_str(), true));
  EXPECT_FALSE(m_fs->Exists(P("*.txt").c_str(), true));
  m_dir.Write("a*b.txt", "star");
  EXPECT_TRUE(m_fs->Exists(P("a*b.txt").c_str(), true));
}

TEST_F(SysFile, WriteInStepsAppendCopyAndMove) {
  std::string data(2500, 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  std::string path = P("out\\steps.bin");
  ASSERT_TRUE(m_fs->CreateDirectories(P("out").c_str()));
  // The last argument is the step: 2500 bytes go out as 1000, 1000 and 500. The text repeats every
  // 26 bytes, which does not divide 1000, so a step written twice or out of order would show.
  ASSERT_TRUE(m_fs->WriteFile(path.c_str(), data.data(), 2500, 1000));
  EXPECT_EQ(test::ReadFileText(m_dir.File("out/steps.bin")), data);
  ASSERT_TRUE(m_fs->WriteFile(path.c_str(), "short", 5, 0));  // replaces
  EXPECT_EQ(test::ReadFileText(m_dir.File("out/steps.bin")), "short");
  ASSERT_TRUE(m_fs->AppendFile(path.c_str(), "+more", 5));
  EXPECT_EQ(test::ReadFileText(m_dir.File("out/steps.bin")), "short+more");
  std::vector<std::string> names;
  m_fs->ListDirectory(names, "out");
  EXPECT_EQ(names, std::vector<std::string>{"steps.bin"});  // no temporary file left

  // Writing over a folder fails and reports it.
  std::filesystem::create_directories(m_dir.File("out/folder"));
  EXPECT_FALSE(m_fs->WriteFile(P("out\\folder").c_str(), "x", 1, 0));
  EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("out/folder")));

  m_dir.Write("other.bin", "other");
  // The existing file is other.bin; the target has to be looked up without regard to case, or a
  // second file differing only in case would appear beside it.
  EXPECT_FALSE(m_fs->CopyFile(path.c_str(), P("OTHER.bin").c_str()));  // the target exists
  EXPECT_EQ(test::ReadFileText(m_dir.File("other.bin")), "other");
  EXPECT_TRUE(m_fs->CopyFile(path.c_str(), P("copy.bin").c_str()));
  EXPECT_EQ(test::ReadFileText(m_dir.File("copy.bin")), "short+more");
  EXPECT_FALSE(m_fs->MoveFile(P("copy.bin").c_str(), P("other.bin").c_str()));
  // A link at the target, even one that points nowhere, is a target that exists.
  ASSERT_EQ(::symlink(m_dir.File("nowhere").c_str(), m_dir.File("link.bin").c_str()), 0);
  // A test that follows the link would find no file and take the target for free. The link itself
  // has to be looked at, and nothing may be created at the place it points to.
  EXPECT_FALSE(m_fs->MoveFile(P("copy.bin").c_str(), P("link.bin").c_str()));
  EXPECT_FALSE(m_fs->CopyFile(P("copy.bin").c_str(), P("link.bin").c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(m_dir.File("link.bin")));
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("nowhere")));
  EXPECT_TRUE(m_fs->MoveFile(P("copy.bin").c_str(), P("moved.bin").c_str()));
  EXPECT_FALSE(m_fs->Exists(P("copy.bin").c_str(), true));
  EXPECT_TRUE(m_fs->DeleteFile(P("moved.bin").c_str()));
  EXPECT_TRUE(m_fs->CreateEmptyFile(P("empty.bin").c_str()));
  EXPECT_EQ(m_fs->GetFileSize(P("empty.bin").c_str(), true), 0);

  m_fs->CreatePath(P("a\\b\\c\\").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("a/b/c")));
  // A single name of 300 characters is longer than common Linux file systems allow, so the folder
  // cannot be made and the call must report it.
  EXPECT_FALSE(m_fs->CreateDirectories(std::string(300, 'x').c_str()));
}

// A save is written under a fresh name beside the target: a link planted under a guessable
// name is not followed, and a write that fails partway keeps the previous save.
TEST_F(SysFile, SavesUseAFreshTemporaryFileAndKeepTheOldOneOnFailure) {
  const std::string target = m_dir.Write("slot.sav", "previous save");
  const std::string victim = m_dir.Write("victim.txt", "not yours");
  // Stands where a fixed temporary name would fall. Were it opened for writing, the save would
  // land in victim.txt.
  ASSERT_EQ(::symlink(victim.c_str(), (target + ".tmp~").c_str()), 0);
  // Step 0 and a step smaller than the data are both tried, because the write can fail at its
  // first call or at a later one.
  for (std::uint32_t step : {0u, 3u}) {
    ASSERT_TRUE(m_fs->WriteFile(P("SLOT.sav").c_str(), "new save", 8, step)) << step;
    EXPECT_EQ(test::ReadFileText(target), "new save") << step;
    EXPECT_EQ(test::ReadFileText(victim), "not yours") << step;
    test::ScopedLogCapture log;
    {
      // Files may not grow past 4 bytes in this scope, so the 13 bytes cannot be completed. With
      // step 3 the first piece fits and the second crosses the limit.
      test::ScopedFileSizeLimit limit(4);
      EXPECT_FALSE(m_fs->WriteFile(P("slot.sav").c_str(), "a longer save", 13, step)) << step;
    }
    EXPECT_EQ(test::ReadFileText(target), "new save") << step;
    EXPECT_TRUE(log.Contains("unchanged"));
  }
  std::vector<std::string> names;
  m_fs->ListDirectory(names, "");
  std::sort(names.begin(), names.end());
  // Neither the good writes nor the failed ones leave a temporary file behind; the only extra name
  // is the planted link. The list is sorted because a folder is read in no particular order.
  EXPECT_EQ(names, (std::vector<std::string>{"slot.sav", "slot.sav.tmp~", "victim.txt"}));
}

TEST_F(SysFile, SaveGamesRoundTripAndRefuseEscapingNames) {
  const std::string save = "save data bytes";
  ASSERT_EQ(m_fs->WriteSaveGame(0, 0, "Slot One", save.data(), std::uint32_t(save.size())), 0);
  EXPECT_EQ(test::ReadFileText(m_dir.File("Savegame/Slot One/savedata.bin")), save);
  std::int64_t size = 0;
  EXPECT_EQ(m_fs->GetSaveGameSize(0, 0, "slot one", size), 0);
  EXPECT_EQ(size, std::int64_t(save.size()));
  std::vector<std::string> list;
  m_fs->ListSaveGames(0, 0, list);
  EXPECT_EQ(list, std::vector<std::string>{"Slot One"});
  EXPECT_EQ(m_fs->WriteSaveGame(1, 0, "Other", "x", 1), -1);  // only device 0, unit 0
  EXPECT_FALSE(m_fs->IsSaveDeviceReady(0, 1));

  test::ScopedLogCapture log;
  // Covers parent folders, both separators, a drive letter, the empty name and two dots inside a
  // name. An empty name is a danger to deletion above all, as it would stand for the Savegame
  // folder itself; the check after the loop makes sure that folder is still there.
  for (const char* bad : {"..", "..\\..\\evil", "a/b", "a\\b", "C:evil", "", "x..y"}) {
    EXPECT_EQ(m_fs->WriteSaveGame(0, 0, bad, "x", 1), -1) << bad;
    EXPECT_EQ(m_fs->DeleteSaveGame(0, 0, bad), -1) << bad;
    EXPECT_EQ(m_fs->GetSaveGameSize(0, 0, bad, size), -1) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("evil")));
  EXPECT_TRUE(std::filesystem::exists(m_dir.File("Savegame")));

  // A save whose file cannot be written is reported as a failure.
  std::filesystem::create_directories(m_dir.File("Savegame/Blocked/savedata.bin"));
  // A folder stands where the data file should go, so the save cannot be put in place.
  EXPECT_EQ(m_fs->WriteSaveGame(0, 0, "Blocked", "x", 1), -1);

  EXPECT_EQ(m_fs->DeleteSaveGame(0, 0, "Slot One"), 0);
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("Savegame/Slot One")));
}

TEST_F(SysFile, SaveSlotsRoundTrip) {
  m_fs->SetSavePath(P("Saves").c_str());
  m_fs->SetSaveName("quick");
  std::string path;
  ASSERT_TRUE(m_fs->FormatSaveSlotPath(path, 2, 1));
  // The file name is the save name, the slot, a dot and the part: slot 2, part 1 of "quick" is
  // quick2.1.
  EXPECT_EQ(path, P("Saves") + "\\quick2.1");

  const std::string a = "part one", b(5000, 'b');
  ASSERT_TRUE(m_fs->WriteSaveSlot(a.data(), std::uint32_t(a.size()), 2, 1));
  // Part 2 is left out on purpose. Deleting the slot must still remove part 3, so it cannot stop
  // at the first part that is absent.
  ASSERT_TRUE(m_fs->WriteSaveSlot(b.data(), std::uint32_t(b.size()), 2, 3));
  EXPECT_EQ(m_fs->GetSaveSlotSize(2, 1), std::int64_t(a.size()));
  std::string got(a.size(), 0);
  ASSERT_TRUE(m_fs->ReadSaveSlot(got.data(), std::uint32_t(got.size()), 2, 1));
  EXPECT_EQ(got, a);
  std::string small(100, 0);
  // A part of 5000 bytes does not fit in 100, and the read is refused as a whole instead of
  // handing back a cut-off save.
  EXPECT_FALSE(m_fs->ReadSaveSlot(small.data(), 100, 2, 3));  // larger than the buffer
  EXPECT_FALSE(m_fs->ReadSaveSlot(small.data(), 100, 2, 2));  // absent
  m_fs->DeleteSaveSlot(2);
  EXPECT_EQ(m_fs->GetSaveSlotSize(2, 1), -1);
  EXPECT_EQ(m_fs->GetSaveSlotSize(2, 3), -1);

  for (const char* bad : {"..\\up", "x/y", "D:z"}) {
    // Setting the name reports nothing; a name that would leave the save folder is refused when a
    // path is built from it.
    m_fs->SetSaveName(bad);
    EXPECT_FALSE(m_fs->WriteSaveSlot("x", 1, 1, 1)) << bad;
    EXPECT_FALSE(m_fs->FormatSaveSlotPath(path, 1, 1)) << bad;
  }
}

TEST_F(SysFile, SavePathAndNameRoundTripThroughTheGlobalVariables) {
  CSharedCom* previous = g_pSharedVariables;
  CSharedCom& vars = CGlobalCom::Global();
  vars.Clear();
  // The setters store into whatever this pointer names, so the test points it at the cleared
  // global set and puts the old pointer back at the end.
  g_pSharedVariables = &vars;
  m_fs->SetSavePath("C:\\Saves\\Profile");
  m_fs->SetSaveName("quick");
  char text[64] = {};
  // The 8 is the length of the variable's name. The result counts the terminator: "quick" takes 5
  // + 1 = 6 bytes.
  EXPECT_EQ(vars.CopyValue(text, sizeof(text), "SaveName", 8), 6u);
  EXPECT_STREQ(text, "quick");

  const char other[] = "D:\\Elsewhere";
  ASSERT_TRUE(vars.SetBlock("SavePath", 8, other, sizeof(other)));
  m_fs->LoadSavePath();
  // Only the path was overwritten from outside, so the name read back is the one SetSaveName
  // stored.
  m_fs->LoadSaveName();
  EXPECT_STREQ(m_fs->GetSavePath(), other);
  EXPECT_STREQ(m_fs->GetSaveName(), "quick");
  vars.Clear();
  m_fs->LoadSavePath();  // nothing stored: the current path stays
  EXPECT_STREQ(m_fs->GetSavePath(), other);
  g_pSharedVariables = previous;
}

TEST_F(SysFile, BuiltinModulesLoadOnceAndCountReferences) {
  static int s_value = 7;
  static const ZModuleExport kExports[] = {
      {"?Door_ClassInfo@@3UZRoutineClassInfo@@A", &s_value},
      {"?Helper@@YAXXZ", &s_value},
      {"Spawn_ExpFunc", &s_value},
      {"?Skip_ExpFunc", &s_value},
      {"_ExpFunc", &s_value},
      {nullptr, nullptr},
  };
  // LoadModule hands out this very address, so the module and its table are static and stay valid
  // after the test.
  static const ZBuiltinModule kModule = {"TestModule.dll", kExports};
  static const ZModuleExport kNone[] = {{nullptr, nullptr}};
  static const ZBuiltinModule kEmpty = {"Empty.dll", kNone};
  static bool s_registered = false;
  // Registration lasts for the process, so a repeated run of the test must not register the
  // modules again.
  if (!s_registered) {
    RegisterBuiltinModule(&kModule);
    RegisterBuiltinModule(&kEmpty);
    s_registered = true;
  }
  // The folder is ignored and the file name is compared without regard to case, with either kind
  // of slash, so both loads give the same module and leave two references.
  const ZBuiltinModule* h1 = m_fs->LoadModule("c:\\one\\TestModule.dll");
  const ZBuiltinModule* h2 = m_fs->LoadModule("other/folder/TESTMODULE.DLL");
  ASSERT_EQ(h1, &kModule);
  EXPECT_EQ(h2, h1);
  // Only the call that drops the last reference returns true. A further call finds no reference
  // left and returns false again.
  EXPECT_FALSE(m_fs->FreeModule(h1));
  EXPECT_TRUE(m_fs->FreeModule(h1));
  EXPECT_FALSE(m_fs->FreeModule(h1));
  EXPECT_EQ(m_fs->LoadModule("/usr/lib/libanything.so"), nullptr);  // never a library from a path

  ZDllBase dll;
  dll.SetModule(h1, "TestModule.dll");
  EXPECT_EQ(dll.GetProc("Spawn_ExpFunc"), &s_value);
  EXPECT_EQ(dll.GetProc("Missing"), nullptr);
  EXPECT_STREQ(dll.GetName(), "TestModule.dll");

  struct Names : ZNameReceiver {
    std::vector<std::string> names;
    void AddName(const char* n) override { names.push_back(n); }
  } classes, functions;
  m_fs->ScanExports(&kModule, &classes, &functions);
  EXPECT_EQ(classes.names, std::vector<std::string>{"?Door_ClassInfo@@3UZRoutineClassInfo@@A"});
  // Functions are the names ending in _ExpFunc that do not start with a question mark; "_ExpFunc"
  // alone is enough. The other names starting with a question mark reach neither list, except the
  // class info.
  EXPECT_EQ(functions.names, (std::vector<std::string>{"Spawn_ExpFunc", "_ExpFunc"}));
  m_fs->ScanExports(&kEmpty, &classes, &functions);  // no exports: nothing, and the program goes on
  EXPECT_EQ(classes.names.size(), 1u);
}

// A minimal module image: headers, one section holding the export directory, the name
// table and the names.
std::vector<std::uint8_t> ModuleImage(const std::vector<std::string>& names, std::uint32_t exportRva,
                                      std::uint32_t nameCount) {
  // The headers fill the first 0x200 bytes and the section the rest, mapped at 0x1000, so an
  // address in the image lies at address - 0x1000 + 0x200 in the file. The name table at 0x1040 is
  // at 0x240. The table has room for 16 names before the texts start at 0x1080.
  std::vector<std::uint8_t> f(0x400, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'M';
  f[1] = 'Z';
  put32(60, 64);
  std::memcpy(&f[64], "PE\0\0", 4);
  f[64 + 20] = 224;                 // optional header size
  // The export directory is the first data directory: 4 bytes of signature, 20 of file header and
  // 96 of the 32-bit optional header come before it.
  put32(64 + 120, exportRva);       // export directory
  std::size_t section = 64 + 24 + 224;
  std::memcpy(&f[section], ".edata", 6);
  put32(section + 12, 0x1000);      // virtual address
  put32(section + 16, 0x200);       // raw size
  put32(section + 20, 0x200);       // raw offset
  put32(0x200 + 24, nameCount);
  put32(0x200 + 32, 0x1040);        // name table
  std::uint32_t text = 0x1080;
  for (std::size_t i = 0; i < names.size(); ++i) {
    put32(0x240 + 4 * i, text);
    std::memcpy(&f[0x200 + (text - 0x1000)], names[i].c_str(), names[i].size() + 1);
    text += std::uint32_t(names[i].size() + 1);
  }
  return f;
}

TEST_F(SysFile, ModuleFileExportScanIsBoundedAndNeverEndsTheProgram) {
  struct Names : ZNameReceiver {
    std::vector<std::string> names;
    void AddName(const char* n) override { names.push_back(n); }
  };
  const std::vector<std::string> exports = {"?Door_ClassInfo@@3UZRoutineClassInfo@@A", "Spawn_ExpFunc", "?Skip_ExpFunc",
                                            "Plain"};
  struct Case {
    const char* what;
    std::uint32_t exportRva;
    std::uint32_t nameCount;
    std::size_t classes, functions;
  } cases[] = {
      {"exports", 0x1000, 4, 1, 1},
      {"no exports", 0, 4, 0, 0},
      {"a count that lies", 0x1000, 1000000, 1, 1},
      {"a directory outside every section", 0x9000, 4, 0, 0},
  };
  for (const Case& c : cases) {
    // Of the four names one is a class and one a function; the other two belong to neither list.
    // The lying count asks for a million table entries from an image of 0x400 bytes, so the scan
    // has to stop at the data it has.
    auto image = ModuleImage(exports, c.exportRva, c.nameCount);
    std::string path = m_dir.File("mod.dll");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    Names classes, functions;
    m_fs->ScanModuleExports((m_dir.Path() + "\\mod.dll").c_str(), &classes, &functions);
    EXPECT_EQ(classes.names.size(), c.classes) << c.what;
    EXPECT_EQ(functions.names.size(), c.functions) << c.what;
    if (c.classes) {
      EXPECT_EQ(classes.names[0], exports[0]);
    }
  }
  // The second argument is where the section table starts. The address lies 0x10 into the section,
  // so the offset is 0x200 + 0x10.
  EXPECT_EQ(ZSysFileWintel::RvaToFileOffset(ModuleImage(exports, 0x1000, 4), 64 + 24 + 224, 0x1010), 0x210u);
  Names none;
  m_fs->ScanModuleExports("Corvane.dlc", &none, &none);  // this program is no such module
  m_fs->ScanModuleExports("missing.dll", &none, &none);
  EXPECT_TRUE(none.names.empty());
}

TEST_F(SysFile, CollectFilesBuildsABigFileThatMounts) {
  MakeZip(m_dir.File("geo.zip"), {{"models/Tree.geo", "tree"}, {"models/Rock.geo", "rock!"}, {"readme.txt", "no"}}, Day(4));
  ASSERT_NE(m_fs->MountZip(P("geo.zip").c_str(), false), nullptr);
  CHUNK root(ChunkTag("ROOT"));
  m_fs->CollectFiles(root, "geo");
  // The two geo files are taken and readme.txt is not. Names are stored with backslashes, although
  // the zip has forward slashes.
  ASSERT_EQ(root.GetChildCount(), 2);
  EXPECT_STREQ(root.GetChild(0)->GetBlockText(0), "models\\Tree.geo");
  std::vector<std::uint8_t> tree(root.ComputeSize(false));
  std::uint8_t* cursor = tree.data();
  root.Write(cursor);
  // The zip goes before the big file is mounted, so the reads below can only be served from the
  // image in memory.
  m_fs->UnmountAll();

  ASSERT_TRUE(m_fs->MountBigFile(tree.data(), tree.size(), "GeomFiles"));
  EXPECT_EQ(Read(*m_fs, "MODELS/ROCK.GEO"), "rock!");
  EXPECT_EQ(Read(*m_fs, "readme.txt"), "<absent>");
  EXPECT_TRUE(m_fs->UnmountArchive("GeomFiles"));

  // A file the load filter keeps on the disk is collected from there; times come from the
  // archive that holds a name.
  m_dir.Write("models/Rock.geo", "disk rock");
  ASSERT_NE(m_fs->MountZip(P("geo.zip").c_str(), false), nullptr);
  ZFileTime t = 0;
  ASSERT_TRUE(m_fs->GetFileTime(P("models\\tree.geo").c_str(), t, false));
  EXPECT_EQ(t, Day(4));
  // Sends Rock.geo to the disk while Tree.geo still comes from the archive, so one collection
  // draws on both places.
  m_fs->SetLoadFilter("*Rock.geo");
  CHUNK filtered(ChunkTag("ROOT"));
  m_fs->CollectFiles(filtered, "geo");
  ASSERT_EQ(filtered.GetChildCount(), 2);
  CHUNK* rock = filtered.GetChild(1);
  EXPECT_STREQ(rock->GetBlockText(0), "models\\Rock.geo");
  // The child of the file's chunk holds the contents; 9 is the length of the disk text, which the
  // archive's "rock!" would not match.
  EXPECT_EQ(std::string(static_cast<const char*>(rock->GetChild(0)->GetBlockData(0)), 9), "disk rock");
}

// Collecting reads a zip entry as its data comes: an entry whose directory claims a thousand
// times the bytes it holds (a ratio deflate allows, so the archive mounts) is left out
// without allocating the claimed size, which the limit here would fail.
using SysFileDeathTest = SysFile;
TEST_F(SysFileDeathTest, CollectingALyingZipEntryNeverAllocatesItsClaimedSize) {
  std::string text(400000, ' ');
  std::uint32_t state = 5;
  // Picks among eight letters at random, about three bits a character, so deflate can shrink the
  // 400000 bytes only to around 150000. Repetitive text would shrink too far for the claim below
  // to be large.
  for (char& c : text) c = "abcdefgh \n"[(state = state * 1103515245u + 12345u) >> 16 & 7];
  const std::string liar = m_dir.File("liar.zip");
  MakeZip(liar, {{"text.geo", text}}, Day(4));
  auto bytes = test::ReadFileBytes(liar);
  // Counts back from the end of the file over the record's fixed 46 bytes and the 8 of the name
  // "text.geo". The signature check confirms that the place is right.
  const std::size_t central = bytes.size() - 44 - 46 - 8;  // the one entry's directory record
  std::uint32_t signature, compressed;
  std::memcpy(&signature, &bytes[central], 4);
  std::memcpy(&compressed, &bytes[central + 20], 4);
  ASSERT_EQ(signature, 0x02014b50u);
  // Above 70000, the thousandfold claim passes 70000000 bytes, more than the 64 MiB (67108864) the
  // child process may grow by, so allocating it must fail.
  ASSERT_GT(compressed, 70000u);
  const std::uint32_t claimed = compressed * 1000;
  // Offset 20 of the record holds the compressed size and offset 24 the uncompressed one. Only the
  // latter is changed, so the data itself stays intact.
  std::memcpy(&bytes[central + 24], &claimed, 4);
  std::ofstream(liar, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_NE(m_fs->MountZip(liar.c_str(), false), nullptr);
  // Runs in a process of its own, so the memory limit cannot disturb later tests. The child leaves
  // with 0 when nothing was collected, and also where the limit cannot be set.
  EXPECT_EXIT(
      {
        if (!test::LimitAddressSpaceGrowth(64ull << 20)) std::_Exit(0);  // not measurable here
        test::ScopedLogCapture quiet;
        CHUNK root(ChunkTag("ROOT"));
        m_fs->CollectFiles(root, "geo");
        std::_Exit(root.GetChildCount() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(SysFile, CreateZipMakesFoldersAndArchiveSizesAreListed) {
  FsZip_t* zip = m_fs->CreateZip(P("made\\deep\\new.zip").c_str());
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(m_fs->AddToZip(zip, "hello.txt", "hello", 5), 0);
  // The archive has to be closed first, as a zip gets its directory only at the end.
  m_fs->CloseZip(zip);
  ASSERT_NE(m_fs->MountArchiveInMemory(P("made\\deep\\new.zip").c_str()), nullptr);
  EXPECT_EQ(Read(*m_fs, "hello.txt"), "hello");
  std::vector<std::int64_t> sizes;
  m_fs->GetArchiveSizes(sizes);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], std::int64_t(std::filesystem::file_size(m_dir.File("made/deep/new.zip"))));
  m_fs->HideInArchives(P("hello.txt").c_str());
  // The file exists only in the archive, so once hidden it has no disk version to fall back on.
  EXPECT_EQ(Read(*m_fs, "hello.txt"), "<absent>");
  EXPECT_GT(m_fs->GetFreeDiskSpace(m_dir.Path().c_str()), 0u);
}

}  // namespace
}  // namespace vq
