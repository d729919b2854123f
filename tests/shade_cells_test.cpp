// The shading of drawn cells takes shortcuts (remembered normals, the level
// without the highlight's root where the highlight cannot reach a level,
// only the triangles a drawing needs); each must give the brushes and facings
// of the whole computation. The reference below is that computation written
// out step by step, without any shortcut.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "display/shade_cells.h"
#include "stamp_test_fixture.h"

namespace {

// Checks the shading routines against a plain reference that reads the same globals: the eye and
// light in view_state, the settings, cut_sound_state and the work grid. PlainCell turns four
// corner heights and marks into slots and slopes; PlainTriangle makes a normal and facing from the
// slopes and asks PlainShadeLevel for the level, and a brush is level plus slot. One test feeds
// random normals to ComputeShadeLevel, the other random cells to ShadeCellQuad and
// ShadeCellTriangles. Results must match exactly, so the order of float rounding and truncation in
// the reference matters. View, grid and flat_shade_level must be set before either side is called.
int32_t PlainShadeLevel(float nx, float ny, float nz) {
  const double n[3] = {nx, ny, nz};
  const double* light = view_state.light_vector;
  const double* eye = view_state.eye_vector;
  const int32_t base = static_cast<int32_t>(n[2] * 24.5);
  double r[3];
  // 2n - L is not of unit length in general, so its length is divided out below. A positive t
  // already implies a nonzero r, which keeps that division defined.
  for (int k = 0; k < 3; ++k) r[k] = 2.0 * n[k] - light[k];
  double t = r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2];
  int32_t out = base;
  if (t > 0.0) {
    t /= std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double t2 = t * t, t4 = t2 * t2;
    // The eighth power keeps the highlight narrow. With base 24, t = 0.9 gives 24 + 25 * 0.430 =
    // 34.76, cut to 34, while t = 0.5 adds only 25 / 256 and leaves 24.
    const double v = base + (49 - base) * (t4 * t4);
    out = v >= 49.0 ? 49 : static_cast<int32_t>(v);
  }
  // A normal facing down has a negative base, such as -12 for nz = -0.5, and is clamped to 0 here.
  return out < 0 ? 0 : out;
}

// Both limits belong to the band, and outside mode 1 no height is in it.
bool InBand(float h) {
  return settings.discolouration_mode == 1 && settings.discolouration_lower <= h &&
         h <= settings.discolouration_upper;
}

// The order of the tests is the precedence: interference hides everything, then paint, then a
// colour code, then the band. Code 0 means no colour; code 2 starts at 3 * SHADE_LEVELS.
int32_t Slot(int painted, int32_t code, bool band) {
  if (cut_sound_state == CUT_SOUND_INTERFERENCE) return SLOT_INTERFERENCE;
  if (painted) return SLOT_PENKI;
  if (code != 0) return (code + 1) * SHADE_LEVELS;
  if (band) return SLOT_DISCOLOURATION;
  return SLOT_WORK;
}

void PlainTriangle(double d, double e, double span, int32_t slot, int32_t* brush, float* facing) {
  const double len = std::sqrt(d * d + e * e + span * span);
  // The components are rounded to float before the facing and level are taken from them. Using the
  // doubles instead could change the last bit of the facing, which the tests compare.
  const float nx = static_cast<float>(d / len), ny = static_cast<float>(e / len), nz = static_cast<float>(span / len);
  const double* eye = view_state.eye_vector;
  *facing = static_cast<float>(nx * eye[0] + ny * eye[1] + nz * eye[2]);
  *brush = *facing > 0.0f ? PlainShadeLevel(nx, ny, nz) + slot : SHADE_BRUSH_UNSET;
}

// Bit 0 is the paint mark and is left out of both codes. For 0x35, mode 0 reads bits 1 to 3 and
// gives 2; any other mode reads bits 4 and 5 and gives 3.
int32_t Code(uint8_t a) { return settings.colour_mode == 0 ? (a >> 1) & 7 : (a >> 4) & 3; }

// Corners are A (i, j), B (i2, j), C (i, j2) and D (i2, j2). Triangle 0 is ABC and triangle 1 is
// DBC, sharing the diagonal BC.
CellShade PlainCell(int32_t i, int32_t i2, int32_t di, int32_t j, int32_t j2, int32_t dj) {
  auto h = [](int32_t x, int32_t y) { return grid_heights[static_cast<size_t>(x) + static_cast<size_t>(y) * grid_nx]; };
  auto at = [](int32_t x, int32_t y) {
    return grid_attributes[static_cast<size_t>(x) + static_cast<size_t>(y) * grid_nx];
  };
  const float hA = h(i, j), hB = h(i2, j), hC = h(i, j2), hD = h(i2, j2);
  const uint8_t aA = at(i, j), aB = at(i2, j), aC = at(i, j2), aD = at(i2, j2);
  const float cos_b = static_cast<float>(view_state.eye_vector[2]);
  const bool flat = hA == hB && hA == hC && hA == hD;
  const double span = di * grid_pitch;
  const double ratio = di != dj ? static_cast<double>(di) / dj : 1.0;
  CellShade s;
  // One mark on any corner, or a positive surface_state, sends the cell to the general part below.
  if (surface_state <= 0 && (aA | aB | aC | aD) == 0) {
    if (flat) {
      const int32_t slot = cut_sound_state == CUT_SOUND_INTERFERENCE ? SLOT_INTERFERENCE
                           : InBand(hA)                             ? SLOT_DISCOLOURATION
                                                                    : SLOT_WORK;
      s.brush[0] = s.brush[1] = flat_shade_level + slot;
      s.facing[0] = s.facing[1] = cos_b;
      return s;
    }
    // Equal heights in pairs along one axis put all four corners in one plane, so both triangles
    // have the same normal. D then repeats the height of B or C, so the band test on A, B and C
    // holds for both.
    if ((hA == hB && hC == hD) || (hA == hC && hB == hD)) {
      PlainTriangle((static_cast<double>(hA) - hB) * ratio, static_cast<double>(hA) - hC, span,
                    Slot(0, 0, InBand(hA) && InBand(hB) && InBand(hC)), &s.brush[0], &s.facing[0]);
      s.brush[1] = s.brush[0];
      s.facing[1] = s.facing[0];
      return s;
    }
  }
  const int32_t code1 = MajorityColourCode(Code(aA), Code(aB), Code(aC));
  const int32_t code2 = MajorityColourCode(Code(aD), Code(aB), Code(aC));
  // A triangle counts as painted only when all three of its corners carry bit 0.
  const int painted1 = (aA & aB & aC & 1) != 0, painted2 = (aD & aB & aC & 1) != 0;
  if (flat) {
    // Triangle ABC decides the slot for the whole flat cell. If it yields none, -1 lets the cell
    // fall through, and DBC can still get a slot from its own marks.
    int32_t slot = -1;
    if (cut_sound_state == CUT_SOUND_INTERFERENCE) slot = SLOT_INTERFERENCE;
    else if (painted1) slot = SLOT_PENKI;
    else if (code1 != 0) slot = (code1 + 1) * SHADE_LEVELS;
    else if (InBand(hA)) slot = SLOT_DISCOLOURATION;
    if (slot >= 0) {
      s.brush[0] = s.brush[1] = flat_shade_level + slot;
      s.facing[0] = s.facing[1] = cos_b;
      return s;
    }
  }
  PlainTriangle((static_cast<double>(hA) - hB) * ratio, static_cast<double>(hA) - hC, span,
                Slot(painted1, code1, InBand(hA) && InBand(hB) && InBand(hC)), &s.brush[0], &s.facing[0]);
  // The differences run the same way as in the first triangle, C to D like A to B, so a plane cell
  // gives both triangles one normal.
  PlainTriangle((static_cast<double>(hC) - hD) * ratio, static_cast<double>(hB) - hD, span,
                Slot(painted2, code2, InBand(hD) && InBand(hB) && InBand(hC)), &s.brush[1], &s.facing[1]);
  return s;
}

// Comparing bits tells 0.0 from -0.0, which == would treat as equal.
uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

void RandomView(std::mt19937& rng) {
  std::uniform_real_distribution<float> a(0.0f, 360.0f), b(0.0f, 89.0f);
  view_state.view_angle_a = a(rng);
  view_state.view_angle_b = b(rng);
  UpdateViewRotation();
  // A light anywhere above the horizon, or straight above (the default).
  if (rng() % 3 == 0) {
    view_state.light_vector[0] = view_state.light_vector[1] = 0.0;
    view_state.light_vector[2] = 1.0;
  } else {
    std::normal_distribution<double> n(0.0, 1.0);
    // Braced initialisers are evaluated left to right, so the draws keep their order. The absolute
    // value keeps the light from pointing below the horizon.
    double l[3] = {n(rng), n(rng), std::fabs(n(rng))};
    const double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (int k = 0; k < 3; ++k) view_state.light_vector[k] = l[k] / len;
  }
}

class ShadeShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelInputs();
    settings.colour_mode = 0;
    settings.discolouration_mode = 0;
    cut_sound_state = 0;
  }
  // These globals outlive the test, so they are put back for whichever test runs next in the
  // process.
  void TearDown() override {
    FreeWorkGrid();
    cut_sound_state = 0;
    settings.discolouration_mode = 0;
    settings.colour_mode = 0;
  }
};

TEST_F(ShadeShortcutTest, LevelsEqualTheWholeComputationForRandomNormals) {
  std::mt19937 rng(11);
  std::normal_distribution<double> n(0.0, 1.0);
  int64_t highlit = 0, cases = 0;
  for (int view = 0; view < 200; ++view) {
    RandomView(rng);
    const double* eye = view_state.eye_vector;
    const double* light = view_state.light_vector;
    // The direction whose highlight is full: 2n - L along the eye.
    double hx = eye[0] + light[0], hy = eye[1] + light[1], hz = eye[2] + light[2];
    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl, hy /= hl, hz /= hl;
    for (int k = 0; k < 5000; ++k) {
      // Half anywhere (some facing down), half near the highlight, where the
      // level leaves the base and the shortcut must step aside.
      const double spread = k % 2 ? 1.0 : 0.02 * (k % 50);
      double v[3] = {n(rng), n(rng), n(rng)};
      // Even k spreads the normals by 0 to 0.96 around that direction; k = 0, 50, 100 hit it
      // exactly. Odd k keeps the free draw.
      if (k % 2 == 0) v[0] = hx + spread * v[0], v[1] = hy + spread * v[1], v[2] = hz + spread * v[2];
      const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const float nx = static_cast<float>(v[0] / len), ny = static_cast<float>(v[1] / len);
      const float nz = static_cast<float>(v[2] / len);
      // The reference never returns less than 0, so a level left unwritten fails the comparison.
      int32_t level = -1;
      ComputeShadeLevel(nx, ny, nz, &level);
      const int32_t want = PlainShadeLevel(nx, ny, nz);
      ASSERT_EQ(want, level) << "view " << view << " normal (" << nx << ", " << ny << ", " << nz << ")";
      // Normals facing down are left out, since clamping their negative base to 0 would look like
      // a highlight.
      highlit += want > static_cast<int32_t>(nz * 24.5) && nz > 0.0f;
      ++cases;
    }
  }
  // The highlight was met often, not only its absence.
  EXPECT_GT(highlit, cases / 10);
}

// Random cells of a grid whose heights repeat (levels of 0.25, flat
// stretches, slopes along one axis) or vary freely, with random marks,
// bands, colour modes, interference, spans and views, the view changing
// back and forth between cells so that remembered normals of another view
// would show.
TEST_F(ShadeShortcutTest, CellsEqualTheWholeComputation) {
  constexpr int32_t kN = 33;
  std::mt19937 rng(3);
  int64_t compared = 0;
  for (const double pitch : {0.1, 0.05, 1.0}) {
    MakeBlock(kN, kN, pitch, 10.0);
    work_state = WORK_SURFACE;
    for (int round = 0; round < 12; ++round) {
      // The remainders by 4, 3, 2 and 5 mix the settings over the rounds. Rounds 0 and 6 have no
      // marks and surface_state 0, so they stay in the unmarked branch; round 7 has marks and the
      // band on, which interference must override.
      const int kind = round % 4;
      std::uniform_real_distribution<float> free_h(7.0f, 10.0f);
      for (int32_t j = 0; j < kN; ++j)
        for (int32_t i = 0; i < kN; ++i) {
          float h = 10.0f;
          if (kind == 0) h = free_h(rng);
          else if (kind == 1) h = 10.0f - 0.25f * static_cast<float>(rng() % 6);
          else if (kind == 2) h = 10.0f - 0.013f * static_cast<float>((j * j) % 17);  // varies along y only
          else h = (i / 4 + j / 4) % 2 ? 8.0f : 10.0f - 0.5f * static_cast<float>(i % 3);
          grid_heights[static_cast<size_t>(i) + static_cast<size_t>(j) * kN] = h;
          uint8_t a = 0;
          if (round % 3 && rng() % 2) a = static_cast<uint8_t>(rng());
          grid_attributes[static_cast<size_t>(i) + static_cast<size_t>(j) * kN] = a;
        }
      surface_state = round % 2 ? 2 : 0;
      settings.colour_mode = round % 5 == 4 ? 1 : 0;
      settings.discolouration_mode = round % 3 == 1 ? 1 : 0;
      settings.discolouration_lower = 8.5f;
      // Round 1 uses steps of 0.25 down from 10, so 9.75 falls exactly on this limit and tests
      // that it is included.
      settings.discolouration_upper = 9.75f;
      cut_sound_state = round == 7 ? CUT_SOUND_INTERFERENCE : 0;
      // Only these vectors are swapped between cells; the view angles stay those of the last
      // RandomView call.
      struct Vectors {
        double eye[3], light[3];
      } main_view{}, other_view{};
      for (int k = 0; k < 4000; ++k) {
        if (k % 500 == 0) {
          RandomView(rng);
          std::memcpy(main_view.eye, view_state.eye_vector, sizeof main_view.eye);
          std::memcpy(main_view.light, view_state.light_vector, sizeof main_view.light);
          RandomView(rng);
          std::memcpy(other_view.eye, view_state.eye_vector, sizeof other_view.eye);
          std::memcpy(other_view.light, view_state.light_vector, sizeof other_view.light);
        }
        // Mostly the main view, another one now and then, then back.
        const Vectors& use = k % 97 == 0 ? other_view : main_view;
        std::memcpy(view_state.eye_vector, use.eye, sizeof use.eye);
        std::memcpy(view_state.light_vector, use.light, sizeof use.light);
        // Has to follow the swap of vectors, or flat cells would be expected at the level of the
        // view before.
        flat_shade_level = PlainShadeLevel(0.0f, 0.0f, 1.0f);
        const int32_t di = 1 + static_cast<int32_t>(rng() % 3), dj = rng() % 4 ? di : 1 + static_cast<int32_t>(rng() % 3);
        // The bound keeps the far corner on the grid: with di = 3, i is at most 29 and i + di at
        // most 32, the last node.
        const int32_t i = static_cast<int32_t>(rng() % (kN - di)), j = static_cast<int32_t>(rng() % (kN - dj));
        const CellShade want = PlainCell(i, i + di, di, j, j + dj, dj);
        CellShade got;
        ShadeCellQuad(i, i + di, di, j, j + dj, dj, &got);
        for (int t = 0; t < 2; ++t) {
          ASSERT_EQ(want.brush[t], got.brush[t]) << "pitch " << pitch << " round " << round << " cell " << k << " " << t;
          ASSERT_EQ(FloatBits(want.facing[t]), FloatBits(got.facing[t])) << "round " << round << " cell " << k;
        }
        // Only one triangle asked for: that one is the whole computation's.
        for (int32_t need = 1; need <= 2; ++need) {
          CellShade part;
          ShadeCellTriangles(i, i + di, di, j, j + dj, dj, need, &part);
          const int t = need - 1;
          ASSERT_EQ(want.brush[t], part.brush[t]) << "round " << round << " cell " << k << " need " << need;
          ASSERT_EQ(FloatBits(want.facing[t]), FloatBits(part.facing[t])) << "round " << round << " cell " << k;
        }
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 3 * 12 * 4000);
}

}  // namespace
