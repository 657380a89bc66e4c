// Zip archives: open in every reading mode, list both directories, read every entry whole and
// as a stream, and merge the archive into a new one. The input's last byte picks the mode
// (bits 0-1) and the merge (bit 2; writing an archive syncs it to disk, which is slow), and is
// also part of the archive (its comment or trailing bytes).
#include <string>
#include <vector>

#include "engine/zstdlib/files/ZFileZip.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kModes[] = {2, 3, 5, 6};
  const std::uint8_t last = size ? data[size - 1] : 0;
  const int mode = kModes[last % 4];
  const std::string path = fuzz::WriteScratchFile("in.zip", data, size);
  {
    FsZip_t zip;
    if (zip.Open(path.c_str(), mode)) {
      fuzz::NoteLoaded();
      std::vector<std::string> names;
      zip.ListFiles(names);
      std::vector<FsZipListing> listing;
      zip.GetListing(listing);
      std::vector<std::uint8_t> bytes;
      for (const std::string& name : names) {
        zip.Exists(name.c_str());
        zip.GetFileSize(name.c_str());
        ZFileTime time;
        zip.GetFileTime(name.c_str(), time);
        zip.ReadWhole(name.c_str(), bytes);
        if (IOFSStream_t* s = zip.OpenStream(name.c_str(), 3)) {
          std::uint8_t buffer[1000];
          while (zip.ReadStream(s, buffer, sizeof(buffer)) > 0) {
          }
          zip.IsStreamAtEnd(s);
          zip.CloseStream(s);
        }
      }
      zip.Close();
    }
  }
  if (!(last & 4)) return 0;
  FsZip_t merged;
  const std::string out = fuzz::ScratchDir() + "/merged.zip";
  if (merged.Open(out.c_str(), 1)) {
    merged.MergeArchive(path.c_str());
    merged.Close();
  }
  return 0;
}
