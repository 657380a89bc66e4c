// Saving and restoring the state of a level's scripts. Every script heap block reachable from
// the script events' threads (instances, frames, activations, queued messages, script and
// state data, texts, tables of module pointers) is listed once in a block table; pointers
// between blocks are saved as table indices, pointers into the module as module offsets
// (EncodeModulePointer), so the blocks can be rebuilt at other addresses.
//
// Saving is two passes over the scene's script events: Collect for every event, then Save for
// every event; the first Save writes the shared table, the blocks and the classes' saved
// globals, each Save then its event's schedules. Saving reads the live state only: blocks
// are converted in a copy, so a pointer the save cannot express (an instance of another
// event) is written as 0 and stays in the running game.
//
// The saved form (32-bit little-endian numbers, floats, raw blocks):
//   N; N × {size, kind, extra} (kind 9: {offset, 9, parent index}); the bytes of every entry
//   not of kind 9; each class's kind-0 saved globals;
//   per event: K; K × {first instance index, current instance index, priority, wake seconds}.
// Kinds: 0 none, 1 frame, 2 instance, 3 script data, 4 state data, 5 text, 6 activation,
// 7 table of module pointers, 8 queued message, 9 interior pointer.
//
// Restoring checks everything it reads: a kind of 10 or more, an index outside the table or
// of the wrong kind, an interior pointer of another block, a module offset that names
// anything but one of the module's listed descriptors, classes or state tables, a layout
// outside its block, a chain that loops, frame links that disagree, a block that two
// threads hold, an instance that runs another class's code or lacks its class's data: the
// load fails, every block it made is freed, and the event runs without scripts.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

namespace vq {

class ZScriptEventCore;

// Where saved state goes; numbers and floats little-endian.
class ZScriptStateWriter {
 public:
  virtual ~ZScriptStateWriter() = default;
  virtual void WriteU32(std::uint32_t value) = 0;
  virtual void WriteFloat(float value) = 0;
  virtual void WriteBytes(const void* data, std::size_t size) = 0;
};

// Where saved state comes from; false once the data run out.
class ZScriptStateReader {
 public:
  virtual ~ZScriptStateReader() = default;
  virtual bool ReadU32(std::uint32_t& value) = 0;
  virtual bool ReadFloat(float& value) = 0;
  virtual bool ReadBytes(void* data, std::size_t size) = 0;
  // Bytes left, to refuse counts the data cannot hold.
  virtual std::size_t Remaining() const = 0;
};

// Both, over a byte vector.
class ZScriptStateBuffer final : public ZScriptStateWriter, public ZScriptStateReader {
 public:
  ZScriptStateBuffer() = default;
  ZScriptStateBuffer(const std::uint8_t* data, std::size_t size) : m_Bytes(data, data + size) {}
  void WriteU32(std::uint32_t value) override { WriteBytes(&value, 4); }
  void WriteFloat(float value) override { WriteBytes(&value, 4); }
  void WriteBytes(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), p, p + size);
  }
  bool ReadU32(std::uint32_t& value) override { return ReadBytes(&value, 4); }
  bool ReadFloat(float& value) override { return ReadBytes(&value, 4); }
  bool ReadBytes(void* data, std::size_t size) override {
    if (size > Remaining()) return false;
    if (size) std::memcpy(data, m_Bytes.data() + m_nRead, size);
    m_nRead += size;
    return true;
  }
  std::size_t Remaining() const override { return m_Bytes.size() - m_nRead; }
  const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }

 private:
  std::vector<std::uint8_t> m_Bytes;
  std::size_t m_nRead = 0;
};

enum ScriptBlockKind : std::uint32_t {
  kScriptBlockNone = 0,
  kScriptBlockFrame = 1,
  kScriptBlockInstance = 2,
  kScriptBlockScriptData = 3,
  kScriptBlockStateData = 4,
  kScriptBlockText = 5,
  kScriptBlockActivation = 6,
  kScriptBlockTable = 7,
  kScriptBlockQueued = 8,
  kScriptBlockInterior = 9,
  kScriptBlockKinds = 10,
};

// One save: Collect every event, then Save every event (the first Save writes the table).
class ZScriptStateSaver {
 public:
  // Registers the event's blocks; returns the number of events collected so far.
  int Collect(ZScriptEventCore& event);
  void Save(ZScriptEventCore& event, ZScriptStateWriter& out);
  // True from the first Collect of a save to its first Save.
  bool IsCollecting() const { return m_bBegun; }

  struct Entry {
    void* address;          // kind 9: the offset in its parent
    std::uint32_t size;
    std::uint32_t kind;
    const void* extra;      // kind 9: the parent index
    ZScriptEventCore* event;
  };

 private:
  std::uint32_t Add(void* address, std::uint32_t size, std::uint32_t kind, const void* extra);
  bool Registered(const void* address) const { return m_Map.count(address) != 0; }
  void RegisterInstance(ScriptInstance* instance);
  void RegisterFrame(ScriptFrame* frame);
  void RegisterActivations(ScriptActivation* activation);
  void RegisterQueue(ScriptQueuedMessage* message);
  void WalkLayout(const std::uint16_t* layout, std::uint8_t* block, std::uint32_t size, std::uint32_t index);
  void WalkDataLayouts(const ScriptStateDesc* state, bool stateData, std::uint8_t* block,
                       std::uint32_t size, std::uint32_t index);
  std::uint32_t IndexOf(const void* address) const;
  // The saved form of entry i's bytes.
  void Convert(const Entry& entry, std::uint8_t* copy) const;
  void ConvertLayout(const std::uint16_t* layout, const Entry& entry, std::uint8_t* copy) const;
  bool IsFirstInstanceOf(const ZScriptEventCore* event, const void* instance) const;

  std::vector<Entry> m_Table;
  std::unordered_map<const void*, std::uint32_t> m_Map;
  // Interior pointers apart from the blocks: one may name the first byte of its block.
  std::unordered_map<const void*, std::uint32_t> m_Interior;
  ZScriptEventCore* m_pCurrent = nullptr;
  int m_nCollected = 0;
  int m_nSaved = 0;
  bool m_bBegun = false;
  bool m_bTableWritten = false;
};

// One restore: Restore for every script event of the scene, in the order they were saved;
// the table lives until Finish (the scene's start).
class ZScriptStateLoader {
 public:
  ~ZScriptStateLoader() { Finish(); }
  // False (logged) when the data are damaged; the event then has no script.
  bool Restore(ZScriptEventCore& event, ZScriptStateReader& in);
  void Finish();

 private:
  struct Entry {
    std::uint8_t* address;
    std::uint32_t size;
    std::uint32_t kind;
    std::uint32_t extra;   // kind 9: parent index; else the saved module pointer
    const void* decoded;   // the decoded extra
  };
  bool ReadTable(ZScriptStateReader& in);
  bool ConvertEntry(std::uint32_t index);
  // Converts the fields a layout names in block `index`.
  bool ConvertLayout(const std::uint16_t* layout, std::uint32_t index);
  bool ConvertDataLayouts(const ScriptStateDesc* state, bool stateData, std::uint32_t index);
  // Index → live pointer, checking the index and the kind of what it names (0 → null).
  bool Pointer(std::uint64_t value, std::uint32_t kind, void*& pointer) const;
  // An interior pointer of block `parent`: only its own (0 → null).
  bool InteriorPointer(std::uint64_t value, std::uint32_t parent, void*& pointer) const;
  // A module offset naming something a save may name (ZScriptModule's listed pointers).
  bool ModulePointer(std::uint64_t value, const void*& pointer) const;
  bool CheckChains() const;
  // Every instance runs its class's code (its state, its frames' and its activations'
  // functions) on script and state data made for that code.
  bool CheckInstances() const;
  // Each thread's blocks belong to it alone; the event's instances share one class and its
  // script data; the instance pointers of its data name first instances of its threads.
  bool CheckThreads(const std::vector<std::pair<ScriptInstance*, ScriptInstance*>>& lists);
  // The descriptor block `address` was saved with.
  const void* DescriptorOf(const void* address) const;
  void FreeBlocks();

  std::vector<Entry> m_Table;
  std::unordered_map<const void*, std::uint32_t> m_Blocks;  // block address → table index
  // The instance pointers of the data: {field, its block}, checked per event.
  std::vector<std::pair<const std::uint8_t*, const void*>> m_InstanceFields;
  std::unordered_set<const void*> m_Claimed;
  bool m_bRead = false;
  bool m_bFailed = false;
};

}  // namespace vq
