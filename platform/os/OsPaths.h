// The user's folders: home, documents (from the desktop's user-folder settings), the cache
// folder and the per-user runtime folder for locks. Every answer is an existing folder and never the
// file-system root; a look-up that fails falls back as documented per function.
#pragma once

#include <string>

namespace vq::os {

// $HOME, else the password database's home; "" when neither names a usable folder
// (missing, or the root).
std::string HomeFolder();

// XDG_DOCUMENTS_DIR (environment, else ~/.config/user-dirs.dirs, "$HOME" expanded) when
// it names an existing folder; else the home folder; else the current working folder.
// No trailing separator.
std::string UserDocumentsFolder();

// $XDG_RUNTIME_DIR when it is an existing folder, else /tmp/vq-<uid> (created with mode
// 0700; refused when it is a link or owned by someone else). "" when neither is usable.
std::string UserRuntimeFolder();

// The user's cache folder: $XDG_CACHE_HOME when absolute, else $HOME/.cache (created with
// mode 0700 when missing). "" when neither is usable. No trailing separator.
std::string UserCacheFolder();

// Parses the text of a user-dirs.dirs file for one key ("XDG_DOCUMENTS_DIR") and expands
// a leading $HOME with `home`. "" when the key is absent or malformed.
std::string ParseUserDirsValue(const std::string& fileText, const char* key, const std::string& home);

}  // namespace vq::os
