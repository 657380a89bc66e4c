/*
 * Finds per-user folders by trying sources in order, environment first, and checking candidates on
 * disk before handing them out. The home folder feeds the documents and cache look-ups, both as a
 * base path and, for documents, as a fallback. The cache and runtime look-ups may also create a
 * folder, and return an empty string when that fails.
 */
#include "platform/os/OsPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os/OsProcess.h"

namespace vq::os {

static bool IsUsableFolder(const std::string& path) {
  // An empty path counts as unusable, so callers can pass an unset value straight in. stat follows
  // links, so a link to a folder is accepted.
  if (path.empty() || path == "/") return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME")) {
    std::string h = StripTrailingSlashes(home);
    if (IsUsableFolder(h)) return h;
  }
  if (struct passwd* pw = getpwuid(getuid())) {
    if (pw->pw_dir) {
      std::string h = StripTrailingSlashes(pw->pw_dir);
      if (IsUsableFolder(h)) return h;
    }
  }
  return {};
}

// With home "/home/u", the line XDG_DOCUMENTS_DIR="$HOME/Docs/" gives "/home/u/Docs". The first
// line with the key decides: if its value is malformed the result is empty, and later lines are
// not tried.
std::string ParseUserDirsValue(const std::string& fileText, const char* key, const std::string& home) {
  std::istringstream in(fileText);
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(start + prefix.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      return {};  // only absolute paths or $HOME-relative ones are valid
    }
    return StripTrailingSlashes(value);
  }
  return {};
}

std::string UserDocumentsFolder() {
  const std::string home = HomeFolder();
  std::string documents;
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR")) documents = StripTrailingSlashes(env);
  // Reached with an empty string when the variable is unset, so an unset and an unusable value
  // both lead to the settings file.
  if (!IsUsableFolder(documents)) {
    documents.clear();
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
      config = xdg;
    else if (!home.empty())
      config = home + "/.config";
    if (!config.empty()) {
      std::ifstream file(config + "/user-dirs.dirs");
      if (file) {
        std::stringstream text;
        text << file.rdbuf();
        documents = ParseUserDirsValue(text.str(), "XDG_DOCUMENTS_DIR", home);
      }
    }
  }
  if (IsUsableFolder(documents)) return documents;
  if (!home.empty()) return home;
  std::string cwd = GetCurrentDirectory();
  return IsUsableFolder(cwd) ? cwd : std::string(".");
}

std::string UserCacheFolder() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    folder = StripTrailingSlashes(xdg);
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    folder = home + "/.cache";
  }
  // mkdir creates only the last level, so a missing parent ends in an empty result. EEXIST may
  // also mean a plain file of that name, which the check below rejects.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsUsableFolder(folder) ? folder : std::string();
}

std::string UserRuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    std::string r = StripTrailingSlashes(runtime);
    // Write access matters because the lock file is created in here; without it the folder under
    // /tmp is tried.
    if (IsUsableFolder(r) && access(r.c_str(), W_OK) == 0) return r;
  }
  std::string folder = "/tmp/vq-" + std::to_string(static_cast<unsigned long>(getuid()));
  // A folder left by an earlier run is fine at this point; the type and owner check below decides
  // whether it is used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  // lstat: a link planted by someone else must not redirect the lock file.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  return folder;
}

}  // namespace vq::os
