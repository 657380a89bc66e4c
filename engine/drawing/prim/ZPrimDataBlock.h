// ZPrimDataBlock: the installed prim data of the loaded scene and its dynamic area. A scene's
// "prm" entry is checked and compacted (pending releases applied, released blocks dropped),
// then installed: the handle table (g_PrimHandleTable) then resolves every live static handle,
// and run-time prims are added at both ends of the free space behind the data, bottom up from
// handle N and top down from handle 40,959.
//
// The entry is outside input. The header (size, handle count, record table, end of data, record
// 0 at offset 0) must hold or the whole entry is refused; a handle record whose block does not
// lie inside the used data, or overlaps the header, the record table or another block, is
// refused alone (the handle becomes dead and a note says which). Each handle's block size is
// kept, so that every read of a prim can be checked against its block (Size).
//
// Compaction keeps every block whatever the order the file stores them in: blocks move down in
// the order they are stored, so none is overwritten before it has moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

// The run-time prims of a saved state: the bottom end of the dynamic area and the handles made
// there (their offsets from the start of the prim data).
struct ZPrimRunTimeState {
  std::vector<std::uint8_t> bytes;
  std::uint32_t firstHandle = 0;
  std::vector<std::uint32_t> offsets;
};

class ZPrimDataBlock {
 public:
  ZPrimDataBlock() = default;
  ~ZPrimDataBlock();
  ZPrimDataBlock(const ZPrimDataBlock&) = delete;
  ZPrimDataBlock& operator=(const ZPrimDataBlock&) = delete;

  // Called for each pending release of a model while compacting: it releases the handles the
  // model owns (ReleaseHandle reaches the records then). Without one only the handle goes.
  using ReleaseHook = std::function<void(PrimRef)>;
  void SetReleaseHook(ReleaseHook hook) { m_ReleaseHook = std::move(hook); }
  // Called once before the pending releases of a compaction run, with the loaded data's
  // handle count, while its handles resolve.
  using BeginReleasesHook = std::function<void(std::uint32_t handleCount)>;
  void SetBeginReleasesHook(BeginReleasesHook hook) { m_BeginReleasesHook = std::move(hook); }
  // The scene named in messages.
  void SetSceneName(std::string name) { m_SceneName = std::move(name); }

  // Takes a loaded entry (`size` bytes, the vector may be larger), applies the pending releases
  // and repacks the live blocks; returns the used size, or 0 when the entry is refused (Error).
  std::size_t Compact(std::vector<std::uint8_t>& data, std::size_t size);
  // Installs compacted data as the scene's prim data with `capacity` bytes in all (the data's
  // used size and the dynamic area); false when the data is refused (nothing installed then).
  bool Install(std::vector<std::uint8_t> data, std::size_t capacity);
  // Drops the installed data; the handle table is emptied.
  void Clear();

  bool IsInstalled() const { return !m_Block.empty(); }
  // Whether the handle table holds this block's handles: installed, or while compacting.
  bool IsReachable() const { return IsInstalled() || m_pCompactRefs != nullptr; }
  std::uint32_t HandleCount() const { return m_nHandles; }
  bool IsDynamicHandle(PrimRef handle) const { return IsInstalled() && handle >= m_nHandles && handle < primdata::kHandleTableSize; }
  bool IsInPrimData(const void* address) const;
  // The block size of a handle (0 for a dead or unknown one).
  std::uint32_t Size(PrimRef handle) const { return handle < primdata::kHandleTableSize ? m_Sizes[handle] : 0; }
  std::uint8_t* Start() { return m_Block.data(); }
  std::size_t UsedEnd() const { return m_UsedEnd; }
  std::size_t Bottom() const { return m_Bottom; }
  std::size_t Top() const { return m_Top; }
  std::size_t FreeSpace() const { return m_Top - m_Bottom; }
  std::uint32_t BottomCounter() const { return m_BottomCounter; }
  std::uint32_t TopCounter() const { return m_TopCounter; }

  // Copies a dynamic prim into the free space (bottom or top end) and returns its handle; 0
  // with a message on the standard output when the space or the handles have run out.
  PrimRef AddPrimData(const void* data, std::uint32_t size, bool toBottom);
  // Installed data: queues the handle for the next compaction (false when 256 wait already:
  // the release is dropped with a message). While compacting: lowers the record's count
  // (false for a handle without a live record).
  bool ReleaseHandle(PrimRef handle);
  std::size_t PendingReleases() const { return m_Pending.size(); }

  // The run-time prims at the bottom end, for a saved state; and putting a saved state back
  // (false, nothing changed, when it does not fit the installed data).
  ZPrimRunTimeState SaveRunTimeState() const;
  bool RestoreRunTimeState(const ZPrimRunTimeState& state, std::string& error);

  const std::string& Error() const { return m_Error; }
  // Notes on refused handle records of the last compaction or installation.
  const std::vector<std::string>& Notes() const { return m_Notes; }

 private:
  struct Record {
    std::uint32_t handle, offset, size;
  };
  // Reads and checks the header and the handle records of `data`; fills `live` with the
  // records that may be used (sorted by handle) and `refs` with every handle's count.
  bool Check(const std::uint8_t* data, std::size_t size, std::vector<Record>& live, std::vector<std::uint32_t>& refs);
  void Note(const std::string& text);
  std::string Where() const;

  std::vector<std::uint8_t> m_Block;
  std::size_t m_UsedEnd = 0, m_Bottom = 0, m_Top = 0;
  std::uint32_t m_nHandles = 0, m_BottomCounter = 0, m_TopCounter = 0;
  std::vector<std::uint32_t> m_Sizes = std::vector<std::uint32_t>(primdata::kHandleTableSize, 0);
  std::vector<PrimRef> m_Pending;
  // While compacting: the loaded data's counts, indexed by handle.
  std::vector<std::uint32_t>* m_pCompactRefs = nullptr;
  ReleaseHook m_ReleaseHook;
  BeginReleasesHook m_BeginReleasesHook;
  std::string m_SceneName;
  std::string m_Error;
  std::vector<std::string> m_Notes;
};

}  // namespace vq
