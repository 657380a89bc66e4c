// Dictionaries and name lists: the packed trie and the string table as stored in packed
// streams (in both byte orders), looked up with names taken from the input, and name-list
// blocks.
#include <string>
#include <vector>

#include "engine/zstdlib/streams/ZPackedDictionary.h"
#include "engine/zstdlib/text/ZStringTable.h"
#include "engine/zstdlib/text/ZStringUtil.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor c(data, size);
  // One byte steers the whole run: the remainder by 3 picks the reader, the quotient sets the
  // source's last argument, and the top bit sets byte swapping. For example 0x84 is 132, giving
  // the dictionary, 1 + 44 = 45, and swapping on.
  const std::uint8_t what = c.U8();
  const std::uint8_t* rest = c.Rest();
  const std::size_t restSize = c.RestSize();
  switch (what % 3) {
    case 0: {
      fuzz::BytesSource source(rest, restSize, 1 + what / 3);
      ZInputStream in(&source);
      in.m_swap = (what & 0x80) ? 1 : 0;
      ZPackedDictionary dict;
      if (dict.Read(in)) {
        fuzz::NoteLoaded();
        // Names: the input's own bytes cut at NULs.
        const std::string text(reinterpret_cast<const char*>(rest), restSize);
        std::size_t start = 0;
        // At most 64 names are tried. For "ab", NUL, "cd" the cuts are 0 to 2 and 3 to 5; start
        // then becomes 6, past the size of 5, and the loop ends. A trailing NUL yields one last
        // empty name.
        for (int i = 0; i < 64 && start <= text.size(); ++i) {
          const std::size_t end = std::min(text.find('\0', start), text.size());
          dict.GetId(text.substr(start, end - start).c_str());
          start = end + 1;
        }
        dict.GetId("");
        dict.GetId(nullptr);
      }
      break;
    }
    case 1: {
      fuzz::BytesSource source(rest, restSize, 1 + what / 3);
      ZInputStream in(&source);
      in.m_swap = (what & 0x80) ? 1 : 0;
      ZStringTable table;
      if (table.Read(in)) {
        fuzz::NoteLoaded();
        std::size_t total = 0;
        // Goes one id below zero and one above the highest; ids without text return null and are
        // skipped.
        for (std::int32_t i = -1; i <= table.HighestId() + 1; ++i)
          if (const char* t = table.Text(i)) total += std::string(t).size();
        (void)total;
      }
      break;
    }
    default: {
      std::vector<std::string> names;
      const bool listed = LoadNameList(
          rest, restSize,
          [](void* user, const char* key, const char* value) {
            // Key and value are copied into a new string, which reads both up to their
            // terminators.
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(key) + value);
          },
          &names);
      if (listed) fuzz::NoteLoaded();
      break;
    }
  }
  return 0;
}
