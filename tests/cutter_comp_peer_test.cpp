// Cutter compensation against an independent interpreter: the standalone
// `rs274` of Debian's linuxcnc-uspace package (fetched as .deb files by
// scripts/fetch_rs274_peer.sh into the build tree and run from there, never
// installed). On random star-shaped pockets every motion between entry and
// exit must agree. Skipped, with the reason, when the peer cannot be had.
#include <gtest/gtest.h>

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
#include "nc/look_ahead.h"
#include "nc/motion_executor.h"
#include "nc/motion_printer.h"
#include "nc/nc_source.h"
#include "nc/work_transforms.h"
#include "test_support.h"

namespace {

struct End {
  int arc = 0;
  double x = 0, y = 0;
};

class PeerTest : public TempDirTest {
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
  std::vector<End> Ours(const std::string& text) {
    WriteFileBytes(Path("ours.nc"), text);
    nc_program.nc_file_path = Path("ours.nc");
    std::vector<End> out;
    if (!OpenNcProgramFile()) return out;
    ResetInterpreter();
    for (int i = 0; i < 10000 && nc_program.nc_end_state != 2 && nc_program.nc_error_code == 0; ++i) {
      ExecuteNextMotion();
      if (!MapExecutedMotion() || current_motion.motion_mode == MOTION_RAPID) continue;
      const CurrentMotion& cm = current_motion;
      out.push_back({cm.motion_mode == MOTION_LINE ? 0 : 1, cm.current_position[0], cm.current_position[1]});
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
      if (at == std::string::npos) {
        at = s.find("ARC_FEED(");
        if (at == std::string::npos) {
          if (s.find("rror") != std::string::npos || s.find("ouging") != std::string::npos) failed = true;
          continue;
        }
        e.arc = 1;
      }
      const char* q = s.c_str() + s.find('(', at) + 1;
      if (std::sscanf(q, "%lf, %lf", &e.x, &e.y) != 2) failed = true;
      out.push_back(e);
    }
    if (pclose(p) != 0 || failed) out.clear();
    return out;
  }
  std::string lib_path_;
};

TEST_F(PeerTest, RandomPocketsAgreeWithRs274) {
  const std::string peer_dir = old_cwd_ + "/../peer";
  const std::string rs274 = peer_dir + "/root/usr/bin/rs274";
  std::FILE* f = std::fopen(rs274.c_str(), "rb");
  if (!f) {
    const std::string fetch = "sh '" + TestDataPath("../../scripts/fetch_rs274_peer.sh") + "' '" + peer_dir +
                              "' >/dev/null 2>&1";
    if (std::system(fetch.c_str()) != 0)
      GTEST_SKIP() << "rs274 (Debian linuxcnc-uspace) could not be fetched with apt-get download into " << peer_dir;
  } else {
    std::fclose(f);
  }
  lib_path_ = peer_dir + "/root/usr/lib:" + peer_dir + "/root/usr/lib/x86_64-linux-gnu";
  {
    WriteFileBytes(Path("probe.ngc"), "G1 X1 F100\nM2\n");
    WriteFileBytes(Path("probe.tbl"), "");
    const std::string probe = "HOME='" + dir_ + "' LD_LIBRARY_PATH='" + lib_path_ + "' '" + rs274 + "' -g -t '" +
                              Path("probe.tbl") + "' '" + Path("probe.ngc") + "' >/dev/null 2>&1 </dev/null";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "rs274 was fetched but does not run here: " << rs274;
  }

  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0, contours = 0;
  for (int n = 0; n < 200; ++n) {
    // A star-shaped polygon, run counter-clockwise with the tool on the left
    // (inside): its convex vertices are inside corners, the others outside.
    const int count = 5 + static_cast<int>(rng() % 5);
    std::vector<double> angles;
    for (int i = 0; i < count; ++i) angles.push_back((i + 0.2 + 0.6 * unit(rng)) * 2 * M_PI / count);
    std::vector<std::pair<double, double>> pts;
    for (double a : angles) {
      const double r = 30 + 25 * unit(rng);
      pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    // The peer takes outside corners below a few degrees as inside ones
    // (a tolerance of its own); such nearly straight corners are left out.
    bool sharp = true;
    for (int i = 0; i < count; ++i) {
      const auto& p0 = pts[static_cast<size_t>((i + count - 1) % count)];
      const auto& p1 = pts[static_cast<size_t>(i)];
      const auto& p2 = pts[static_cast<size_t>((i + 1) % count)];
      const double d0 = std::atan2(p1.second - p0.second, p1.first - p0.first);
      const double d1 = std::atan2(p2.second - p1.second, p2.first - p1.first);
      const double turn = std::remainder(d1 - d0, 2 * M_PI);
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
    for (int i = 1; i <= count + 1; ++i) {
      const auto& p = pts[static_cast<size_t>(i % count)];
      // G39 before each block: every outside corner is an arc, as in the peer.
      ours += FormatC("G39 X%.3f Y%.3f\n", p.first, p.second);
      peer += FormatC("X%.3f Y%.3f\n", p.first, p.second);
    }
    ours += "G40 X-80. Y-80.\n";
    peer += "G40 X-80 Y-80\nM2\n";
    const std::vector<End> a = Ours(ours);
    const std::vector<End> b = Peer(rs274, peer);
    if (b.empty() || a.size() < 3 || nc_program.nc_error_code != 0) continue;
    // The entries differ (the peer offsets the first point itself): the
    // lists are aligned from the exit, whose last element ends at the same
    // offset point in both; everything after the approach is compared.
    if (b.size() < a.size() - 1) continue;
    ++contours;
    for (size_t i = 1; i + 1 < a.size(); ++i) {
      const size_t j = b.size() - (a.size() - i);
      EXPECT_EQ(a[i].arc, b[j].arc) << "contour " << n << " motion " << i << "\n" << ours;
      EXPECT_NEAR(a[i].x, b[j].x, 1e-4) << "contour " << n << " motion " << i << "\n" << ours;
      EXPECT_NEAR(a[i].y, b[j].y, 1e-4) << "contour " << n << " motion " << i << "\n" << ours;
      ++compared;
    }
    if (HasFailure()) break;
  }
  std::printf("compared %d motions of %d contours with rs274\n", compared, contours);
  EXPECT_GT(contours, 100);
}

}  // namespace
