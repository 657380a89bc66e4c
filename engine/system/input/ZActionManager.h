// The action manager: the tree of groups and named actions built from key-binding scripts,
// and the flags that gate their evaluation (input enabled, debug keys, combined
// controllers, input blocked until a time). One manager exists at a time, reached through
// g_pActionManager; it is created per scene and parses every registered default script.
//
// Script statements:  Name = expression ;     Name = { statements } ;
// Expressions are prefix: true, false, numbers, get(Name), ! e, ~ e, op e e (op one of
// & | > < + - *), seq(e, ...), trigger(device, control), ana/rel(device, axis).
//
// Every change to the tree raises the program-wide generation, so cached handles look
// their action up again; parse and evaluation depth are bounded.
//
// Names are indexed as the tree grows (only ParseScript changes it), so a look-up by name
// and a statement's search for its group member take constant time and a script parses in
// time linear in its length. A manager made for a scene copies the map that the default
// scripts and the user binding file gave the previous one, when nothing it was built from
// has changed since (the user binding file named again, the input devices), instead of
// reading and parsing them again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/system/input/ZActionMapTree.h"

namespace vq {

namespace action_script {
class ZActionScriptParser;
}

// A default script registered by a static object; the list runs from the most recently
// registered record back to the first.
struct ZActionMapDefinition {
  explicit ZActionMapDefinition(const char* text);
  static ZActionMapDefinition* GetHead();

  ZActionMapDefinition* next;
  const char* text;
};

class ZActionManager {
 public:
  static constexpr int kMaxParseDepth = 64;

  // With parseDefinitions, every registered default script is parsed (the program's way);
  // tests may start from an empty map.
  explicit ZActionManager(bool parseDefinitions = true);
  virtual ~ZActionManager();
  ZActionManager(const ZActionManager&) = delete;
  ZActionManager& operator=(const ZActionManager&) = delete;

  virtual void SetCombineControllers(bool flag, int device);
  virtual bool IsCombiningControllers() const { return m_bCombineControllers; }
  // True when the whole text parsed; a failing statement stops the parse and the earlier
  // statements stay in the map.
  virtual bool ParseScript(const char* text);
  // Parses the bindings of a user settings file (its tag lines are skipped); false when
  // the file is missing or empty.
  virtual bool LoadBindingFile(const char* fileName);
  virtual std::string GetBindingControlName(const char* action);
  virtual std::string DescribeBinding(const char* action, bool firstOnly);
  virtual std::int32_t GetBlockTime() const { return m_lBlockUntil; }
  // Edge triggers ignore state changes until now + seconds; -1 lifts any block.
  virtual void BlockInput(float seconds);
  virtual void ResetBindings();
  virtual void SetDebugKeysEnabled(bool flag) { m_bDebugKeys = flag; }
  virtual bool AreDebugKeysEnabled() const { return m_bDebugKeys; }
  virtual void EnableInput() { m_bInputEnabled = true; }
  virtual void DisableInput() { m_bInputEnabled = false; }
  virtual bool IsInputEnabled() const { return m_bInputEnabled; }

  // The first node (group or action) named exactly name in depth-first pre-order from the
  // root; null for none.
  ZActionMapTree* FindAction(const char* name);
  ZActionMapTree& GetRoot() { return m_root; }
  // The work of the look-ups by name since the manager was made: one step per look-up and
  // one per node it examines. Look-ups go through indexes, so a map of N actions parses and
  // resolves in O(N) steps; a search through a group or the tree would take O(N^2).
  std::uint64_t GetLookupSteps() const { return m_nLookupSteps; }

  static std::int32_t GetGeneration() { return s_iGeneration; }
  // The user's binding file, loaded by every manager after the default scripts, so the
  // player's bindings hold in every scene (null or "" forgets it). Naming it (again) makes
  // the next manager read it anew.
  static void SetUserBindingFile(const char* path);

 private:
  friend class action_script::ZActionScriptParser;

  struct MemberKey {
    const ZActionMapTree* group;
    std::string_view name;
    bool operator==(const MemberKey& o) const { return group == o.group && name == o.name; }
  };
  struct MemberKeyHash {
    std::size_t operator()(const MemberKey& k) const {
      return std::hash<std::string_view>()(k.name) ^ (std::hash<const void*>()(k.group) * 31u);
    }
  };

  std::string Describe(ZActionMapTree* node, bool firstOnly, int depth);
  // The member of the group named exactly name, or null.
  ZActionMapTree* FindMember(const ZActionMapTree* group, const char* name) const;
  // Enters a named node (just appended to its group) in the indexes.
  void IndexNode(ZActionMapTree* node);
  void IndexSubtree(ZActionMapTree* node);
  // Parses every registered default script and the user binding file, or copies the map
  // they gave an earlier manager under the same conditions.
  void BuildDefaultMap();

  ZActionMapTree m_root;
  // Named nodes by name (several groups may hold the same name) and by group and name. The
  // keys view the nodes' own names; named nodes live as long as the manager.
  std::unordered_map<std::string_view, std::vector<ZActionMapTree*>> m_byName;
  std::unordered_map<MemberKey, ZActionMapTree*, MemberKeyHash> m_members;
  ZActionMapTree* m_pCurrentGroup = nullptr;
  bool m_bDebugKeys = false;
  bool m_bInputEnabled = true;
  bool m_bCombineControllers = false;
  std::int32_t m_lBlockUntil = 0;
  mutable std::uint64_t m_nLookupSteps = 0;

  static std::int32_t s_iGeneration;
};

extern ZActionManager* g_pActionManager;

// Time helpers for game code (seconds become ticks by truncation).
inline bool IsTimeBefore(std::int32_t ticks, float seconds) {
  return ticks < static_cast<std::int32_t>(seconds * 1024.0f);
}
inline bool IsTimeAtOrAfter(std::int32_t ticks, float seconds) {
  return ticks >= static_cast<std::int32_t>(seconds * 1024.0f);
}
inline bool IsTimeAfter(std::int32_t ticks, float seconds) {
  return static_cast<std::int32_t>(seconds * 1024.0f) < ticks;
}

}  // namespace vq
