// ZSysFile: mounted archives, the load filter, archive-first lookups and the save path.
#include "engine/system/files/ZSysFile.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/files/ZBigFile.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

ZSysFile* g_pSysFile = nullptr;

// Paths compare without regard to case, '\' equal to '/'.
static bool SamePath(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
  return *a == *b;
}

static std::string Slashes(const char* path, char from, char to) {
  std::string s = path ? path : "";
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// "dir/X.pak" -> "dir/X.ZIP": the extension of the last component, whatever its length,
// becomes ".ZIP". False when the last component has no '.'.
static bool ZipPathOf(const char* path, std::string& out) {
  out = Slashes(path, '\\', '/');
  std::size_t slash = out.rfind('/');
  std::size_t dot = out.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  out.replace(dot, std::string::npos, ".ZIP");
  return true;
}

static bool ExtensionIs(const char* path, const char* extensions) {
  std::string list = extensions;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string ext = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string pattern = "*." + ext;
    if (!ext.empty() && WildcardCompare(path, pattern.c_str()) == 0) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

ZSysFile::ZSysFile() = default;

ZSysFile::~ZSysFile() { UnmountAll(); }

bool ZSysFile::IsSafeSaveName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  if (std::strstr(name, "..")) return false;
  return std::strpbrk(name, "\\/:") == nullptr;
}

bool ZSysFile::IsFiltered(const char* path) const {
  if (m_loadFilter.empty() || !path) return false;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return false;
  for (const std::string& pattern : m_loadFilter) {
    if (pattern.find('*') != std::string::npos) {
      if (WildcardCompare(path, pattern.c_str()) == 0) return true;
    } else if (CompareNoCase(dot, pattern.c_str()) == 0) {
      return true;
    }
  }
  return false;
}

bool ZSysFile::GetArchiveName(const char* path, std::string& name) const {
  if (!path) return false;
  if (!m_loadFilter.empty()) {
    if (!std::strchr(path, '.')) return false;
    if (IsFiltered(path)) return false;
  }
  const char* rest = path;
  std::size_t n = m_projectPath.size();
  if (n && CompareNoCaseN(path, m_projectPath.c_str(), int(n)) == 0) {
    rest = path + n;
    if (*rest == '\\' || *rest == '/') ++rest;
  }
  name = rest;
  return true;
}

void ZSysFile::MakeAbsolutePath(std::string& out, const char* name) const {
  out = m_projectPath.empty() ? std::string(name) : m_projectPath + "\\" + name;
}

void ZSysFile::CreatePath(const char* path) {
  if (!path) return;
  std::string p = path;
  if (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '\\' && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    if (part.find_first_of("\\/") != std::string::npos) CreateDirectories(part.c_str());
  }
  CreateDirectories(p.c_str());
}

// ---- archives ----

IOFilesystem_t* ZSysFile::FindArchive(const char* name) {
  for (IOFilesystem_t* a : m_mountList)
    if (a->Exists(name)) return a;
  return nullptr;
}

void ZSysFile::ProbePacks() {
  for (IOFilesystem_t* a : m_mountList) a->Exists("Pack.*");
}

void ZSysFile::SetLoadFilter(const char* text) {
  std::string list = text ? text : "";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t semi = list.find(';', start);
    std::string pattern = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!pattern.empty()) m_loadFilter.push_back(pattern);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

void ZSysFile::RemoveLoadFilter(const char* pattern) {
  auto it = std::find_if(m_loadFilter.begin(), m_loadFilter.end(),
                         [&](const std::string& p) { return CompareNoCase(p.c_str(), pattern) == 0; });
  if (it != m_loadFilter.end()) m_loadFilter.erase(it);
}

void ZSysFile::GetArchiveSizes(std::vector<std::int64_t>& sizes) {
  for (IOFilesystem_t* a : m_mountList) {
    std::int64_t size = GetFileSize(a->GetPath(), true);
    sizes.push_back(size < 0 ? 0 : size);
  }
}

void ZSysFile::HideInArchives(const char* path) {
  std::string name;
  if (!GetArchiveName(path, name)) name = path;
  for (IOFilesystem_t* a : m_mountList) {
    a->DeleteFile(name.c_str());
    // Kept also where the name is hidden already (an older duplicate), so that a reopened
    // archive hides it again whatever else changed.
    const auto record = std::make_pair(a, name);
    if (std::find(m_hidden.begin(), m_hidden.end(), record) == m_hidden.end()) m_hidden.push_back(record);
  }
}

void ZSysFile::ForgetHidden(const IOFilesystem_t* archive) {
  m_hidden.erase(std::remove_if(m_hidden.begin(), m_hidden.end(), [&](const auto& h) { return h.first == archive; }),
                 m_hidden.end());
}

bool ZSysFile::MountBigFile(const void* treeData, std::size_t treeSize, const char* name) {
  m_mountList.insert(m_mountList.begin(), ZNEW ZBigFile(treeData, treeSize, name));
  return true;
}

IOFilesystem_t* ZSysFile::MountArchive(const char* path, bool inMemory) {
  return MountZip(path, inMemory);
}

FsZip_t* ZSysFile::MountZip(const char* path, bool inMemory) {
  std::string zipPath;
  if (!path || !ZipPathOf(path, zipPath)) return nullptr;
  if (IsMounted(zipPath.c_str())) return nullptr;
  if (!Exists(zipPath.c_str(), true)) return nullptr;
  auto* zip = ZNEW FsZip_t();
  if (!zip->Open(zipPath.c_str(), inMemory ? 5 : 2)) {
    ZDelete(zip);
    return nullptr;
  }
  for (IOFilesystem_t* a : m_mountList)
    if (dynamic_cast<FsZip_t*>(a)) a->RemoveDuplicates(zip);
  m_mountList.insert(m_mountList.begin(), zip);
  return zip;
}

// An archive is found by the path it was mounted under, or by the path a zip mount would
// have turned it into ("X.pak" -> "X.ZIP"); separators and case do not matter.
IOFilesystem_t* ZSysFile::FindMounted(const char* path) const {
  if (!path) return nullptr;
  std::string zipPath;
  bool hasZipPath = ZipPathOf(path, zipPath);
  for (IOFilesystem_t* a : m_mountList)
    if (SamePath(a->GetPath(), path) || (hasZipPath && SamePath(a->GetPath(), zipPath.c_str()))) return a;
  return nullptr;
}

bool ZSysFile::UnmountArchive(const char* path) {
  IOFilesystem_t* a = FindMounted(path);
  if (!a) return false;
  m_mountList.erase(std::find(m_mountList.begin(), m_mountList.end(), a));
  ForgetHidden(a);
  a->Close();
  ZDelete(a);
  return true;
}

void ZSysFile::ReopenArchive(const char* path) {
  IOFilesystem_t* a = FindMounted(path);
  if (!a || !a->Reopen()) return;
  // Reopening reads the directory afresh, without the entries hidden while it was mounted.
  // Names hidden with HideInArchives are hidden again. Older duplicates are found again as
  // the mounts found them: archives ahead in the list were mounted later (on equal dates
  // their entry goes), those behind it earlier (its own goes). Entries of the others that
  // this archive had hidden stay hidden.
  for (const auto& [archive, name] : m_hidden)
    if (archive == a) a->DeleteFile(name.c_str());
  if (!dynamic_cast<FsZip_t*>(a)) return;
  bool later = true;
  for (IOFilesystem_t* other : m_mountList) {
    if (other == a) {
      later = false;
    } else if (dynamic_cast<FsZip_t*>(other)) {
      if (later) a->RemoveDuplicates(other);
      else other->RemoveDuplicates(a);
    }
  }
}

void ZSysFile::ReleaseArchive(const char* path) {
  if (IOFilesystem_t* a = FindMounted(path)) a->Release();
}

bool ZSysFile::IsMounted(const char* path) const { return FindMounted(path) != nullptr; }

void ZSysFile::UnmountAll() {
  m_hidden.clear();
  for (IOFilesystem_t* a : m_mountList) {
    a->Close();
    ZDelete(a);
  }
  m_mountList.clear();
}

FsZip_t* ZSysFile::CreateZip(const char* path) {
  auto* zip = ZNEW FsZip_t();
  std::string folder = path ? path : "";
  std::size_t cut = folder.rfind('\\');
  if (cut == std::string::npos) cut = folder.rfind('/');
  if (cut != std::string::npos) {
    folder.resize(cut);
    CreatePath(folder.c_str());
  }
  zip->Open(path, 1);
  return zip;
}

void ZSysFile::CloseZip(FsZip_t* archive) {
  if (!archive) return;
  archive->Close();
  ZDelete(archive);
}

int ZSysFile::AddToZip(FsZip_t* archive, const char* name, const void* data, std::uint32_t size) {
  if (!archive) return -1;
  return archive->AddFile(name, nullptr, data, size);
}

bool ZSysFile::ArchiveHasType(const char* path, const char* extensions) {
  IOFilesystem_t* a = FindMounted(path);
  if (!a) return false;
  if (!extensions) return true;
  std::vector<std::string> names;
  a->ListFiles(names);
  for (const std::string& n : names)
    if (ExtensionIs(n.c_str(), extensions)) return true;
  return false;
}

void ZSysFile::CollectFiles(CHUNK& chunk, const char* extensions) {
  VQ_ASSERT_MSG(extensions, "CollectFiles needs a list of extensions");
  std::vector<std::uint8_t> content;
  for (IOFilesystem_t* a : m_mountList) {
    std::vector<std::string> names;
    a->ListFiles(names);
    for (const std::string& name : names) {
      if (!ExtensionIs(name.c_str(), extensions)) continue;
      std::string archiveName;
      std::int64_t size = -1;
      if (!GetArchiveName(name.c_str(), archiveName)) {
        std::string disk;
        MakeAbsolutePath(disk, name.c_str());
        size = GetFileSize(disk.c_str(), true);
        if (size >= 0) {
          content.resize(std::size_t(size));
          if (ReadFile(disk.c_str(), content.data(), std::uint32_t(size), 0, true) != size) size = -1;
        }
      }
      if (size < 0) {
        // A zip entry is read as its data comes, not into a buffer of the size its directory
        // claims; a big file's sizes are those of the tree it holds in memory.
        auto* zip = dynamic_cast<FsZip_t*>(a);
        bool read;
        if (zip) {
          read = zip->ReadWhole(name.c_str(), content);
          size = std::int64_t(content.size());
        } else {
          size = a->GetFileSize(name.c_str());
          if (size < 0) continue;
          content.resize(std::size_t(size));
          read = size == 0 || a->ReadFile(name.c_str(), content.data(), size, 0) == size;
        }
        if (!read || size > 0xFFFFFFFFll) {
          Log("collecting '%s' from '%s' failed\n", name.c_str(), a->GetPath());
          continue;
        }
      }
      CHUNK* file = chunk.CreateChild(1);
      file->AddText(Slashes(name.c_str(), '/', '\\').c_str());
      file->CreateChild(std::uint32_t(size))->AddBlock(content.data(), std::uint32_t(size));
    }
  }
}

bool ZSysFile::IsInArchive(const char* path) {
  std::string name;
  return GetArchiveName(path, name) && FindArchive(name.c_str()) != nullptr;
}

// ---- save path and name ----

// The save path and name are also kept as global variables. Their names carry no type tag,
// so they are stored as plain byte blocks with their terminator and read back by copy.
static void StoreSaveVariable(const char* name, const MYSTR& value) {
  if (!g_pSharedVariables) return;
  g_pSharedVariables->SetBlock(name, std::uint32_t(std::strlen(name)), value.c_str(),
                               std::uint32_t(value.Length() + 1));
}

static void LoadSaveVariable(const char* name, MYSTR& value) {
  if (!g_pSharedVariables) return;
  char text[ZPath::kCapacity + 1] = {};
  const std::uint32_t size =
      g_pSharedVariables->CopyValue(text, sizeof(text) - 1, name, std::uint32_t(std::strlen(name)));
  if (size > 0) value = text;
}

void ZSysFile::SetSavePath(const char* path) {
  m_savePath = path;
  StoreSaveVariable("SavePath", m_savePath);
}

void ZSysFile::SetSaveName(const char* name) {
  m_saveName = name;
  StoreSaveVariable("SaveName", m_saveName);
}

void ZSysFile::LoadSavePath() { LoadSaveVariable("SavePath", m_savePath); }

void ZSysFile::LoadSaveName() { LoadSaveVariable("SaveName", m_saveName); }

}  // namespace vq
