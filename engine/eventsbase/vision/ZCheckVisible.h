// ZCheckVisible ("ZLIST_CheckVisible", "CheckVisible"): the level's one perception service. It
// decides which observers (seers: characters, cameras, devices) see which observable things
// (seeables: the player, bodies, items, and marks such as blood or bullet holes), spreading
// the tests over frames, and tells a seer when its view of a seeable changes:
//
//   2056  a seeable of kind 1, 4 or 8 becomes seen   ZSightMessage {its geom reference, 0, 0}
//   2057  such a seeable stops being seen             the same
//   2061  a mark becomes seen (no sender)            ZMarkSightMessage {index, mark type, x, y,
//                                                    z, the time in seconds}
//
// The data word of each is a ZMessagePayload handle of that record. Marks are never reported
// lost. One instance per level; g_CheckVisible points at it while it lives.
//
// Tables: up to 200 seers, packed (removal moves later ones down), and 200 seeables addressed
// by a byte index (255 = none). Seeables are found through a 16 x 1 x 16 grid over the level's
// horizontal extent (the room "VisionSpaceBox", else the union of the rooms); each cell lists
// up to 63 seeables, the last place kept for the player. An entry outside the grid, or in a
// full cell, is in no list and is never seen.
//
// Each seer keeps one sight byte per seeable: bit 7 seen, bits 0-6 a countdown in 1/60 s until
// the pair is tested again. A frame makes at most 20 seer steps and 5 line tests; when the
// line tests run out in the middle of a seer's scan, the next frame goes on at the very next
// entry of that scan, and the seer's losses are settled only once its scan is complete.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZCTRLIKLNKOBJ;
class ZGEOM;
struct ZLineTest;

// Seeable kinds, a mask: a seer's visible types select kinds by OR.
enum ZSeeableKind : std::uint16_t {
  kSeeableItem = 1,
  kSeeableBody = 4,
  kSeeablePlayer = 8,
  kSeeableFloorMark = 16,
  kSeeableWallMark = 32,
  kSeeableAnyMark = 0x30,
};

// Seer class bits (lFlag), set at registration.
enum ZSeerFlags : std::uint32_t {
  kSeerControlledIK = 0x1,  // a ZCTRLIKLNKOBJ: eye and direction from its view point
  kSeerActor = 0x2,
  kSeerPlayer = 0x4,        // also: test every seeable on the next pass (cleared after each)
};

// Data of messages 2056 and 2057.
struct ZSightMessage {
  std::uint32_t seeable = 0;  // geom reference of the seeable
  std::uint32_t unused[2] = {0, 0};
};

// Data of message 2061.
struct ZMarkSightMessage {
  std::int32_t index = 0;      // the mark's seeable index
  std::int32_t decalType = 0;  // wDecalType
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float seconds = 0.0f;        // game time when it was seen
};

struct ZVisionSeer {
  ZGEOMREF pSeer = 0;
  bool bDisabled = false;              // skipped, and costs no seer step
  std::uint32_t lVisibleTypes = 0;     // ZSeeableKind mask
  float fVisionRange = 3000.0f;        // scene units, 10 .. 10000
  float fVisionCone = 0.5f;            // cosine of the horizontal half angle
  float fVerticalVisionCone = 0.0f;    // cosine of the vertical half angle; 1 = plain 3-D cone
  float fLightMultiplier = 1.0f;       // kept and saved for the game; vision does not read it
  float fSixthSenseRange = 0.0f;       // within it the cone is not tested; 0 = none
  ZVec3 vOffset{0.0f, 0.0f, 0.0f};     // eye in the seer's space (seers that are not IK)
  std::uint32_t lFlag = 0;             // ZSeerFlags
  EngineTicks lastUpdate = 0;          // end of its last pass, ticks
  float tickFraction = 0.0f;           // carried fraction of 1/60 s
  std::uint8_t sight[200] = {};        // per seeable index
  std::int8_t lastBox[2][3] = {};      // min and max cell of the last completed pass
  std::uint32_t seenCells[8] = {};     // cells where it ever saw something (bit x * 16 + z)
};

struct ZVisionSeeable {
  // The owner's geom reference; for a mark the life (low 16 bits, int16, 1/60 s) and the mark
  // type (high 16 bits). Zero in a free entry.
  std::uint32_t word = 0;
  std::int8_t cell[3] = {16, 1, 16};   // {16, 1, 16}: outside the grid
  std::uint8_t slot = 255;             // place in the cell's list, 255 = not listed
  ZVec3 pos{0.0f, 0.0f, 0.0f};
  std::uint16_t type = 0;              // ZSeeableKind; 0 = free entry

  bool IsMark() const { return (type & kSeeableAnyMark) != 0; }
  std::int16_t Time() const { return std::int16_t(word & 0xFFFFu); }
  std::uint16_t DecalType() const { return std::uint16_t(word >> 16); }
  void SetMark(std::int16_t time, std::uint16_t decalType) {
    word = std::uint32_t(std::uint16_t(time)) | (std::uint32_t(decalType) << 16);
  }
};

// The event's owner is a list in a level, but a damaged saved game may attach it to another
// geom: it reaches its owner as a plain ZGEOM (GetOwner) only.
class ZCheckVisible : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  static constexpr int kMaxSeers = 200;
  static constexpr int kMaxSeeables = 200;
  static constexpr int kGridCells = 16;
  static constexpr int kCellCapacity = 63;
  static constexpr std::uint8_t kNone = 255;
  // AddSeer's answer when the table holds 200 seers (0 would name the first seer).
  static constexpr int kSeerTableFull = -1;
  static constexpr std::uint32_t kMsgSeen = 2056;
  static constexpr std::uint32_t kMsgLost = 2057;
  static constexpr std::uint32_t kMsgMarkSeen = 2061;
  static constexpr int kSeerStepsPerFrame = 20;
  static constexpr int kLineTestsPerFrame = 5;
  // The line test's mode on the scene root.
  static constexpr int kLineTestMode = 16;
  // Record flag of a geom the renderer drew this frame.
  static constexpr std::uint32_t kGeomInView = 0x1000;

  // Empty grid and tables, range multiplier 1, limits 2000 / 1500 / 600; g_CheckVisible = this.
  ZCheckVisible();
  ~ZCheckVisible() override;

  // Saved state: the range multiplier, the seer and seeable counts, the highest mark index,
  // the mark-time fraction; saved games then carry the seers and seeables (Save, Load) and
  // the run state (sight bytes, boxes, seen cells, the scan's place), so a restored level
  // runs on as the saved one would have. A damaged state is refused as a whole.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Save(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;
  // Computes the grid, then registers the seers and the seeable characters the scene lists.
  void OnInit() override;
  // Clears bit 7 of every sight byte, without messages.
  void Reset() override;
  // Moves the characters the scene listed to where they are now, then the frame's work.
  void OnFrameUpdate() override;

  // Scene values: "m_fRangeMultiplier"; seers "m_rSeers" with "m_lVisibleTypes",
  // "m_fVisionRange", "m_fVisionCone" and "m_fVerticalVisionCone" (degrees),
  // "m_fSixthSenseRange", "m_vOffset"; seeable characters "m_rCharacters" (kind 4: an IK
  // object at its head, another geom at the centre of its box, followed every frame until
  // the character classes keep their own entries).
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // --- Seers. A seer that is not registered: queries answer 0 or false, setters do nothing.
  // Index of the seer (its existing index when present); kSeerTableFull when 200 are held.
  int AddSeer(ZGEOM* seer, std::uint32_t visibleTypes);
  void RemoveSeer(ZGEOM* seer);
  // Disabling also marks every seeable as not seen by it (lost-sight messages).
  void SetSeerDisabled(ZGEOM* seer, bool disabled);
  // The previous mask (0 for a seer that is not registered).
  std::uint32_t SetVisibleTypes(ZGEOM* seer, std::uint32_t mask);
  std::uint32_t GetVisibleTypes(ZGEOM* seer) const;
  // Clamped to 10 .. 10000.
  void SetVisionRange(ZGEOM* seer, float distance);
  // Degrees clamped to 0 .. 360; stores cos(degrees x pi / 360).
  void SetVisionCone(ZGEOM* seer, float degrees);
  void SetVerticalVisionCone(ZGEOM* seer, float degrees);
  void SetSixthSenseRange(ZGEOM* seer, float distance);
  void SetLightMultiplier(ZGEOM* seer, float multiplier);
  void SetSeerOffset(ZGEOM* seer, const ZVec3& offset);
  // Test every seeable on the seer's next pass (flag bit 2).
  void RequestFullPass(ZGEOM* seer);

  // --- Questions.
  // Index of the first non-mark entry owned by the geom, 255 when none; null is a programming
  // error.
  std::uint8_t FindSeeable(const ZGEOM* owner) const;
  bool CanSee(const ZGEOM* seer, const ZGEOM* seeable) const;
  // The seers that see the seeable, in seer order, at most `capacity`; their number.
  int GetSeersOf(const ZGEOM* seeable, ZGEOM** out, int capacity) const;
  // Owners of the non-mark seeables of a kind in `kinds` the seer sees, in index order.
  int GetVisibleSeeables(const ZGEOM* seer, ZGEOM** out, int capacity, std::uint32_t kinds) const;

  // --- Seeables.
  // First free entry: owner, kind, position, linked into its cell; 255 when all are used. A
  // null owner is a programming error.
  std::uint8_t AddSeeable(ZGEOM* owner, const ZVec3& position, std::uint16_t kind);
  // Registers the character at its head position when its index byte is 255.
  void AddCharacter(ZCTRLIKLNKOBJ* character, std::uint16_t kind);
  // Registers it with kind 4 when not registered, else moves it to its head position.
  void UpdateCharacter(ZCTRLIKLNKOBJ* character);
  void RemoveCharacter(ZCTRLIKLNKOBJ* character);
  // Position: the centre of the geom's box in world space; registers with kind 1 when
  // `index` is 255, else moves the entry. The item keeps `index`.
  void UpdateItem(ZGEOM* item, std::uint8_t& index);
  void RemoveItem(std::uint8_t& index);
  // Lost by every seer that sees it, unlinked, freed.
  void RemoveSeeable(std::uint8_t index);
  // A mark where the segment test hit (the hit point and the triangle's normal): none is
  // added when a mark of the same type lies strictly closer than `mergeRadius` (no search for
  // a radius of -1 or less). Life in seconds.
  void AddDecal(const ZLineTest& mark, float life, std::uint8_t decalType, float mergeRadius);

  // The game's switch: while on, the player (kind 8) is never seen.
  static void SetPlayerNeverSeen(bool on) { s_bPlayerNeverSeen = on; }
  static bool IsPlayerNeverSeen() { return s_bPlayerNeverSeen; }

  // --- State, for the game's tools and the tests.
  int GetSeerCount() const { return m_nSeerCount; }
  int GetSeeableCount() const { return m_nSeeableCount; }
  const ZVisionSeer& GetSeerEntry(int index) const { return m_Seers[index]; }
  const ZVisionSeeable& GetSeeableEntry(int index) const { return m_Seeables[index]; }
  int FindSeer(const ZGEOM* seer) const;
  // The grid's cell of a world point; false outside the grid.
  bool CellOf(const ZVec3& position, int& x, int& z) const;
  int CellCount(int x, int z) const { return m_Cells[x][z].count; }
  bool HasGrid() const { return m_bGridValid; }
  const ZVec3& GridMin() const { return m_vMin; }
  const ZVec3& GridCellSize() const { return m_vCellSize; }
  // Line tests of the current frame so far (0 .. 5).
  int LineTestsUsed() const { return kLineTestsPerFrame - m_nLineTestsLeft; }
  // Computes the grid over the box min .. max (rooms normally give it).
  void SetGridExtent(const ZVec3& min, const ZVec3& max);

  float m_fRangeMultiplier = 1.0f;
  std::int32_t m_nSeerCount = 0;
  std::int32_t m_nSeeableCount = 0;
  std::int32_t m_nHighestMark = -1;  // highest index holding a mark, -1 before any
  float m_fMarkTimeFraction = 0.0f;

 private:
  struct Cell {
    std::uint8_t count = 0;
    std::uint8_t index[kCellCapacity] = {};
  };
  struct Box {
    int min[3];
    int max[3];
  };

  // kSeerControlledIK and kSeerActor as the seer's class gives them (0 for no seer).
  static std::uint32_t SeerClassFlags(const ZGEOM* seer);

  // Grid.
  void ComputeGridFromRooms();
  bool CellValue(const ZVec3& position, int cell[3]) const;
  void LinkSeeable(int index, bool asPlayer);
  // Empties the cells and links every allocated entry again in index order; the player keeps
  // the last place of a cell only when `playerPlace` is set.
  void RelinkAll(bool playerPlace);
  void UnlinkSeeable(int index);
  bool IsListed(const ZVisionSeeable& entry) const;
  int Reach(float distance, int axis) const;

  // Pairs and passes.
  // Stores the pair's state and sends the message a change calls for; false when the event
  // went away meanwhile (it must then not be touched).
  bool SetPair(int seer, int seeable, bool seen);
  bool MoveSeeable(int index, const ZVec3& position);
  bool ComputeEye(ZVisionSeer& seer, ZGEOM* geom, ZVec3& eye, ZVec3& direction) const;
  Box ComputeBox(const ZVisionSeer& seer, const ZVec3& eye, const ZVec3& direction) const;
  bool IsOutsideCone(const ZVisionSeer& seer, const ZVec3& u, const ZVec3& f) const;
  bool LineBlocked(const ZVec3& eye, const ZVec3& target) const;
  // One seer's scan with `n` units of 1/60 s since its last pass; false when the frame's
  // update must end (line tests used up, the tables changed under it, or the event went away).
  bool ScanSeer(int seerIndex, int n, float fraction, EngineTicks now, const ZVec3& eye, const ZVec3& direction);
  // Settles the losses of a complete pass (`work`: seen cells it did not scan), stores the box
  // and moves the cursor on; false as for ScanSeer.
  bool FinishSeer(int seerIndex, const Box& box, const std::uint32_t* work, EngineTicks now, float fraction);
  void AgeMarks(float seconds);
  void RegisterSceneSeers();
  // False when the event went away meanwhile.
  bool RefreshSceneCharacters();
  bool TablesChanged(std::uint32_t serial) const { return serial != m_nSerial; }
  void SerializeRunState(ISerializerStream& stream);

  ZVisionSeer m_Seers[kMaxSeers];
  ZVisionSeeable m_Seeables[kMaxSeeables];
  Cell m_Cells[kGridCells][kGridCells];  // [x][z]
  ZVec3 m_vCellSize{0.0f, 0.0f, 0.0f};
  ZVec3 m_vRecipCellSize{0.0f, 0.0f, 0.0f};
  ZVec3 m_vMin{0.0f, 0.0f, 0.0f};
  ZVec3 m_vMax{0.0f, 0.0f, 0.0f};
  bool m_bGridValid = false;

  // Resume point of an interrupted scan, with the scan's copy of the seen-cells mask.
  bool m_bResume = false;
  int m_ResumeCell[3] = {0, 0, 0};
  int m_nResumeSlot = 0;
  std::uint32_t m_ResumeMask[8] = {};
  int m_nCursor = 0;
  EngineTicks m_LastWrap = 0;
  bool m_bWrapped = false;
  EngineTicks m_LastSweepTicks = 0;
  float m_fItemLimit = 2000.0f;
  float m_fWallMarkLimit = 1500.0f;
  float m_fFloorMarkLimit = 600.0f;

  // The frame's budgets and clock.
  int m_nSeerStepsLeft = 0;
  int m_nLineTestsLeft = kLineTestsPerFrame;
  std::uint32_t m_nFrames = 0;
  EngineTicks m_LastFrameTime = 0;
  bool m_bFrameClock = false;
  // Bumped by every change of the seer table or of a seeable's registration, so a scan that
  // sent a message sees whether its receiver changed the tables.
  std::uint32_t m_nSerial = 0;

  // Scene values: the seers and characters to register at init and the seers' settings.
  std::vector<ZGEOMREF> m_SceneSeers;
  std::vector<ZGEOMREF> m_SceneCharacters;
  std::vector<std::uint8_t> m_SceneCharacterIndex;  // their seeable indices, 255 = none
  std::uint32_t m_lSceneVisibleTypes = 0xFFFF;
  float m_fSceneRange = 3000.0f;
  float m_fSceneCone = 120.0f;
  float m_fSceneVerticalCone = -1.0f;  // below 0: not set
  float m_fSceneSixthSense = 0.0f;
  ZVec3 m_vSceneOffset{0.0f, 0.0f, 0.0f};

  // The projected marks' links while the event lives: what the marks announce becomes a mark
  // seeable (AddDecal: the hit, the seconds, the announced kind as the mark type, the value as
  // the merge radius); everything goes on to the links installed before.
  class MarksLink final : public ZMarksLinks {
   public:
    explicit MarksLink(ZCheckVisible& vision) : m_Vision(vision) {}
    ZGEOMREF FindBloodTrailMaterial(std::int32_t material) override;
    void OnTrailMarkFreed(int slot) override;
    void Announce(const ZLineTest& hit, float seconds, ZMarkAnnounceKind kind, float value) override;
    ZMarksLinks* m_pPrevious = nullptr;

   private:
    ZCheckVisible& m_Vision;
  };
  MarksLink m_MarksLink{*this};

  static bool s_bPlayerNeverSeen;
};

extern ZCheckVisible* g_CheckVisible;

void LinkCheckVisible();

}  // namespace vq
