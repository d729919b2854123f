// NURBS blocks (G6.2 with knot word K, G132 with knot word Q): the reader
// that takes the block's lines into the curve arrays, the B-spline basis,
// the curve point, the span and curve lengths, and the hooks through which
// the run, the transforms and the path display reach the curve.
//
// A block that breaks the limits (order 1..16, at most 1000 control points)
// or that the program ends inside leaves the arrays as they were and hands
// out no motion; the first also sets NC error 8.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t NURBS_MAX_POINTS = 1000;
constexpr int32_t NURBS_MAX_ORDER = 16;
// Knots for the largest curve: point_count + order.
constexpr int32_t NURBS_MAX_KNOTS = NURBS_MAX_POINTS + NURBS_MAX_ORDER;
// The NC error of a NURBS block beyond the limits (alarm 108).
constexpr int32_t NC_ERROR_NURBS_LIMIT = 8;

struct NurbsCurve {
  int32_t order = 4;        // k, degree + 1
  int32_t point_count = 0;  // control points
  int32_t knot_count = 0;   // point_count + order
  char knot_letter = 'K';   // 'K' for G6.2, 'Q' for G132
  std::vector<double> point_x, point_y, point_z;  // program coordinates
  std::vector<double> weights;
  std::vector<double> knots;
  int32_t buffers_allocated = 0;
};
extern NurbsCurve nurbs_curve;

// Why the last block was refused: 0 not, 1 its order, 2 too many points.
extern int32_t nurbs_refusal;

void AllocNurbsBuffers();
void FreeNurbsBuffers();

// Reads the NURBS block that starts in the current block at `*cursor` (after
// its G word) and its following lines. Returns 1 when a whole curve was read
// (block_end_point is then its last control point), 0 when the block was
// refused or the program ended inside it (positions and arrays unchanged).
int ReadNurbsBlock(int32_t* cursor, const char* line, char knot_letter);

// The `order` basis functions that are non-zero on span `span` at t
// (Cox-de Boor; a term with a zero knot difference counts 0); out[j] belongs
// to control point span - order + 1 + j.
void EvalBSplineBasis(int order, const double* knots, int span, double t, double* out);

// The curve point of span `span` at t in program coordinates. Returns 0 and
// leaves `point` alone where the weighted basis sums to 0 (no point there).
int EvalNurbsPoint(int span, double t, double point[3]);

// The span range of the parameter domain, order - 1 .. knot_count - order - 1.
// Returns 0 when no curve is held.
int NurbsSpanRange(int32_t* first, int32_t* last);

// The length over one span: the 10 chords between its points at
// a + s (b - a) / 10; 0 for an empty span.
double ComputeNurbsSpanLength(int span);
// The sum over the non-empty spans of the domain.
double NurbsCurveLength();

// Fills the NURBS entries of the run hooks, the parser hook and the control
// point walk of the transforms.
void InstallNurbsHooks();
