// Three-component vector helpers and the rounding rule used for every integer
// NC word the system writes.
#pragma once

void AddVectors(const double* a, const double* b, double* out);
void SubtractVectors(const double* a, const double* b, double* out);
void ComputeCrossProduct(const double* a, const double* b, double* out);
double ComputeDotProduct(const double* a, const double* b);
double ComputeVectorLength(const double* a);
double ComputePointDistance(const double* a, const double* b);

// Half away from zero: trunc(x + 0.5) for positive, trunc(x - 0.5) for negative.
// Values beyond the int range saturate instead of being undefined.
int RoundToNearest(double x);
long long RoundToNearest64(double x);

// Copies a 3-component point or vector.
inline void CopyPoint(const double* from, double* to) {
  for (int k = 0; k < 3; ++k) to[k] = from[k];
}
