// vqtool zip: lists, prints, creates and extends archives with the engine's own zip code.
//
//   vqtool zip list ARCHIVE                  both directories, one entry a line
//   vqtool zip cat ARCHIVE NAME              the entry's bytes on standard output
//   vqtool zip create ARCHIVE [options] FILE...
//   vqtool zip add ARCHIVE [options] FILE...  rewrites the archive with the files added
// options, in order among the files: -C DIR (names are taken relative to DIR), --extra
// (following files go to the extra directory), --main (back to the main directory),
// --level N (deflate level, -1 default). A file's name is stored relative: without a drive,
// leading separators, "." components, or anything up to its last ".." (said on stderr).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/text/ZString.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vqtool zip list ARCHIVE\n"
               "       vqtool zip cat ARCHIVE NAME\n"
               "       vqtool zip create ARCHIVE [-C DIR] [--level N] [--extra|--main] FILE...\n"
               "       vqtool zip add ARCHIVE [-C DIR] [--level N] [--extra|--main] FILE...\n");
  return 2;
}

int List(const char* path) {
  FsZip_t zip;
  if (!zip.Open(path, 2)) return 1;
  std::vector<FsZipListing> listing;
  zip.GetListing(listing);
  for (const FsZipListing& e : listing) {
    const FsZipCentral& c = e.entry;
    std::printf("%-5s %-7s %10llu %10llu %08x %04d-%02d-%02d %02d:%02d:%02d %s\n",
                e.inExtraDirectory ? "extra" : "main", c.method == 0 ? "stored" : c.method == 8 ? "deflate" : "other",
                (unsigned long long)c.uncompressedSize, (unsigned long long)c.compressedSize, c.crc, 1980 + (c.date >> 9), (c.date >> 5) & 15,
                c.date & 31, c.time >> 11, (c.time >> 5) & 63, (c.time & 31) * 2, e.name.c_str());
  }
  zip.Close();
  return 0;
}

// Streams the entry to standard output, so its size costs no memory.
int Cat(const char* path, const char* name) {
  FsZip_t zip;
  if (!zip.Open(path, 2)) return 1;
  if (!zip.Exists(name)) {
    std::fprintf(stderr, "vqtool zip: '%s' has no entry '%s'\n", path, name);
    return 1;
  }
  IOFSStream_t* stream = zip.OpenStream(name, 3);
  std::vector<char> buffer(1 << 16);
  std::int64_t n = stream ? 0 : -1;
  while (stream && (n = zip.ReadStream(stream, buffer.data(), std::int64_t(buffer.size()))) > 0) {
    if (std::fwrite(buffer.data(), 1, std::size_t(n), stdout) != std::size_t(n)) {
      std::fprintf(stderr, "vqtool zip: writing '%s' failed\n", name);
      n = -1;
      break;
    }
  }
  if (stream) zip.CloseStream(stream);
  if (n < 0) {
    std::fprintf(stderr, "vqtool zip: '%s' in '%s' cannot be read\n", name, path);
    return 1;
  }
  return 0;
}

struct FileToAdd {
  std::string disk;
  std::string name;
  bool extra;
};

// The name a file given on the command line is stored under. As archivers do, so that no
// entry lands outside the folder it is extracted to: separators become '/', a drive ("C:")
// and leading separators go, "." components go, and everything up to the last ".."
// component goes. Empty when nothing is left.
std::string StoredName(const std::string& given) {
  std::string path = given;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      parts.clear();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string name;
  for (const std::string& part : parts) name += (name.empty() ? "" : "/") + part;
  return name;
}

// Parses options and files; false on a usage error or a file that leaves no name to store.
bool ParseFiles(int argc, char** argv, std::vector<FileToAdd>& files, int& level) {
  std::string base;
  bool extra = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-C" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--extra") {
      extra = true;
    } else if (a == "--main") {
      extra = false;
    } else if (a == "--level" && i + 1 < argc) {
      level = std::atoi(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      std::string name = StoredName(a);
      if (name.empty()) {
        std::fprintf(stderr, "vqtool zip: '%s' leaves no name to store; nothing written\n", a.c_str());
        return false;
      }
      std::string given = a;
      for (char& c : given)
        if (c == '\\') c = '/';
      if (name != given) std::fprintf(stderr, "vqtool zip: storing '%s' as '%s'\n", a.c_str(), name.c_str());
      files.push_back(FileToAdd{base.empty() ? a : base + "/" + a, name, extra});
    }
  }
  return true;
}

bool AddAll(FsZip_t& zip, const std::vector<FileToAdd>& files) {
  bool ok = true;
  for (const FileToAdd& f : files) {
    std::vector<std::uint8_t> bytes;
    os::FileInfo info;
    if (!os::ReadWholeFile(f.disk.c_str(), bytes) || !os::GetFileInfo(f.disk.c_str(), info) ||
        bytes.size() > 0xFFFFFFFFull) {
      std::fprintf(stderr, "vqtool zip: cannot read '%s'\n", f.disk.c_str());
      ok = false;
      continue;
    }
    if (f.extra) zip.AddToExtraDirectory(); else zip.AddToMainDirectory();
    ZFileTime when = FileTimeFromUnix(info.modifiedUnix);
    if (zip.AddFile(f.name.c_str(), &when, bytes.data(), std::uint32_t(bytes.size())) != 0) ok = false;
  }
  return ok;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldPathChar(a[i]) != FoldPathChar(b[i])) return false;
  }
  return true;
}

int Create(const char* path, int argc, char** argv, bool keepOld) {
  std::vector<FileToAdd> files;
  int level = -1;
  if (!ParseFiles(argc, argv, files, level)) return Usage();
  FsZip_t old;
  std::vector<FsZipListing> listing;
  if (keepOld) {
    if (!old.Open(path, 2)) return 1;
    old.GetListing(listing);
  }
  FsZip_t zip;
  if (!zip.Open(path, 1)) return 1;
  zip.SetCompressionLevel(level);
  bool ok = true;
  std::vector<std::uint8_t> bytes;
  for (const FsZipListing& e : listing) {
    if (e.deleted) continue;
    bool replaced = false;
    for (const FileToAdd& f : files) replaced = replaced || SameName(f.name, e.name);
    if (replaced) continue;
    ZFileTime when = DosToFileTime(e.entry.date, e.entry.time);
    if (!old.ReadWhole(e.name.c_str(), bytes) || bytes.size() > 0xFFFFFFFFull) {
      std::fprintf(stderr, "vqtool zip: '%s' in '%s' cannot be read\n", e.name.c_str(), path);
      ok = false;
      break;
    }
    if (e.inExtraDirectory) zip.AddToExtraDirectory(); else zip.AddToMainDirectory();
    if (zip.AddFile(e.name.c_str(), &when, bytes.data(), std::uint32_t(bytes.size())) != 0) ok = false;
  }
  ok = ok && AddAll(zip, files);
  if (!ok) {
    zip.Release();  // nothing is written; the old archive stays as it was
    return 1;
  }
  zip.Close();
  return zip.HasError() ? 1 : 0;
}

int ZipMain(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string verb = argv[0];
  const char* archive = argv[1];
  if (verb == "list" && argc == 2) return List(archive);
  if (verb == "cat" && argc == 3) return Cat(archive, argv[2]);
  if (verb == "create") return Create(archive, argc - 2, argv + 2, false);
  if (verb == "add") return Create(archive, argc - 2, argv + 2, true);
  return Usage();
}

Command s_zip("zip", "list|cat|create|add ARCHIVE ...", &ZipMain);

}  // namespace
}  // namespace vq::tool
