// The access objects and the big file must give the same bytes for the same read script.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <random>
#include <vector>

#include "engine/zstdlib/files/ZBigFile.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/files/ZFileAsync.h"
#include "engine/zstdlib/files/ZFileMemory.h"
#include "engine/zstdlib/files/ZFilePhysical.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Three buffers' worth and a tail that is not a whole block.
constexpr std::size_t kFileSize = 3 * 0x8000 + 1234;

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = std::uint8_t(rng());
  return v;
}

// Reads a big file through the access interface so it can run the same script.
class BigFileAccess : public IOFSAccess_t {
 public:
  explicit BigFileAccess(ZBigFile& big) : m_big(big) {}
  // The object is its own handle, so it serves one open file at a time; a second Open replaces the
  // name, size and position. GetFileSize gives -1 for an unknown name, which becomes a null
  // handle.
  void* Open(const char* name, const char*) override {
    m_size = m_big.GetFileSize(name);
    m_name = name;
    m_pos = 0;
    return m_size >= 0 ? this : nullptr;
  }
  void Close(void*) override {}
  bool IsValid(void* h) override { return h == this; }
  std::int64_t Tell(void*) override { return m_pos; }
  std::int64_t Seek(void*, std::int64_t offset, int origin) override {
    // Origins 0, 1 and 2 count from the start, the current position and the end. The result is not
    // clamped; Read copes with a position past the end by returning 0.
    m_pos = origin == 0 ? offset : origin == 1 ? m_pos + offset : m_size + offset;
    return m_pos;
  }
  std::int64_t Read(void* d, std::int64_t n, void*) override {
    // The read is shortened here because ZBigFile::ReadFile answers -1 to a range that runs past
    // the content instead of giving the part that exists.
    n = std::min(n, m_size - m_pos);
    if (n <= 0) return 0;
    std::int64_t got = m_big.ReadFile(m_name.c_str(), d, n, m_pos);
    if (got > 0) m_pos += got;
    return got;
  }
  std::int64_t Write(const void*, std::int64_t, void*) override { return 0; }
  bool IsAtEnd(void*) override { return m_pos >= m_size; }
  bool ProvidesBuffers() override { return false; }
  std::int64_t ReadInPlace(const std::uint8_t**, std::int64_t, void*) override { return 0; }
  std::int64_t GetSize(void*) override { return m_size; }

 private:
  ZBigFile& m_big;
  std::string m_name;
  std::int64_t m_size = 0, m_pos = 0;
};

// A big-file tree holding one file "data\blob.bin".
std::vector<std::uint8_t> BuildBigFileTree(const std::vector<std::uint8_t>& content) {
  CHUNK root(ChunkTag("ROOT"));
  CHUNK* file = root.CreateChild(1);
  file->AddText("data\\blob.bin");
  // The content sits in a child whose tag is its exact byte count. Serialised data is padded to 4,
  // so the data size alone would not tell: the 99538 test bytes take 99540.
  file->CreateChild(std::uint32_t(content.size()))->AddBlock(content.data(), std::uint32_t(content.size()));
  std::vector<std::uint8_t> tree(root.ComputeSize(false));
  std::uint8_t* cursor = tree.data();
  root.Write(cursor);
  return tree;
}

// One row of the parameter table: the name selects the access object in SetUp and labels the test,
// and fromEnd hides the difference in how the objects read an offset from the end.
struct AccessKind {
  const char* name;
  // The Seek offset that goes k bytes back from the end: each object's own sign rule.
  std::int64_t (*fromEnd)(std::int64_t k);
};

class AccessScript : public ::testing::TestWithParam<AccessKind> {
 protected:
  void SetUp() override {
    m_bytes = Pattern(kFileSize, 7);
    m_path = m_dir.Write("blob.bin", std::string(m_bytes.begin(), m_bytes.end()));
    m_tree = BuildBigFileTree(m_bytes);
    // The big file is given a pointer into m_tree, so m_tree is filled first and, being declared
    // before m_big, is destroyed after it.
    m_big = std::make_unique<ZBigFile>(m_tree.data(), m_tree.size(), "GeomFiles");
    std::string kind = GetParam().name;
    // The physical access object is obtained by reference and not created here, so m_own stays
    // null and TearDown deletes nothing. The other kinds set both pointers.
    if (kind == "physical") m_access = &GetPhysicalAccess();
    if (kind == "memory") m_access = m_own = new IOFSMemoryAccess_t();
    if (kind == "async") m_access = m_own = new IOFSAsyncAccess_t();
    if (kind == "bigfile") {
      m_access = m_own = new BigFileAccess(*m_big);
      // The name differs from the stored "data\blob.bin" in case and separator, so the lookup has
      // to treat both forms as equal.
      m_path = "DATA/Blob.BIN";
    }
  }
  // BigFileAccess keeps a reference to *m_big, so it is deleted here, before the fixture's members
  // are destroyed.
  void TearDown() override { delete m_own; }

  test::TempDir m_dir;
  std::vector<std::uint8_t> m_bytes, m_tree;
  std::string m_path;
  std::unique_ptr<ZBigFile> m_big;
  IOFSAccess_t* m_access = nullptr;
  IOFSAccess_t* m_own = nullptr;
};

// Runs one list of seeks and reads on each access object, with expectedPos as the model of where
// the object should be. Byte counts, contents and Tell are checked against the original bytes, so
// the objects are compared with one truth and not with each other.
TEST_P(AccessScript, SameBytesForTheSameScript) {
  void* h = m_access->Open(m_path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(m_access->IsValid(h));
  const std::int64_t size = std::int64_t(kFileSize);

  struct Step {
    enum { Start, Current, End, Read } op;
    std::int64_t value;  // offset, back-from-end distance, or read length
  };
  const Step script[] = {
      {Step::Read, 100},                 // inside buffer 0
      {Step::Read, 0x8000},              // across buffers 0 and 1
      {Step::Start, 0x7FF0},
      {Step::Read, 0x20},                // straddles the 0x8000 boundary
      {Step::End, 5000},
      {Step::Read, 10000},               // stops at the end: 5000 bytes
      {Step::Read, 10},                  // at the end: nothing
      {Step::Start, 0},
      {Step::Read, 0x10007},             // through both buffers and into a third read
      {Step::Current, -50},              // back into a buffer just used
      {Step::Read, 70},
      {Step::Start, 3 * 0x8000 - 3},
      {Step::Read, 2000},                // into the partial last block
      {Step::End, 1},
      {Step::Read, 1},
      {Step::Start, 12345},
      {Step::Read, 0},
  };
  std::int64_t expectedPos = 0;
  int index = 0;
  for (const Step& s : script) {
    SCOPED_TRACE(::testing::Message() << GetParam().name << " step " << index++);
    switch (s.op) {
      case Step::Start:
        m_access->Seek(h, s.value, 0);
        expectedPos = s.value;
        break;
      case Step::Current:
        m_access->Seek(h, s.value, 1);
        expectedPos += s.value;
        break;
      case Step::End:
        // Both sign rules must land on the same spot: for 5000 back, most objects get -5000 and
        // the async one gets 5000, and the position becomes 99538 - 5000 = 94538.
        m_access->Seek(h, GetParam().fromEnd(s.value), 2);
        expectedPos = size - s.value;
        break;
      case Step::Read: {
        // The extra byte stays 0xEE unless the read writes more than it reports. It also keeps the
        // vector non-empty for the read of length 0.
        std::vector<std::uint8_t> got(std::size_t(s.value) + 1, 0xEE);
        std::int64_t n = m_access->Read(got.data(), s.value, h);
        // Only what is left can be returned. The read of 2000 from 98301 gets 99538 - 98301 = 1237
        // bytes, and a read at the end gets 0.
        std::int64_t want = std::max<std::int64_t>(0, std::min(s.value, size - expectedPos));
        ASSERT_EQ(n, want);
        ASSERT_EQ(std::memcmp(got.data(), m_bytes.data() + expectedPos, std::size_t(n)), 0);
        EXPECT_EQ(got[std::size_t(n)], 0xEE);  // nothing written past what was returned
        expectedPos += n;
        break;
      }
    }
    ASSERT_EQ(m_access->Tell(h), expectedPos);
  }
  m_access->Close(h);
}

// The names have to match the strings compared in SetUp, or m_access stays null. They also become
// part of the test names, where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllAccessObjects, AccessScript,
    ::testing::Values(AccessKind{"physical", [](std::int64_t k) { return -k; }},
                      AccessKind{"memory", [](std::int64_t k) { return -k; }},
                      AccessKind{"async", [](std::int64_t k) { return k; }},
                      AccessKind{"bigfile", [](std::int64_t k) { return -k; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZFileAccess, OpenFailsForMissingFilesAndFolders) {
  test::TempDir dir;
  dir.Write("sub/x.bin", "x");
  IOFSMemoryAccess_t memory;
  IOFSAsyncAccess_t async;
  IOFSAccess_t* all[] = {&GetPhysicalAccess(), &memory, &async};
  for (IOFSAccess_t* a : all) {
    EXPECT_EQ(a->Open(dir.File("missing.bin").c_str(), "rb"), nullptr);
    // Writing sub/x.bin made this folder. On Linux a plain read-only open of a folder succeeds, so
    // a null handle here takes more than a failed open.
    EXPECT_EQ(a->Open(dir.File("sub").c_str(), "rb"), nullptr);
  }
}

TEST(ZFileAccess, NamesResolveWithoutRegardToCase) {
  test::TempDir dir;
  dir.Write("Data/File.BIN", "abc");
  IOFSMemoryAccess_t memory;
  // The backslashes and the changed case both have to be resolved to reach Data/File.BIN, even on
  // a file system that tells case apart.
  void* h = memory.Open((dir.Path() + "\\DATA\\file.bin").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(memory.GetSize(h), 3);
  memory.Close(h);
}

TEST(ZFileAccess, MemorySeeksClampAndReadAtTheEndGivesNothing) {
  test::TempDir dir;
  std::string path = dir.Write("m.bin", "0123456789");
  IOFSMemoryAccess_t memory;
  void* h = memory.Open(path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  // Seek returns the new position, held between 0 and the size of 10; the last seek leaves it at
  // 7, so the read of 8 below gets 3 bytes.
  EXPECT_EQ(memory.Seek(h, -5, 0), 0);
  EXPECT_EQ(memory.Seek(h, 50, 1), 10);
  EXPECT_EQ(memory.Seek(h, 3, 2), 10);   // size + offset, clamped
  EXPECT_EQ(memory.Seek(h, -3, 2), 7);
  char buf[8];
  EXPECT_EQ(memory.Read(buf, 8, h), 3);
  EXPECT_TRUE(memory.IsAtEnd(h));
  EXPECT_EQ(memory.Read(buf, 8, h), 0);
  EXPECT_EQ(memory.Write("x", 1, h), 0);
  // The address of a local stands for a handle this object never gave out.
  int other = 0;
  EXPECT_FALSE(memory.IsValid(&other));  // only its own handle
  memory.Close(h);
  EXPECT_FALSE(memory.IsValid(h));
}

TEST(ZFileAccess, AsyncReadInPlaceStreamsTheExactBytes) {
  test::TempDir dir;
  // The sizes cover an empty file, a single byte, exactly one 0x8000 block, and files whose last
  // block is partly filled.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(0x8000), kFileSize, std::size_t(2 * 0x8000 + 17)}) {
    SCOPED_TRACE(size);
    auto bytes = Pattern(size, unsigned(size));
    std::string path = dir.Write("a.bin", std::string(bytes.begin(), bytes.end()));
    IOFSAsyncAccess_t async;
    void* h = async.Open(path.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(async.GetSize(h), std::int64_t(size));
    std::mt19937 rng(3);
    std::vector<std::uint8_t> got;
    while (got.size() < size) {
      const std::uint8_t* p = nullptr;
      std::int64_t n = async.ReadInPlace(&p, 1 + rng() % 0x9000, h);
      // A read in place may give less than was asked for, but 0 before the end would keep this
      // loop running forever, so the test stops there.
      ASSERT_GT(n, 0);
      // The bytes are copied out at once, before the next call can reuse the memory p points to.
      got.insert(got.end(), p, p + n);
      if (rng() % 4 == 0) {  // mix in plain reads
        std::vector<std::uint8_t> more(rng() % 5000);
        // Plain reads advance the same position as reads in place, so the two kinds together must
        // still give the file's bytes in order.
        std::int64_t m = async.Read(more.data(), std::int64_t(more.size()), h);
        got.insert(got.end(), more.begin(), more.begin() + m);
      }
    }
    EXPECT_TRUE(got == bytes);
    EXPECT_TRUE(async.IsAtEnd(h));
    const std::uint8_t* p = nullptr;
    EXPECT_EQ(async.ReadInPlace(&p, 10, h), 0);
    if (size > 100) {
      EXPECT_EQ(async.Seek(h, 100, 2), std::int64_t(size) - 100);  // size - offset
      // 1000 bytes are asked for and the 100 that remain must come in one piece. In the file of
      // 65553 bytes they start at 65453 and cross the block boundary at 65536.
      EXPECT_EQ(async.ReadInPlace(&p, 1000, h), 100);
      EXPECT_EQ(std::memcmp(p, bytes.data() + size - 100, 100), 0);
    }
    async.Close(h);
  }
}

// Runs `work` on a thread; a call that does not return within the limit ends the test
// program (it would otherwise hang until the test runner gives up).
template <class F>
void WithinSeconds(int seconds, const char* what, F work) {
  // The thread and this function share the task, so it lives as long as either needs it. The
  // thread is detached because joining it would wait for the very call that may hang.
  auto task = std::make_shared<std::packaged_task<void()>>(work);
  std::future<void> done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %d s\n", what, seconds);
    // The stuck thread may still use the caller's locals through references, so returning or
    // unwinding would pull them away from under it. _Exit ends the process without running
    // destructors or exit handlers.
    std::_Exit(1);
  }
  // An exception thrown by the work is stored in the task and comes out here, on the test's own
  // thread.
  done.get();
}

// A file that shrinks after it was opened: reads end where the data ends, with the bytes
// that are there, also from a position past the new end inside a block that still holds
// data (where a short read used to be taken as success and the block asked for forever).
TEST(ZFileAccess, AsyncReadsEndWhenTheFileShrinks) {
  test::ScopedLogCapture quiet;
  test::TempDir dir;
  const auto bytes = Pattern(kFileSize, 4);
  for (std::size_t shrunk : {std::size_t(0), std::size_t(5000), std::size_t(0x8000), std::size_t(0x8000 + 4096 + 3)}) {
    // The second start lies 1000 bytes past the new end. For 36867 that is 37867, in the block
    // from 32768 that still holds 4099 bytes, so the block is not empty but has nothing at that
    // position.
    for (std::size_t from : {std::size_t(0), shrunk + 1000}) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << "shrunk to " << shrunk << ", read from " << from
                                        << (inPlace ? " in place" : " copied"));
        // Each round writes the full file again, since the round before left it cut short.
        std::string path = dir.Write("s.bin", std::string(bytes.begin(), bytes.end()));
        IOFSAsyncAccess_t async;
        void* h = async.Open(path.c_str(), "rb");
        ASSERT_NE(h, nullptr);
        // The cut comes after Open, so the object has already seen a file of the full size.
        std::filesystem::resize_file(path, shrunk);
        async.Seek(h, std::int64_t(from), 0);
        std::vector<std::uint8_t> got;
        WithinSeconds(10, "reading a shrunk file", [&] {
          std::vector<std::uint8_t> buf(0x3000);
          for (;;) {
            // A read in place moves p to the object's own memory and a plain read leaves it on
            // buf, so one insert below serves both.
            const std::uint8_t* p = buf.data();
            std::int64_t n = inPlace ? async.ReadInPlace(&p, std::int64_t(buf.size()), h)
                                     : async.Read(buf.data(), std::int64_t(buf.size()), h);
            if (n <= 0) break;
            got.insert(got.end(), p, p + n);
          }
        });
        EXPECT_EQ(got.size(), from < shrunk ? shrunk - from : 0);
        // This compares only as many bytes as were read; the size check above is what catches a
        // read that is too short or too long.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + std::ptrdiff_t(from)));
        EXPECT_TRUE(async.IsAtEnd(h));
        async.Close(h);
      }
    }
  }
}

// Random seeks and reads of both kinds against the read-ahead buffers' state.
TEST(ZFileAccess, AsyncRandomScriptMatchesTheFile) {
  test::TempDir dir;
  auto bytes = Pattern(5 * 0x8000 + 777, 9);
  std::string path = dir.Write("r.bin", std::string(bytes.begin(), bytes.end()));
  IOFSAsyncAccess_t async;
  void* h = async.Open(path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  const std::int64_t size = std::int64_t(bytes.size());
  std::mt19937 rng(21);
  std::int64_t pos = 0;
  // The buffer is larger than two 0x8000 blocks, so a single read can run through several of them.
  std::vector<std::uint8_t> buf(0x12000);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    switch (rng() % 6) {
      // The + 1 lets the seek land exactly on the end as well.
      case 0: pos = std::int64_t(rng() % std::uint32_t(size + 1)); async.Seek(h, pos, 0); break;
      case 1: {
        std::int64_t k = std::int64_t(rng() % 0x9000);
        async.Seek(h, k, 2);
        // From the end the async object goes back by k, so the model subtracts. The file has
        // 164617 bytes and k stays below 36864.
        pos = std::clamp<std::int64_t>(size - k, 0, size);
        break;
      }
      case 2: {
        // Moves from 8192 back to 8191 forward, so near either end of the file the clamp takes
        // effect.
        std::int64_t d = std::int64_t(rng() % 0x4000) - 0x2000;
        async.Seek(h, d, 1);
        pos = std::clamp<std::int64_t>(pos + d, 0, size);
        break;
      }
      case 3:
      case 4: {
        std::int64_t n = std::int64_t(rng() % buf.size());
        std::int64_t got = async.Read(buf.data(), n, h);
        // A plain read must give everything up to the end of the file in one call, unlike the read
        // in place below, which may stop earlier.
        ASSERT_EQ(got, std::min(n, size - pos));
        ASSERT_EQ(std::memcmp(buf.data(), bytes.data() + pos, std::size_t(got)), 0);
        pos += got;
        break;
      }
      default: {
        const std::uint8_t* p = nullptr;
        std::int64_t n = 1 + std::int64_t(rng() % 0x9000);
        std::int64_t got = async.ReadInPlace(&p, n, h);
        // Bytes must come back as long as any are left, and none at the end; how many is up to the
        // object, so the model moves on by what it returned.
        ASSERT_EQ(got > 0, pos < size);
        ASSERT_LE(got, n);
        if (got) {
          ASSERT_EQ(std::memcmp(p, bytes.data() + pos, std::size_t(got)), 0);
        }
        pos += got;
      }
    }
    ASSERT_EQ(async.Tell(h), pos);
  }
  async.Close(h);
}

TEST(ZBigFile, LookupsAcrossCaseAndSeparators) {
  auto content = Pattern(300, 1);
  CHUNK root(ChunkTag("ROOT"));
  const char* names[] = {"models\\Tree.geo", "Models\\rock.geo", "readme.txt"};
  for (int i = 0; i < 3; ++i) {
    CHUNK* f = root.CreateChild(1);
    f->AddText(names[i]);
    // The tag repeats the content's 100 bytes, because the big file takes a file's size from
    // there.
    f->CreateChild(100)->AddBlock(content.data() + 100 * i, 100);
  }
  root.AddBlock("rootdata", 8);
  std::vector<std::uint8_t> tree(root.ComputeSize(false));
  std::uint8_t* cursor = tree.data();
  root.Write(cursor);
  ZBigFile big(tree.data(), tree.size(), "GeomFiles");
  ASSERT_TRUE(big.IsValid());

  EXPECT_EQ(big.GetFileSize("MODELS/ROCK.GEO"), 100);
  EXPECT_TRUE(big.Exists("models/tree.geo"));
  // The whole name has to match; a name without its extension finds nothing.
  EXPECT_FALSE(big.Exists("models/tree"));
  EXPECT_EQ(big.GetFileSize("nothing"), -1);
  std::uint8_t buf[100];
  // Reads the 40 bytes from offset 60, which ends exactly at the file's 100. This is the second
  // file, so its bytes start at 100 in content and the compare begins at 160.
  EXPECT_EQ(big.ReadFile("Models\\Rock.geo", buf, 40, 60), 40);
  EXPECT_EQ(std::memcmp(buf, content.data() + 160, 40), 0);
  EXPECT_EQ(big.ReadFile("nothing", buf, 1, 0), -1);
  EXPECT_EQ(std::memcmp(big.GetRootData(), "rootdata", 8), 0);
  EXPECT_STREQ(big.GetPath(), "GeomFiles");

  // Past the content, in every build.
  test::ScopedLogCapture log;
  // 60 + 41 is one byte past the content. The whole read is refused with -1, not shortened.
  EXPECT_EQ(big.ReadFile("readme.txt", buf, 41, 60), -1);
  EXPECT_EQ(big.ReadFile("readme.txt", buf, 1, 100), -1);
  // Length plus offset does not fit in 64 signed bits here, so a range check that simply adds them
  // would go wrong.
  EXPECT_EQ(big.ReadFile("readme.txt", buf, 0x7FFFFFFFFFFFFFFFll, 2), -1);
  EXPECT_TRUE(log.Contains("readme.txt"));
  // Read-only.
  EXPECT_NE(big.AddFile("x", nullptr, "x", 1), 0);
  EXPECT_FALSE(big.DeleteFile("readme.txt"));
}

TEST(ZBigFile, EmptyRootAndDamagedTrees) {
  CHUNK root(ChunkTag("EMPT"));
  std::vector<std::uint8_t> tree(root.ComputeSize(false));
  std::uint8_t* cursor = tree.data();
  root.Write(cursor);
  ZBigFile empty(tree.data(), tree.size(), "empty");
  EXPECT_FALSE(empty.Exists("anything"));
  EXPECT_EQ(empty.GetFileSize("anything"), -1);
  // A root without data still gives a pointer, the start of the tree itself, and not null.
  EXPECT_EQ(empty.GetRootData(), tree.data());

  // A content chunk whose tag word claims more bytes than it holds.
  CHUNK liar(1);
  CHUNK* f = liar.CreateChild(1);
  f->AddText("a.bin");
  // The tag says 1000 bytes, but "short" takes 8 with its padding; the constructor must notice
  // this and leave the big file invalid, with lookups finding nothing.
  f->CreateChild(1000)->AddBlock("short", 5);
  std::vector<std::uint8_t> bad(liar.ComputeSize(false));
  cursor = bad.data();
  liar.Write(cursor);
  test::ScopedLogCapture log;
  ZBigFile refused(bad.data(), bad.size(), "liar");
  EXPECT_FALSE(refused.IsValid());
  EXPECT_FALSE(refused.Exists("a.bin"));
  // Four bytes cannot hold even the 8-byte tag and size that start a chunk.
  ZBigFile truncated(tree.data(), 4, "cut");
  EXPECT_FALSE(truncated.IsValid());
  EXPECT_TRUE(log.Contains("liar"));
}

}  // namespace
}  // namespace vq
