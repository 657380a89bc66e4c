// What a crowd keeps for drawing, made once at initialisation: its animation sets (at most two,
// one per distinct clip block of its templates), the per-template draw values, the instance pool
// the frame's batches are cut from (1000 records, 256 batches, reset once per rendered frame),
// the accessory records and batch keys, and the working buffers of the visibility pass (sized
// from the grid once, so a frame allocates nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/system/modules/ZInstanceBatch.h"
#include "velmor3/background/crowds/ZHFlowInstance.h"
#include "velmor3/background/crowds/animation/ZAnimBufferControler.h"
#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

namespace vq {

// The crowd's draw instance is the renderer's instance record.
static_assert(sizeof(ZHFlowDrawInstance) == sizeof(ZInstanceRecord));
static_assert(offsetof(ZHFlowDrawInstance, palette) == offsetof(ZInstanceRecord, palette));
static_assert(offsetof(ZHFlowDrawInstance, lighting) == offsetof(ZInstanceRecord, lighting));

struct ZHFlowDrawData {
  static constexpr int kRecords = 1000;
  static constexpr int kBatches = 256;
  static constexpr int kReservedRecords = 100;  // a flow draws only with more free than this
  static constexpr int kMaxPeople = 400;        // drawn per flow and frame
  static constexpr int kMaxCandidates = 4000;   // visible people considered per frame
  static constexpr int kMaxRows = 256;          // grid rows the view polygon fills
  static constexpr int kLevels = 3;
  static constexpr int kMaxAccessoryRecords = 100;
  static constexpr int kMaxBatchKeys = 96;
  static constexpr int kAccessoriesPerTemplate = 18;
  static constexpr std::uint8_t kNoKey = 0xFF;
  static constexpr float kMaxViewDistance = 5000.0f;

  struct Template {
    std::uint32_t meshes[kLevels] = {};
    int accessories = 0;
    bool male = true;
    int set = 0;  // the animation set its clip block uses
    ZMatPos bind[kInstancePaletteMatrices] = {};  // matrix i: bone i - 1 of the bind pose
  };
  struct BatchKey {
    std::uint32_t mesh;
    int bone;
    int level;  // the level of detail that first asked for the key
  };
  struct AccessoryRecord {
    ZHFlowDrawInstance* instance;       // the accessory's record
    const ZHFlowDrawInstance* person;   // the person's record
    int templateIndex;
    int bone;                           // skeleton bone of the template (0-8 follow the palette)
  };
  struct Candidate {
    ZHFlowInstance* person;
    std::uint8_t distance;  // cells from the camera's cell (the larger of x and z), capped
  };

  ZHFlowClipBlock blocks[2];
  std::unique_ptr<ZAnimBufferControler> sets[2];
  int setCount = 0;
  Template templates[8];
  int templateCount = 0;

  ZHFlowDrawInstance records[kRecords];
  int recordsUsed = 0;
  ZInstanceBatch batches[kBatches];
  int batchesUsed = 0;
  std::uint32_t poolFrame = 0xFFFFFFFFu;
  std::uint32_t cacheFrame = 0xFFFFFFFFu;

  AccessoryRecord accessoryRecords[kMaxAccessoryRecords];
  int accessoryRecordCount = 0;
  BatchKey batchKeys[kMaxBatchKeys];
  int batchKeyCount = 0;
  std::uint8_t keyOf[8 * kAccessoriesPerTemplate * kLevels];  // (template x 18 + accessory) x 3 + level

  // Visibility bit map (bw x bh bits) and the frame's candidates, allocated once.
  std::vector<std::uint8_t> visible;
  std::vector<std::uint8_t> scratch;
  std::vector<Candidate> candidates;
  std::vector<Candidate> sorted;

  ZHFlowDrawData() {
    for (std::uint8_t& k : keyOf) k = kNoKey;
  }
};

}  // namespace vq
