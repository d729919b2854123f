// Look-ahead under PRE READ: cutter compensation reads blocks ahead of the
// motion it hands out; every block read while it is on goes into the
// read-ahead ring, which is replayed one line per call so that the stop test
// and the editor that follows the run see the block whose motion is due.
// Held tool-axis moves come due at their lines; corner moves go to a split
// queue of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The ring keeps as many blocks as compensation may hold between two
// elements in the plane (more end the program with NC error 7).
constexpr int32_t READ_AHEAD_RING_MAX = 1002;
constexpr int32_t SPLIT_HALF_MAX = 3;

struct ReadAheadRing {
  std::vector<int32_t> line_numbers;  // read_line_no of each block held
  std::vector<std::string> texts;     // the block texts as read (with their '\n')
  int32_t count = 0;
  int32_t read_position = 0;  // the entry whose motion comes due next
  int32_t replaying = 0;      // stepping through the entries after a released element
};
extern ReadAheadRing read_ahead_ring;

struct SplitEntry {
  int32_t type = 1;
  double point[3] = {0, 0, 0};
  // Where the move starts (the end of the move before it) and, for a G39
  // arc, its centre: each corner keeps its own, since the next corner is
  // computed before this one is handed out.
  double start[3] = {0, 0, 0};
  double centre[3] = {0, 0, 0};
};
struct SplitQueue {
  SplitEntry pending[SPLIT_HALF_MAX];
  int32_t pending_count = 0;
  SplitEntry active[SPLIT_HALF_MAX];
  int32_t active_count = 0;
  int32_t split_position = 0;  // -1: the element after the corner is due
};
extern SplitQueue split_queue;

struct PendingCornerMove {
  int32_t flag = 0;
  int32_t type = 1;
  double point[3] = {0, 0, 0};
};
extern PendingCornerMove pending_corner_move;

extern int32_t release_held_moves;
extern int32_t last_block_moved;

void ExecuteNextMotionTraced();
void PushReadAheadLine();
void AdvanceReadAheadRing();
void ActivateSplitQueue();
void PopSplitMotion();
// 1 when the next call hands out a motion without reading a block.
int IsNextMotionQueued();
// 1 when the motion just produced is not to be executed.
int IsMotionDeferred();

// The start test of compensation (the block that switched it on, or a later
// block while no element in the plane has been read).
void LookAheadStartTest(int switching_block);
// Empties the ring, the split queue and the flags.
void ResetLookAhead();

// Fills the executor's traced call and the block reader's ring entries.
void InstallLookAheadHooks();
