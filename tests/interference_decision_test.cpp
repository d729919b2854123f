// Interference decision: check modes x move facts x hit flags -> end the run,
// go on and pause, and the kinds recorded.
#include <gtest/gtest.h>

#include <string>

#include "common/types_cutting.h"
#include "common/types_grid.h"
#include "common/types_nc.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "cutting/interference_decision.h"

namespace {

// Bits of the expected kinds, one per InterferenceKind.
constexpr int K(InterferenceKind k) { return 1 << k; }

// Values are given by position in the table rows. Each check has its own scale: the pause value is
// 2 for interference and spindle, 4 for arbor, 3 for height and chip, and the value just below it
// ends the run.
struct Modes {
  int interference, arbor, height, chip, spindle;
};
// Facts of one motion that the checks read. Speed matters against the 1000 to 20000 range set in
// Reset, and only when range_given is 1; lowered is copied to stock_lowered, without which a
// stopped spindle is no interference.
struct Move {
  int motion;
  double feed;
  int spindle_dir;
  double speed;
  int range_given;
  int lowered;
};
struct Hits {
  int taper, arbor, attachment, over_length, over_chip;
};
// One row holds the inputs (modes, move, hits) and the four results expected from them. Apply
// reads only the inputs; DecisionTable compares the rest.
struct Case {
  const char* name;
  Modes modes;
  Move move;
  Hits hits;
  // 1 where a check at its abort value finds its condition met. A check at pause gives 0 here even
  // when its condition holds.
  int ignored;    // IsInterferenceIgnored
  // 0 means go on and pause, which needs at least one recorded kind and no abort condition met.
  // "rapid pause" gives 0, but adding an arbor hit at abort value 3 turns it into 1 although RAPID
  // is still recorded.
  int stop;       // EvaluateInterferenceStop
  int kinds;      // recorded kinds
  int found;      // interference_found afterwards (from 0)
};

// Reset copies this into settings.rapid_feedrate, so rows can sit right at the limit: a feed of
// kRapid counts as too fast, kRapid - 1 does not.
constexpr double kRapid = 10000.0;
// Each value here is one below its counterpart in kAllPause, so the same hits end the run instead
// of being recorded.
constexpr Modes kAllAbort{1, 3, 2, 2, 1};
constexpr Modes kAllPause{2, 4, 3, 3, 2};
constexpr Modes kAllOff{0, 0, 0, 0, 0};
// Raises nothing by itself: 500 is far below the rapid feed and 5000 lies inside the spindle
// range. A row that uses it therefore tests its hit flags alone.
constexpr Move kFeed{MOTION_LINE, 500, 1, 5000, 1, 1};
constexpr Move kRapidMove{MOTION_RAPID, 0, 1, 5000, 1, 1};
constexpr Hits kNoHits{0, 0, 0, 0, 0};

// Rows are independent of each other because the test resets the globals before each one. The
// expected kinds are a bit mask, so a row can ask for several kinds at once and fails if an extra
// one is recorded.
const Case kCases[] = {
    // Nothing at its pause value: every interfering step ends the run and
    // nothing is recorded.
    {"off, taper hit", kAllOff, kFeed, {1, 0, 0, 0, 0}, 0, 1, 0, 0},
    {"abort, rapid", kAllAbort, kRapidMove, kNoHits, 1, 1, 0, 0},
    {"abort, feed at rapid", kAllAbort, {MOTION_LINE, kRapid, 1, 5000, 1, 1}, kNoHits, 1, 1, 0, 0},
    {"abort, feed below rapid", kAllAbort, {MOTION_LINE, kRapid - 1, 1, 5000, 1, 1}, kNoHits, 0, 1, 0, 0},
    {"abort, arbor", kAllAbort, kFeed, {0, 1, 0, 0, 0}, 1, 1, 0, 0},
    {"abort, attachment", kAllAbort, kFeed, {0, 0, 1, 0, 0}, 1, 1, 0, 0},
    {"abort, over length", kAllAbort, kFeed, {0, 0, 0, 1, 0}, 1, 1, 0, 0},
    {"abort, over chip", kAllAbort, kFeed, {0, 0, 0, 0, 1}, 1, 1, 0, 0},
    {"abort, spindle stopped", kAllAbort, {MOTION_LINE, 500, 0, 0, 0, 1}, kNoHits, 1, 1, 0, 0},
    {"abort, spindle stopped, no stock", kAllAbort, {MOTION_LINE, 500, 0, 0, 0, 0}, kNoHits, 0, 1, 0, 0},
    {"abort, M04 out of range", kAllAbort, {MOTION_LINE, 500, -1, 100, 1, 1}, kNoHits, 0, 1, 0, 0},
    {"abort, M03 below range", kAllAbort, {MOTION_LINE, 500, 1, 100, 1, 1}, kNoHits, 1, 1, 0, 0},

    // Rapid check at pause, arbor check at abort.
    {"rapid pause", {2, 3, 0, 0, 0}, kRapidMove, kNoHits, 0, 0, K(INTERFERENCE_RAPID), 1},
    {"rapid pause + arbor abort hit", {2, 3, 0, 0, 0}, kRapidMove, {0, 1, 0, 0, 0}, 1, 1, K(INTERFERENCE_RAPID), 1},
    {"too fast pause, feed equal", {2, 0, 0, 0, 0}, {MOTION_LINE, kRapid, 1, 5000, 1, 1}, kNoHits, 0, 0,
     K(INTERFERENCE_TOO_FAST), 1},
    {"too fast pause, arc above", {2, 0, 0, 0, 0}, {MOTION_ARC_CW, kRapid + 1, 1, 5000, 1, 1}, kNoHits, 0, 0,
     K(INTERFERENCE_TOO_FAST), 1},
    {"too fast pause, slow feed", {2, 0, 0, 0, 0}, kFeed, kNoHits, 0, 1, 0, 0},

    // Holder kinds: only the first of taper, attachment, arbor per call.
    {"arbor pause, taper + arbor", {0, 4, 0, 0, 0}, kFeed, {1, 1, 0, 0, 0}, 0, 0, K(INTERFERENCE_TAPER), 1},
    {"arbor pause, attachment + arbor", {0, 4, 0, 0, 0}, kFeed, {0, 1, 1, 0, 0}, 0, 0,
     K(INTERFERENCE_ATTACHMENT), 1},
    {"arbor pause, arbor", {0, 4, 0, 0, 0}, kFeed, {0, 1, 0, 0, 0}, 0, 0, K(INTERFERENCE_ARBOR), 1},
    {"arbor output only", {0, 1, 0, 0, 0}, kFeed, {0, 1, 0, 0, 0}, 0, 1, 0, 0},

    {"length pause", {0, 0, 3, 0, 0}, kFeed, {0, 0, 0, 1, 0}, 0, 0, K(INTERFERENCE_OVER_LENGTH), 1},
    {"chip pause", {0, 0, 0, 3, 0}, kFeed, {0, 0, 0, 0, 1}, 0, 0, K(INTERFERENCE_OVER_CHIP), 1},
    {"length pause, chip abort", {0, 0, 3, 2, 0}, kFeed, {0, 0, 0, 1, 1}, 1, 1, K(INTERFERENCE_OVER_LENGTH), 1},

    // Spindle at pause.
    {"spindle pause, M05", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, 0, 0, 0, 1}, kNoHits, 0, 0,
     K(INTERFERENCE_SPINDLE_STOP), 1},
    {"spindle pause, M05, no stock", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, 0, 0, 0, 0}, kNoHits, 0, 1, 0, 0},
    {"spindle pause, M04 out of range", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, -1, 100, 1, 1}, kNoHits, 0, 1, 0, 0},
    {"spindle pause, M03 low", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, 1, 999, 1, 1}, kNoHits, 0, 0,
     K(INTERFERENCE_LOW_SPINDLE), 1},
    {"spindle pause, M03 at min", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, 1, 1000, 1, 1}, kNoHits, 0, 1, 0, 0},
    {"spindle pause, M03 high", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, 1, 20001, 1, 1}, kNoHits, 0, 0,
     K(INTERFERENCE_OVER_SPINDLE), 1},
    {"spindle pause, no range", {0, 0, 0, 0, 2}, {MOTION_LINE, 500, 1, 20001, 0, 1}, kNoHits, 0, 1, 0, 0},

    // Everything at pause at once.
    {"all pause, rapid + every hit", kAllPause, {MOTION_RAPID, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}, 0, 0,
     K(INTERFERENCE_TAPER) | K(INTERFERENCE_OVER_LENGTH) | K(INTERFERENCE_OVER_CHIP) |
         K(INTERFERENCE_SPINDLE_STOP) | K(INTERFERENCE_RAPID),
     1},
};

// The decision functions take no arguments and work on global variables, so the fixture's job is
// to put those globals into a known state.
class InterferenceDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Runs after the test too, so that modes and hit flags do not leak into other tests of the same
  // program.
  void TearDown() override { Reset(); }
  // Leaves each check off and each flag clear, but sets real limits for feed and spindle speed,
  // since the rows are written against them. It is static and is also called between table rows.
  static void Reset() {
    interference_mode = arbor_check_mode = height_check_mode = chip_check_mode = spindle_check_mode = 0;
    stop_on_interference = 0;
    hit_taper = hit_arbor = hit_attachment = hit_over_length = hit_over_chip = 0;
    stock_lowered = 0;
    for (uint8_t& k : interference_report.interference_kinds) k = 0;
    nc_modal.interference_found = 0;
    current_motion.motion_mode = MOTION_RAPID;
    current_motion.feed_rate = 0;
    nc_modal.spindle_direction = 0;
    nc_modal.spindle_speed = 0;
    settings.rapid_feedrate = kRapid;
    settings.spindle_min = 1000;
    settings.spindle_max = 20000;
    settings.spindle_range_given = 0;
  }
  // Copies the inputs of a row into the globals. It does not clear recorded kinds or
  // interference_found, so call Reset first when a fresh start is needed.
  static void Apply(const Case& c) {
    interference_mode = c.modes.interference;
    arbor_check_mode = c.modes.arbor;
    height_check_mode = c.modes.height;
    chip_check_mode = c.modes.chip;
    spindle_check_mode = c.modes.spindle;
    // stop_on_interference is derived from the five modes, so this has to follow their assignment;
    // otherwise it would still reflect the previous row.
    UpdateStopOnInterference();
    current_motion.motion_mode = c.move.motion;
    current_motion.feed_rate = c.move.feed;
    nc_modal.spindle_direction = c.move.spindle_dir;
    nc_modal.spindle_speed = c.move.speed;
    settings.spindle_range_given = c.move.range_given;
    stock_lowered = c.move.lowered;
    hit_taper = c.hits.taper;
    hit_arbor = c.hits.arbor;
    hit_attachment = c.hits.attachment;
    hit_over_length = c.hits.over_length;
    hit_over_chip = c.hits.over_chip;
  }
  // Folds the per-kind flags into the same bit layout as K, so a whole set compares as one number:
  // kinds 1 and 4 give 2 + 16 = 18.
  static int RecordedKinds() {
    int bits = 0;
    for (int k = 0; k < INTERFERENCE_KIND_COUNT; ++k)
      if (interference_report.interference_kinds[k]) bits |= 1 << k;
    return bits;
  }
};

TEST_F(InterferenceDecisionTest, DecisionTable) {
  for (const Case& c : kCases) {
    Reset();
    Apply(c);
    SCOPED_TRACE(c.name);
    // Asked before EvaluateInterferenceStop, while nothing is recorded yet. That order lets the
    // next check show that the query leaves the kinds untouched.
    EXPECT_EQ(IsInterferenceIgnored(), c.ignored);
    EXPECT_EQ(RecordedKinds(), 0) << "IsInterferenceIgnored must only read";
    EXPECT_EQ(EvaluateInterferenceStop(), c.stop);
    EXPECT_EQ(RecordedKinds(), c.kinds);
    EXPECT_EQ(nc_modal.interference_found, c.found);
    // Must agree with the recorded kinds, so it is 1 in the rows with a nonzero mask, even when an
    // abort condition also ended the run.
    EXPECT_EQ(AnyPauseInterference(), c.kinds != 0 ? 1 : 0);
  }
}

TEST_F(InterferenceDecisionTest, KindsAccumulateOverStepsAndFoundKeepsTwo) {
  // Only modes, move and hits matter here; the four zeros fill result fields that Apply does not
  // read. With both holder flags set, the first call records TAPER alone.
  Apply({"", {0, 4, 0, 0, 0}, kFeed, {1, 1, 0, 0, 0}, 0, 0, 0, 0});
  EXPECT_EQ(EvaluateInterferenceStop(), 0);
  hit_taper = 0;  // a later step with only the arbor hit adds ARBOR
  EXPECT_EQ(EvaluateInterferenceStop(), 0);
  EXPECT_EQ(RecordedKinds(), K(INTERFERENCE_TAPER) | K(INTERFERENCE_ARBOR));
  // The decision raises interference_found from 0 to 1, as the table shows, but must not lower a 2
  // back to 1.
  nc_modal.interference_found = 2;  // already logged in this block
  EXPECT_EQ(EvaluateInterferenceStop(), 0);
  EXPECT_EQ(nc_modal.interference_found, 2);
}

// One check at its pause value is enough to set the flag. The last row has arbor at 2, which would
// be a pause value for interference or spindle but not for arbor, so the result is 0.
TEST_F(InterferenceDecisionTest, StopOnInterferenceFollowsPauseValues) {
  struct M {
    Modes modes;
    int stop;
  } cases[] = {{kAllOff, 0},         {kAllAbort, 0},        {{2, 0, 0, 0, 0}, 1}, {{0, 4, 0, 0, 0}, 1},
               {{0, 0, 3, 0, 0}, 1}, {{0, 0, 0, 3, 0}, 1}, {{0, 0, 0, 0, 2}, 1}, {{1, 2, 1, 1, 0}, 0}};
  for (const M& m : cases) {
    interference_mode = m.modes.interference;
    arbor_check_mode = m.modes.arbor;
    height_check_mode = m.modes.height;
    chip_check_mode = m.modes.chip;
    spindle_check_mode = m.modes.spindle;
    // There is no Reset between rows, so the last row also proves that the function writes 0 after
    // earlier rows left a 1.
    UpdateStopOnInterference();
    EXPECT_EQ(stop_on_interference, m.stop);
  }
}

}  // namespace
