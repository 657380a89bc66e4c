// A small sound description that uses every definition statement: sounds (looping, coned,
// near-field, repeating), samples (one streamed, one with the wave flag), a list per play mode,
// a sequence with segments of types 2, 3 and 4, two material sounds of each kind with a
// mapping matrix, a tree of groups (one user-adjustable, one limiting) with a default group, and
// controller records. Shared by the tests, the fuzz seed writer and the benchmark.
#pragma once

namespace vq::test {

inline const char* SoundDefinitionSample() {
  return R"(# sound definitions of a small level
stream "level.str"
default-group Sfx

controller Fade 5 1.5 0.25
controller Pick 18 Ui
controller Pan 9 -3 0

sample TickSample wave 52 length 0.5
sample AmbSample wave 104 flag streamed length 12.25
sample HitSample wave 156 length 0.2

sound Tick sample TickSample distance 2.5 pitch -120 volume 90 category 10 controllers Fade Pick
sound Amb sample AmbSample loop category 0 volume 120 copied 7
sound Coned sample HitSample cone 45 120 -12 nearfield 3
sound Again sample HitSample repeat 4 volume -5 category 4 controllers Pan

list Steps sequential capacity 5 variations Tick Coned Again
list Shuffle random variations Tick Amb
list NoRepeat norepeat variations Tick Coned Again Amb

sequence Talk volume 80 repeat 2
segment 2 0 Tick
segment 3 250 17
segment 4 900 Again

material Wood A
material Metal A
material Glass B
material Stone B
map Wood Wood Tick
map Wood Metal Coned
map Glass Metal Again
map Stone Stone Amb

group Master volume 0.8 max 32
group Sfx parent Master volume 0.5 user limit max 2 fade style 1
group Music parent Master user accumulate pitch 30
group Ui parent Sfx members 4
)";
}

}  // namespace vq::test
