/*
 * Turns one sound description into the level's files, held in memory. A first pass over the lines
 * takes the `banks` statement, offers other lines to the graph builder and merely notes that
 * definition lines exist. The banks are built next, because a definition may name one of their
 * sounds and needs its header offset. The definitions builder then reads the whole text again,
 * passing over the words the first pass claimed, and the graph gathered in that pass is written
 * last.
 */
#include "tools/vqtool/sound/VqSoundDescription.h"

#include <map>
#include <set>

#include "platform/os/OsFile.h"
#include "tools/vqtool/sound/VqSoundGraphDescription.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool BuildLevelSound(const std::string& text, const std::string& path, LevelSoundFiles& out, std::string& error) {
  out = LevelSoundFiles();
  VqSoundGraphDescription graph;
  int line = 0, banksLine = 0;
  std::string what;
  std::set<std::string> otherWords{"banks"};
  bool definitions = false;
  // `line` is updated as the lines are read and `what` carries the callback's message, so both
  // still describe the failing line after the loop. `banksLine` keeps its own copy for an error
  // found later.
  const bool read = ForEachDescriptionLine(text, line, what, [&](const std::vector<DescriptionToken>& tokens) {
    if (tokens[0].text == "banks" && !tokens[0].quoted) {
      if (tokens.size() != 2 || tokens[1].text.empty()) return (what = "expected: banks \"FILE\"", false);
      if (out.hasBanks) return (what = "the banks are named twice", false);
      out.hasBanks = true;
      out.banksPath = tokens[1].text;
      banksLine = line;
      return true;
    }
    switch (graph.Statement(tokens, what)) {
      case VqSoundGraphDescription::EResult::kRead:
        otherWords.insert(tokens[0].text);
        return true;
      case VqSoundGraphDescription::EResult::kError:
        return false;
      case VqSoundGraphDescription::EResult::kNotMine:
        break;
    }
    definitions = true;  // the definitions' builder reads it, or reports it as unknown
    return true;
  });
  if (!read) {
    error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  if (!graph.HasGraph() && !definitions && !out.hasBanks) {
    error = path + ": nothing to build";
    return false;
  }

  std::map<std::string, std::uint32_t> waves;
  if (out.hasBanks) {
    const std::string folder = FolderOf(path);
    // With the description at "levels/a/sound.txt", "banks.txt" becomes "levels/a/banks.txt",
    // while a name starting with '/' stands as written. Indexing [0] relies on the empty name
    // having been refused above.
    const std::string banksFile =
        out.banksPath[0] == '/' || folder.empty() ? out.banksPath : folder + "/" + out.banksPath;
    std::vector<std::uint8_t> bytes;
    if (!os::ReadWholeFile(banksFile.c_str(), bytes)) {
      error = path + ":" + std::to_string(banksLine) + ": the bank description \"" + banksFile + "\" cannot be read";
      return false;
    }
    if (!BuildSoundBanks(std::string(bytes.begin(), bytes.end()), banksFile, FolderOf(banksFile), out.banks, error))
      return false;
    for (const SoundBankFiles::Entry& e : out.banks.sounds) waves[e.name] = e.headerOffset;
  }
  // `otherWords` holds just `banks` and words the graph accepted, so a misspelt statement still
  // reaches the definitions builder.
  if (definitions &&
      !BuildSoundDefinitions(text, path, out.definitions, error,
                             [&](const std::string& word) { return otherWords.count(word) != 0; },
                             out.hasBanks ? &waves : nullptr))
    return false;
  if (graph.HasGraph()) {
    out.graphContents = graph.Contents();
    if (!WriteSoundGraph(graph.Contents(), out.graph, what)) {
      error = path + ": sound graph: " + what;
      return false;
    }
  }
  return true;
}

}  // namespace vq::tool
