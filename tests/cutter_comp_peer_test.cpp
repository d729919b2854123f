// Cutter compensation against an independent interpreter: the standalone
// `rs274` of Debian's linuxcnc-uspace package (fetched as .deb files by
// scripts/fetch_rs274_peer.sh into the build tree and run from there, never
// installed). On random star-shaped pockets every motion between entry and
// exit must agree. Skipped, with the reason, when the peer cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "common/types_ncsource.h"
#include "common/types_run.h"
#include "nc/cutter_comp.h"
#include "nc/interpreter_loop.h"
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/motion_printer.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

// One feed move: its kind (1 line, 2 CW, 3 CCW), end and, for arcs, centre.
struct End {
  int type = 1;
  double x = 0, y = 0;
  double cx = 0, cy = 0;
};

class PeerRuns : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    controller_definition = ControllerDefinition();
    nc_modal = NcModalState();
    current_motion = CurrentMotion();
    run_mode = RUN_CUT;
    DeriveAxisMapping();
    controller_definition.tool_radius_offsets[1] = 5.0f;
    InstallCutterCompHooks();
    InstallLookAheadHooks();
  }
  void TearDown() override {
    CloseNcProgramFile();
    run_mode = RUN_IDLE;
    TempDirTest::TearDown();
  }
  std::vector<End> Ours(const std::string& text, int pre_read) {
    WriteFileBytes(Path("ours.nc"), text);
    nc_program.nc_file_path = Path("ours.nc");
    controller_definition.pre_read_depth = pre_read;
    std::vector<End> out;
    if (!OpenNcProgramFile()) return out;
    ResetInterpreter();
    for (int i = 0; i < 10000 && nc_program.nc_end_state != 2 && nc_program.nc_error_code == 0; ++i) {
      ExecuteNextMotion();
      if (MotionDeferredByLookAhead()) continue;
      if (!MapExecutedMotion() || current_motion.motion_mode == MOTION_RAPID) continue;
      const CurrentMotion& cm = current_motion;
      out.push_back({cm.motion_mode, cm.current_position[0], cm.current_position[1], cm.arc_centre[0],
                     cm.arc_centre[1]});
    }
    CloseNcProgramFile();
    return out;
  }
  // The peer's feed moves; empty when it reported an error.
  std::vector<End> Peer(const std::string& rs274, const std::string& text) {
    WriteFileBytes(Path("peer.ngc"), text);
    WriteFileBytes(Path("peer.tbl"), "");
    const std::string cmd = "HOME='" + dir_ + "' LD_LIBRARY_PATH='" + lib_path_ + "' '" + rs274 + "' -g -t '" +
                            Path("peer.tbl") + "' '" + Path("peer.ngc") + "' 2>&1 </dev/null";
    std::vector<End> out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[512];
    bool failed = false;
    while (std::fgets(line, sizeof line, p)) {
      const std::string s(line);
      End e;
      size_t at = s.find("STRAIGHT_FEED(");
      bool arc = false;
      if (at == std::string::npos) {
        at = s.find("ARC_FEED(");
        if (at == std::string::npos) {
          if (s.find("rror") != std::string::npos || s.find("ouging") != std::string::npos) failed = true;
          continue;
        }
        arc = true;
      }
      const char* q = s.c_str() + s.find('(', at) + 1;
      if (arc) {
        // ARC_FEED(end 1, end 2, centre 1, centre 2, turns: -1 CW, +1 CCW, ...)
        int turns = 0;
        if (std::sscanf(q, "%lf, %lf, %lf, %lf, %d", &e.x, &e.y, &e.cx, &e.cy, &turns) != 5 || turns == 0)
          failed = true;
        e.type = turns < 0 ? MOTION_ARC_CW : MOTION_ARC_CCW;
      } else if (std::sscanf(q, "%lf, %lf", &e.x, &e.y) != 2) {
        failed = true;
      }
      out.push_back(e);
    }
    if (pclose(p) != 0 || failed) out.clear();
    return out;
  }
  std::string lib_path_;
};

// Aligns two lists of feed moves from the exit (the entries differ: the peer
// offsets the first point itself) and compares every move after the
// approach: kind, end and, for arcs, centre. Returns the moves compared.
int CompareFromTheExit(const std::vector<End>& a, const std::vector<End>& b, const std::string& what) {
  if (a.size() < 3 || b.size() < a.size() - 1) {
    ADD_FAILURE() << what << ": " << a.size() << " and " << b.size() << " moves";
    return 0;
  }
  int compared = 0;
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    const size_t j = b.size() - (a.size() - i);
    EXPECT_EQ(a[i].type, b[j].type) << what << " motion " << i;
    EXPECT_NEAR(a[i].x, b[j].x, 1e-4) << what << " motion " << i;
    EXPECT_NEAR(a[i].y, b[j].y, 1e-4) << what << " motion " << i;
    if (a[i].type != MOTION_LINE) {
      EXPECT_NEAR(a[i].cx, b[j].cx, 1e-4) << what << " motion " << i << " centre";
      EXPECT_NEAR(a[i].cy, b[j].cy, 1e-4) << what << " motion " << i << " centre";
    }
    ++compared;
  }
  return compared;
}

// One element of a random contour: a line, or an arc through R (CW 2, CCW 3).
struct Edge {
  int type = MOTION_LINE;
  double r = 0;
};

// The direction of travel at the start (at_end 0) or end of an edge from p
// to q.
std::pair<double, double> Tangent(const Edge& e, std::pair<double, double> p, std::pair<double, double> q,
                                  int at_end) {
  const double dx = q.first - p.first, dy = q.second - p.second;
  const double chord = std::hypot(dx, dy);
  if (e.type == MOTION_LINE) return {dx / chord, dy / chord};
  // The minor arc: the centre right of the chord for CW, left for CCW.
  const double h = std::sqrt(e.r * e.r - chord * chord / 4);
  const double side = e.type == MOTION_ARC_CW ? -1 : 1;
  const double cx = (p.first + q.first) / 2 - side * h * dy / chord;
  const double cy = (p.second + q.second) / 2 + side * h * dx / chord;
  const auto at = at_end ? q : p;
  const double sx = (at.first - cx) / e.r, sy = (at.second - cy) / e.r;
  return e.type == MOTION_ARC_CW ? std::pair<double, double>{sy, -sx} : std::pair<double, double>{-sy, sx};
}

class PeerTest : public PeerRuns {
 protected:
  // The peer's path, or "" after a skip.
  std::string FindPeer() {
    const std::string peer_dir = old_cwd_ + "/../peer";
    const std::string rs274 = peer_dir + "/root/usr/bin/rs274";
    std::FILE* f = std::fopen(rs274.c_str(), "rb");
    if (!f) {
      const std::string fetch = "sh '" + TestDataPath("../../scripts/fetch_rs274_peer.sh") + "' '" + peer_dir +
                                "' >/dev/null 2>&1";
      if (std::system(fetch.c_str()) != 0) {
        skip_reason_ = "rs274 (Debian linuxcnc-uspace) could not be fetched with apt-get download into " + peer_dir;
        return "";
      }
    } else {
      std::fclose(f);
    }
    lib_path_ = peer_dir + "/root/usr/lib:" + peer_dir + "/root/usr/lib/x86_64-linux-gnu";
    WriteFileBytes(Path("probe.ngc"), "G1 X1 F100\nM2\n");
    WriteFileBytes(Path("probe.tbl"), "");
    const std::string probe = "HOME='" + dir_ + "' LD_LIBRARY_PATH='" + lib_path_ + "' '" + rs274 + "' -g -t '" +
                              Path("probe.tbl") + "' '" + Path("probe.ngc") + "' >/dev/null 2>&1 </dev/null";
    if (std::system(probe.c_str()) != 0) {
      skip_reason_ = "rs274 was fetched but does not run here: " + rs274;
      return "";
    }
    return rs274;
  }
  std::string skip_reason_;
};

// A contour by hand with G39 corners in a row and an arc side: a square run
// clockwise with the tool left of the path (outside), its top right corner
// rounded by a CW arc of radius 30 about (100,70), tangent to both sides
// (offset to radius 35). The corners at (0,100), (130,0) and (0,0) are
// outside, each with a CW G39 arc about the corner; the two ends of the arc
// side are tangent and get none.
TEST_F(PeerTest, G39ContourAgreesWithRs274WithAndWithoutPreRead) {
  const std::string rs274 = FindPeer();
  if (rs274.empty()) GTEST_SKIP() << skip_reason_;
  const std::string ours =
      "G00 X-20. Y-20.\nG41 D1 G01 X0 Y0 F500\nG39 X0 Y100.\nG39 X100.\nG39 G02 X130. Y70. R30.\nG39 G01 X130. "
      "Y0\nG39 X0\nG39 X0 Y100.\nG40 X-20. Y120.\n";
  const std::string peer =
      "G21 G17 G90\nG0 X-20 Y-20\nG41.1 D10 G1 X0 Y0 F500\nX0 Y100\nX100\nG2 X130 Y70 R30\nG1 X130 Y0\nX0\nX0 "
      "Y100\nG40 X-20 Y120\nM2\n";
  const std::vector<End> b = Peer(rs274, peer);
  ASSERT_FALSE(b.empty()) << "the peer refused the contour";
  for (int pre_read : {0, 1}) {
    const std::vector<End> a = Ours(ours, pre_read);
    EXPECT_EQ(nc_program.nc_error_code, 0);
    EXPECT_GT(CompareFromTheExit(a, b, FormatC("PRE READ %d", pre_read)), 8);
    // Three G39 arcs and the arc side, all CW; the side's offset ends
    // (100,105) and (135,70) on the r = 35 circle.
    int cw = 0;
    for (const End& e : a) {
      EXPECT_NE(e.type, MOTION_ARC_CCW) << "PRE READ " << pre_read;
      if (e.type == MOTION_ARC_CW) ++cw;
      if (e.type == MOTION_ARC_CW && e.cx == 100 && e.cy == 70) {
        EXPECT_NEAR(e.x, 135, 1e-5);
        EXPECT_NEAR(e.y, 70, 1e-5);
      }
    }
    EXPECT_EQ(cw, 4) << "PRE READ " << pre_read;
  }
}

TEST_F(PeerTest, RandomPocketsAgreeWithRs274) {
  const std::string rs274 = FindPeer();
  if (rs274.empty()) GTEST_SKIP() << skip_reason_;
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0, contours = 0, arcs = 0;
  for (int n = 0; n < 200; ++n) {
    // A star-shaped polygon, run counter-clockwise with the tool on the left
    // (inside): its convex vertices are inside corners, the others outside.
    // About a third of its sides are arcs bulging either way.
    const int count = 5 + static_cast<int>(rng() % 5);
    std::vector<double> angles;
    for (int i = 0; i < count; ++i) angles.push_back((i + 0.2 + 0.6 * unit(rng)) * 2 * M_PI / count);
    std::vector<std::pair<double, double>> pts;
    for (double a : angles) {
      const double r = 30 + 25 * unit(rng);
      pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    // edges[i] runs from pts[i - 1] to pts[i].
    std::vector<Edge> edges(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      if (rng() % 3 != 0) continue;
      const auto& p = pts[static_cast<size_t>((i + count - 1) % count)];
      const auto& q = pts[static_cast<size_t>(i)];
      const double chord = std::hypot(q.first - p.first, q.second - p.second);
      Edge& e = edges[static_cast<size_t>(i)];
      e.type = rng() % 2 ? MOTION_ARC_CW : MOTION_ARC_CCW;
      e.r = std::max(15.0, chord / 2 * (1.2 + 2 * unit(rng)));
    }
    // The peer takes outside corners below a few degrees as inside ones
    // (a tolerance of its own); such nearly straight corners are left out.
    bool sharp = true;
    for (int i = 0; i < count; ++i) {
      const auto& p0 = pts[static_cast<size_t>((i + count - 1) % count)];
      const auto& p1 = pts[static_cast<size_t>(i)];
      const auto& p2 = pts[static_cast<size_t>((i + 1) % count)];
      const auto d0 = Tangent(edges[static_cast<size_t>(i)], p0, p1, 1);
      const auto d1 = Tangent(edges[static_cast<size_t>((i + 1) % count)], p1, p2, 0);
      const double turn = std::remainder(std::atan2(d1.second, d1.first) - std::atan2(d0.second, d0.first), 2 * M_PI);
      if (std::fabs(turn) < 5 * M_PI / 180) sharp = false;
    }
    if (!sharp) {
      --n;
      continue;
    }
    std::string ours = "G00 X-80. Y-80.\n";
    std::string peer = "G21 G17 G90\nG0 X-80 Y-80\n";
    ours += FormatC("G41 D1 G01 X%.3f Y%.3f F500\n", pts[0].first, pts[0].second);
    peer += FormatC("G41.1 D10 G1 X%.3f Y%.3f F500\n", pts[0].first, pts[0].second);
    int contour_arcs = 0;
    for (int i = 1; i <= count + 1; ++i) {
      const auto& p = pts[static_cast<size_t>(i % count)];
      const Edge& e = edges[static_cast<size_t>(i % count)];
      // G39 before each block: every outside corner is an arc, as in the peer.
      if (e.type == MOTION_LINE) {
        ours += FormatC("G39 G01 X%.3f Y%.3f\n", p.first, p.second);
        peer += FormatC("G1 X%.3f Y%.3f\n", p.first, p.second);
      } else {
        const char* g = e.type == MOTION_ARC_CW ? "G02" : "G03";
        ours += FormatC("G39 %s X%.3f Y%.3f R%.3f\n", g, p.first, p.second, e.r);
        peer += FormatC("%s X%.3f Y%.3f R%.3f\n", e.type == MOTION_ARC_CW ? "G2" : "G3", p.first, p.second, e.r);
        ++contour_arcs;
      }
    }
    ours += "G40 G01 X-80. Y-80.\n";
    peer += "G40 G1 X-80 Y-80\nM2\n";
    const std::vector<End> b = Peer(rs274, peer);
    if (b.empty()) continue;
    bool ran = true;
    std::vector<End> a[2];
    for (int pre_read : {0, 1}) {
      a[pre_read] = Ours(ours, pre_read);
      if (a[pre_read].size() < 3 || nc_program.nc_error_code != 0 || b.size() < a[pre_read].size() - 1) ran = false;
    }
    if (!ran) continue;
    ++contours;
    arcs += contour_arcs;
    for (int pre_read : {0, 1})
      compared += CompareFromTheExit(a[pre_read], b, FormatC("contour %d PRE READ %d\n", n, pre_read) + ours);
    if (HasFailure()) break;
  }
  std::printf("compared %d motions of %d contours (%d arc sides) with rs274\n", compared, contours, arcs);
  EXPECT_GT(contours, 100);
  EXPECT_GT(arcs, 100);
}

}  // namespace
