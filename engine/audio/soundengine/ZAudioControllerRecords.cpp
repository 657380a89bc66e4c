/*
 * Holds one compile-time table of record layouts in the order of their type numbers, built from
 * the field lists above it. FindAudioControllerLayout turns a type number into a row of that
 * table. Offsets count from the start of the record, so the first field of a type lies at 4,
 * behind the type number.
 */
#include "engine/audio/soundengine/ZAudioControllerRecords.h"

namespace vq {

namespace {

using F = EAudioControllerField;

constexpr ZAudioControllerFieldLayout kDelay[] = {{"delay", 4, F::kF32}};
// The 16-bit field ends at byte 6; bytes 6 and 7 belong to no field, and the float starts at 8.
constexpr ZAudioControllerFieldLayout kDistanceToListener[] = {{"variation", 4, F::kU16},
                                                               {"distance", 8, F::kF32}};
constexpr ZAudioControllerFieldLayout kDynamicPitch[] = {{"minOffset", 4, F::kF32},
                                                         {"maxOffset", 8, F::kF32},
                                                         {"minInterval", 12, F::kF32},
                                                         {"maxInterval", 16, F::kF32}};
// target is an integer here but a float at the same offset in kSegmentVolume, so a reader has to
// go by the format.
constexpr ZAudioControllerFieldLayout kSegmentPitch[] = {
    {"start", 4, F::kF32}, {"end", 8, F::kF32}, {"target", 12, F::kI32}};
constexpr ZAudioControllerFieldLayout kSegmentVolume[] = {
    {"start", 4, F::kF32}, {"end", 8, F::kF32}, {"target", 12, F::kF32}};
constexpr ZAudioControllerFieldLayout kDynamicStartPitch[] = {{"min", 4, F::kI32}, {"max", 8, F::kI32}};
constexpr ZAudioControllerFieldLayout kDynamicStartVolume[] = {{"minDb", 4, F::kF32}, {"maxDb", 8, F::kF32}};
constexpr ZAudioControllerFieldLayout kFadeIn[] = {{"delay", 4, F::kF32}, {"duration", 8, F::kF32}};
constexpr ZAudioControllerFieldLayout kFadeOut[] = {{"after", 4, F::kF32}, {"duration", 8, F::kF32}};
// Three single bytes at 4, 5 and 6 end the record at 7, so its size is no multiple of 4.
constexpr ZAudioControllerFieldLayout kGameIntensity[] = {
    {"level0", 4, F::kU8}, {"level1", 5, F::kU8}, {"level2", 6, F::kU8}};
constexpr ZAudioControllerFieldLayout kActorsState[] = {
    {"comparison", 4, F::kU8}, {"count", 5, F::kU8}, {"selection", 6, F::kU8}};
constexpr ZAudioControllerFieldLayout kUponIntensity[] = {
    {"level", 4, F::kU8}, {"exact", 5, F::kU8}, {"result", 6, F::kU8}};
constexpr ZAudioControllerFieldLayout kGroupControlled[] = {{"group", 4, F::kId}};
// Six floats fill bytes 4 to 27, the group id 28 to 31 and the two flags 32 and 33, which gives
// the size of 34.
constexpr ZAudioControllerFieldLayout kGroupModifier[] = {
    {"volume", 4, F::kF32}, {"pitch", 8, F::kF32},        {"startDelay", 12, F::kF32},
    {"hold", 16, F::kF32},  {"fadeIn", 20, F::kF32},      {"fadeOut", 24, F::kF32},
    {"group", 28, F::kId},  {"modifyVolume", 32, F::kU8}, {"modifyPitch", 33, F::kU8}};
// Shared by types 21, 22 and 23, whose records differ only in the type number.
constexpr ZAudioControllerFieldLayout kMove[] = {{"offset", 4, F::kF32}};
constexpr ZAudioControllerFieldLayout kRandomPlay[] = {{"minInterval", 4, F::kF32},
                                                       {"maxInterval", 8, F::kF32},
                                                       {"chance", 12, F::kU16},
                                                       {"flags", 14, F::kU16}};
constexpr ZAudioControllerFieldLayout kRandomPlayOnce[] = {{"chance", 4, F::kU32}};
// flags is one byte at 18 here, so the record ends at 19; in kRandomPlay it is two bytes wide.
constexpr ZAudioControllerFieldLayout kRandomLoop[] = {
    {"minRepeats", 4, F::kU8},    {"maxRepeats", 5, F::kU8}, {"minInterval", 8, F::kF32},
    {"maxInterval", 12, F::kF32}, {"chance", 16, F::kU16},   {"flags", 18, F::kU8}};
constexpr ZAudioControllerFieldLayout kRandomStartOffset[] = {
    {"min", 4, F::kF32}, {"max", 8, F::kF32}, {"chance", 12, F::kU16}};
constexpr ZAudioControllerFieldLayout kRandomPositioned[] = {
    {"base", 4, F::kF32}, {"x", 8, F::kF32}, {"y", 12, F::kF32}, {"z", 16, F::kF32}};
constexpr ZAudioControllerFieldLayout kRoomControlled[] = {{"selection", 4, F::kU8}};
constexpr ZAudioControllerFieldLayout kSetPriority[] = {{"level", 4, F::kI32}};
// The record stores mode2 before mode1; sorting these entries by name must not change their
// offsets.
constexpr ZAudioControllerFieldLayout kMusicControlled[] = {
    {"mode0", 4, F::kU8}, {"mode2", 5, F::kU8}, {"mode1", 6, F::kU8}};

// The field count is deduced from the array, but the size is given by hand and has to reach the
// end of the last field.
template <std::size_t N>
constexpr ZAudioControllerLayout Layout(std::int32_t type, const char* name, std::uint32_t size,
                                        const ZAudioControllerFieldLayout (&fields)[N]) {
  return {type, name, size, fields, int(N)};
}
constexpr ZAudioControllerLayout Bare(std::int32_t type, const char* name) {
  return {type, name, 4, nullptr, 0};
}

// Row i describes type i + 1, so a row cannot be moved or left out without shifting the types
// behind it.
constexpr ZAudioControllerLayout kLayouts[] = {
    Bare(1, "bindtoroom"),
    Layout(2, "delay", 8, kDelay),
    Bare(3, "disableautocull"),
    Layout(4, "distancetolistener", 12, kDistanceToListener),
    Layout(5, "dynamicpitch", 20, kDynamicPitch),
    Layout(6, "segmentpitch", 16, kSegmentPitch),
    Layout(7, "segmentvolume", 16, kSegmentVolume),
    Layout(8, "dynamicstartpitch", 12, kDynamicStartPitch),
    Layout(9, "dynamicstartvolume", 12, kDynamicStartVolume),
    Bare(10, "excludefromplatform"),
    Bare(11, "excludefromplatformandscene"),
    Bare(12, "excludefromscene"),
    Layout(13, "fadein", 12, kFadeIn),
    Layout(14, "fadeout", 12, kFadeOut),
    Layout(15, "game_intensity", 7, kGameIntensity),
    Layout(16, "game_activateuponactorsstate", 7, kActorsState),
    Layout(17, "game_activateuponintensity", 7, kUponIntensity),
    Layout(18, "groupcontrolled", 8, kGroupControlled),
    Layout(19, "groupmodifier", 34, kGroupModifier),
    Bare(20, nullptr),
    Layout(21, "movex", 8, kMove),
    Layout(22, "movey", 8, kMove),
    Layout(23, "movez", 8, kMove),
    Bare(24, "prioritybooster"),
    Layout(25, "randomplay", 16, kRandomPlay),
    Layout(26, "randomplayonce", 8, kRandomPlayOnce),
    Layout(27, "randomloop", 19, kRandomLoop),
    Layout(28, "randomstartoffset", 14, kRandomStartOffset),
    Layout(29, "randompositioned", 20, kRandomPositioned),
    Layout(30, "roomcontrolled", 5, kRoomControlled),
    Layout(31, "setpriority", 8, kSetPriority),
    Layout(32, "game_musiccontrolled", 7, kMusicControlled),
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(sizeof kLayouts / sizeof kLayouts[0] == 32);

}  // namespace

const ZAudioControllerLayout* FindAudioControllerLayout(std::int32_t type) {
  if (type < 1 || type > 32) return nullptr;
  // Type 19, for example, reads row 18, the groupmodifier layout.
  const ZAudioControllerLayout& layout = kLayouts[type - 1];
  // The row of type 20 has no name and only keeps the later rows at their index.
  return layout.name ? &layout : nullptr;
}

}  // namespace vq
