// Vector helpers and rounding.
#include "common/vector_math.h"

#include <climits>
#include <cmath>

// Works component by component on plain arrays of three doubles, which the caller must supply in
// full. The length and distance functions build on the dot product and the difference, and the int
// rounding builds on the 64-bit one.
void AddVectors(const double* a, const double* b, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k];
}

void SubtractVectors(const double* a, const double* b, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

void ComputeCrossProduct(const double* a, const double* b, double* out) {
  // Computed into temporaries so that out may alias a or b.
  double x = a[1] * b[2] - a[2] * b[1];
  double y = a[2] * b[0] - a[0] * b[2];
  double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

double ComputeDotProduct(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double ComputeVectorLength(const double* a) { return std::sqrt(ComputeDotProduct(a, a)); }

double ComputePointDistance(const double* a, const double* b) {
  double d[3];
  SubtractVectors(a, b, d);
  return ComputeVectorLength(d);
}

long long RoundToNearest64(double x) {
  if (std::isnan(x)) return 0;
  // 2.5 gives 3 and -2.5 gives -3.
  double r = x > 0 ? std::trunc(x + 0.5) : x < 0 ? std::trunc(x - 0.5) : 0.0;
  // The limit lies just below 2^63, about 9.223e18, so the cast further down cannot overflow.
  if (r >= 9.2e18) return LLONG_MAX;
  if (r <= -9.2e18) return LLONG_MIN;
  return static_cast<long long>(r);
}

int RoundToNearest(double x) {
  long long r = RoundToNearest64(x);
  // Checked after rounding, so 2147483647.6 becomes 2147483648 and saturates.
  if (r > INT_MAX) return INT_MAX;
  if (r < INT_MIN) return INT_MIN;
  return static_cast<int>(r);
}
