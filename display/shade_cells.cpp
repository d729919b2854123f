// Shade levels and the brushes of one drawn cell.
#include "display/shade_cells.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/types_grid.h"
#include "common/types_run.h"
#include "common/types_settings.h"
#include "common/types_view.h"

// Turns the four corners of a drawn cell into a brush index and a facing value for each of its two
// triangles. ShadeCellQuad reads heights and attribute bits, chooses a colour slot per triangle
// and adds a shade level to it. Flat cells take that level from flat_shade_level, while sloped
// ones get it from ComputeShadeLevel through their normal. The results depend on the global view,
// settings and cutting state at the time of the call.
int32_t flat_shade_level = 25;

namespace {

struct Corner {
  float h;
  uint8_t a;
};

Corner NodeAt(int32_t i, int32_t j) {
  const size_t idx = static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(grid_nx);
  // A grid without attributes reads as unmarked. The indices are not checked, so they must lie
  // inside the grid.
  return Corner{grid_heights[idx], grid_attributes ? grid_attributes[idx] : uint8_t{0}};
}

bool InBand(float h) {
  // Both limits belong to the band.
  return settings.discolouration_mode == 1 && settings.discolouration_lower <= h &&
         h <= settings.discolouration_upper;
}

// The slot of a triangle: interference over paint over code over band.
int32_t TriangleSlot(int painted, int32_t code, bool band) {
  if (cut_sound_state == CUT_SOUND_INTERFERENCE) return SLOT_INTERFERENCE;
  if (painted) return SLOT_PENKI;
  // Code 0 means no colour; code 2, for example, starts at 3 * SHADE_LEVELS.
  if (code != 0) return (code + 1) * SHADE_LEVELS;
  if (band) return SLOT_DISCOLOURATION;
  return SLOT_WORK;
}

// The view the memo below was filled under: a change of the eye or the
// light empties it.
struct ShadeView {
  uint64_t eye[3] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
  uint64_t light[3] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
};

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Facing and shade level of the normals met last, keyed by the exact bits of
// their unnormalised components: a height map repeats its slopes (flat
// floors, surfaces that vary along one axis, both halves of a plane cell),
// and the result is a function of the key and the view alone.
struct TriangleMemoEntry {
  uint64_t d = ~uint64_t{0}, e = ~uint64_t{0}, span = ~uint64_t{0};
  float facing = 0.0f;
  int32_t level = 0;
};
constexpr size_t kMemoSize = 256;
struct TriangleMemo {
  ShadeView view;
  TriangleMemoEntry entries[kMemoSize];
};
thread_local TriangleMemo triangle_memo;

// Empties the memo when the eye or the light moved since it was filled.
void CheckMemoView() {
  TriangleMemo& m = triangle_memo;
  const double* eye = view_state.eye_vector;
  const double* light = view_state.light_vector;
  bool same = true;
  for (int k = 0; k < 3; ++k) same = same && m.view.eye[k] == Bits(eye[k]) && m.view.light[k] == Bits(light[k]);
  if (same) return;
  for (int k = 0; k < 3; ++k) {
    m.view.eye[k] = Bits(eye[k]);
    m.view.light[k] = Bits(light[k]);
  }
  for (TriangleMemoEntry& e : m.entries) e = TriangleMemoEntry{};
}

// Normal (d, e, span) normalised, its facing and, when it faces the viewer,
// its brush. CheckMemoView must have run for the current view.
void ShadeTriangle(double d, double e, double span, int32_t slot, int32_t* brush, float* facing) {
  const uint64_t kd = Bits(d), ke = Bits(e), ks = Bits(span);
  TriangleMemoEntry& m =
      triangle_memo.entries[((kd * 0x9E3779B97F4A7C15ull) ^ (ke * 0xC2B2AE3D27D4EB4Full) ^ ks) >> 56];
  if (m.d != kd || m.e != ke || m.span != ks) {
    const double len = std::sqrt(d * d + e * e + span * span);
    const float nx = static_cast<float>(d / len);
    const float ny = static_cast<float>(e / len);
    const float nz = static_cast<float>(span / len);
    const double* eye = view_state.eye_vector;
    m.facing = static_cast<float>(nx * eye[0] + ny * eye[1] + nz * eye[2]);
    m.level = 0;
    if (m.facing > 0.0f) ComputeShadeLevel(nx, ny, nz, &m.level);
    m.d = kd;
    m.e = ke;
    m.span = ks;
  }
  *facing = m.facing;
  *brush = m.facing > 0.0f ? m.level + slot : SHADE_BRUSH_UNSET;
}

inline int32_t Majority(int32_t a, int32_t b, int32_t c) {
  if (a != 0 && (a == b || a == c)) return a;
  if (b != 0 && b == c) return b;
  const int nonzero = (a != 0) + (b != 0) + (c != 0);
  if (nonzero == 1) return a + b + c;
  return 0;
}

// Below this share of |r|² for t² (by base level), (49 - base)·t⁸ stays
// under 1 - 4e-9 and the level is the base: the highlight needs no root.
struct HighlightBounds {
  double t2_share[25];
  HighlightBounds() {
    for (int b = 0; b < 25; ++b) t2_share[b] = std::pow(49.0 - b, -0.25) * (1.0 - 1e-9);
  }
};
const HighlightBounds highlight_bounds;

}  // namespace

void ComputeShadeLevel(float nx, float ny, float nz, int32_t* level) {
  const double n[3] = {nx, ny, nz};
  const double* light = view_state.light_vector;
  const double* eye = view_state.eye_vector;
  const int32_t base = static_cast<int32_t>(n[2] * 24.5);
  double r[3];
  for (int k = 0; k < 3; ++k) r[k] = 2.0 * n[k] - light[k];
  double t = r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2];
  int32_t out = base;
  if (t > 0.0) {
    const double rr = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    if (base < 0 || base > 24 || !(t * t < highlight_bounds.t2_share[base] * rr)) {
      t /= std::sqrt(rr);
      const double t2 = t * t, t4 = t2 * t2;
      const double v = base + (49 - base) * (t4 * t4);
      out = v >= 49.0 ? 49 : static_cast<int32_t>(v);
    }
  }
  // Downward normals (never from a height map) still give a valid brush.
  *level = out < 0 ? 0 : out;
}

int32_t CornerColourCode(uint8_t a) {
  // Bits 1 to 3 hold the code in mode 0, bits 4 and 5 in the other modes. The value 0x26 gives 3
  // in the first case and 2 in the second.
  if (settings.colour_mode == 0) return (a >> 1) & 7;
  return (a >> 4) & 3;
}

int32_t MajorityColourCode(int32_t a, int32_t b, int32_t c) { return Majority(a, b, c); }

void ShadeCellTriangles(int32_t i, int32_t i2, int32_t di, int32_t j, int32_t j2, int32_t dj, int32_t need,
                        CellShade* out) {
  const Corner A = NodeAt(i, j), B = NodeAt(i2, j), C = NodeAt(i, j2), D = NodeAt(i2, j2);
  const float cos_b = static_cast<float>(view_state.eye_vector[2]);
  const bool flat = A.h == B.h && A.h == C.h && A.h == D.h;
  const double span = di * grid_pitch;
  const double ratio = di != dj ? static_cast<double>(di) / dj : 1.0;
  CheckMemoView();

  if (surface_state <= 0 && (A.a | B.a | C.a | D.a) == 0) {
    if (flat) {
      const int32_t slot = cut_sound_state == CUT_SOUND_INTERFERENCE ? SLOT_INTERFERENCE
                           : InBand(A.h)                            ? SLOT_DISCOLOURATION
                                                                    : SLOT_WORK;
      out->brush[0] = out->brush[1] = flat_shade_level + slot;
      out->facing[0] = out->facing[1] = cos_b;
      return;
    }
    if ((A.h == B.h && C.h == D.h) || (A.h == C.h && B.h == D.h)) {
      const bool band = InBand(A.h) && InBand(B.h) && InBand(C.h);
      ShadeTriangle((static_cast<double>(A.h) - B.h) * ratio, static_cast<double>(A.h) - C.h, span,
                    TriangleSlot(0, 0, band), &out->brush[0], &out->facing[0]);
      out->brush[1] = out->brush[0];
      out->facing[1] = out->facing[0];
      return;
    }
  }

  const int32_t kA = CornerColourCode(A.a), kB = CornerColourCode(B.a);
  const int32_t kC = CornerColourCode(C.a), kD = CornerColourCode(D.a);
  const int32_t code1 = Majority(kA, kB, kC);
  const int painted1 = (A.a & B.a & C.a & 1) != 0;

  if (flat) {
    int32_t slot = -1;
    if (cut_sound_state == CUT_SOUND_INTERFERENCE) slot = SLOT_INTERFERENCE;
    else if (painted1) slot = SLOT_PENKI;
    else if (code1 != 0) slot = (code1 + 1) * SHADE_LEVELS;
    else if (InBand(A.h)) slot = SLOT_DISCOLOURATION;
    if (slot >= 0) {
      out->brush[0] = out->brush[1] = flat_shade_level + slot;
      out->facing[0] = out->facing[1] = cos_b;
      return;
    }
    // No mark on triangle 1: shaded as a sloped cell, so triangle 2 keeps its own.
  }

  out->brush[0] = out->brush[1] = SHADE_BRUSH_UNSET;
  out->facing[0] = out->facing[1] = 0.0f;
  if (need & 1) {
    const bool band1 = InBand(A.h) && InBand(B.h) && InBand(C.h);
    ShadeTriangle((static_cast<double>(A.h) - B.h) * ratio, static_cast<double>(A.h) - C.h, span,
                  TriangleSlot(painted1, code1, band1), &out->brush[0], &out->facing[0]);
  }
  if (need & 2) {
    const int32_t code2 = Majority(kD, kB, kC);
    const int painted2 = (D.a & B.a & C.a & 1) != 0;
    const bool band2 = InBand(D.h) && InBand(B.h) && InBand(C.h);
    ShadeTriangle((static_cast<double>(C.h) - D.h) * ratio, static_cast<double>(B.h) - D.h, span,
                  TriangleSlot(painted2, code2, band2), &out->brush[1], &out->facing[1]);
  }
}

void ShadeCellQuad(int32_t i, int32_t i2, int32_t di, int32_t j, int32_t j2, int32_t dj, CellShade* out) {
  ShadeCellTriangles(i, i2, di, j, j2, dj, 3, out);
}
