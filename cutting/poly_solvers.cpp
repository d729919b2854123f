// Complex helpers and polynomial root solvers used by the oval tool profile.
// The constants and the order of the roots are part of the behaviour: the
// oval profile takes the first root that lies in range, so the order decides
// which junction is found.
#include "cutting/poly_solvers.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// Real cube root with the sign of its argument.
double SignedCubeRoot(double x) {
  const double r = std::pow(std::fabs(x), 0.3333333333333333);
  return x < 0.0 ? -r : r;
}

Complex ComplexMul(Complex a, Complex b) {
  return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex ComplexScale(Complex a, double k) { return Complex{a.re * k, a.im * k}; }

// |x^4 + A x^3 + B x^2 + C x + D| for a complex x (Horner).
double QuarticResidual(Complex x, double a, double b, double c, double d) {
  Complex v{1.0, 0.0};
  v = ComplexAdd(ComplexMul(v, x), Complex{a, 0.0});
  v = ComplexAdd(ComplexMul(v, x), Complex{b, 0.0});
  v = ComplexAdd(ComplexMul(v, x), Complex{c, 0.0});
  v = ComplexAdd(ComplexMul(v, x), Complex{d, 0.0});
  return ComplexAbs(v.re, v.im);
}

// Score of one candidate set: the residual of its first root with an exactly
// zero imaginary part. A set without such a root is scored by the largest
// residual of its four roots, so that the comparison still prefers the set
// that solves the equation.
double ScoreQuarticSet(const Complex set[4], double a, double b, double c, double d,
                       bool* has_real) {
  for (int k = 0; k < 4; ++k) {
    if (set[k].im == 0.0) {
      *has_real = true;
      return QuarticResidual(set[k], a, b, c, d);
    }
  }
  *has_real = false;
  double worst = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double r = QuarticResidual(set[k], a, b, c, d);
    if (!(r <= worst)) worst = r;  // NaN counts as worst
  }
  return worst;
}

// The four Ferrari roots for a given square root s1 of 2z - p.
void FerrariSet(Complex s1, double z, Complex s2, double shift, Complex out[4]) {
  const Complex s1sq = ComplexMul(s1, s1);
  const Complex zc{z, 0.0};
  const Complex w1 = ComplexSqrt(ComplexSub(s1sq, ComplexScale(ComplexAdd(zc, s2), 4.0)));
  const Complex w2 = ComplexSqrt(ComplexSub(s1sq, ComplexScale(ComplexSub(zc, s2), 4.0)));
  const Complex neg_s1{-s1.re, -s1.im};
  out[0] = ComplexScale(ComplexAdd(s1, w1), 0.5);
  out[1] = ComplexScale(ComplexSub(s1, w1), 0.5);
  out[2] = ComplexScale(ComplexAdd(neg_s1, w2), 0.5);
  out[3] = ComplexScale(ComplexSub(neg_s1, w2), 0.5);
  for (int k = 0; k < 4; ++k) out[k].re -= shift;
}

}  // namespace

Complex ComplexAdd(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }

Complex ComplexSub(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }

double ComplexAbs(double re, double im) { return std::sqrt(re * re + im * im); }

Complex ComplexSqrt(Complex z) {
  const double m = ComplexAbs(z.re, z.im);
  // max() keeps rounding from handing a tiny negative value to sqrt
  double re = std::sqrt(std::fmax(0.0, (m + z.re) * 0.5));
  double im = std::sqrt(std::fmax(0.0, (m - z.re) * 0.5));
  if (z.im <= 0.0) im = -im;
  if (im == 0.0) im = 0.0;  // no negative zero: callers test for exactly 0
  return Complex{re, im};
}

Complex ComplexSqrtNeg(Complex z) {
  const Complex r = ComplexSqrt(z);
  return Complex{-r.re, r.im == 0.0 ? 0.0 : -r.im};
}

double SolveLinear(double a, double b) {
  if (a == 0.0) return 0.0;
  return -b / a;
}

int32_t SolveQuadratic(double a2, double a1, double a0, std::span<Complex> roots) {
  if (a2 == 0.0) {
    // Linear: one root, none when the equation has no x at all.
    if (roots.size() < 1 || a1 == 0.0) return 0;
    roots[0] = Complex{SolveLinear(a1, a0), 0.0};
    return 1;
  }
  if (roots.size() < 2) return 0;
  const double d = a1 / a2;
  const double disc = d * d - 4.0 * a0 / a2;
  if (disc >= 0.0) {
    const double sq = std::sqrt(disc);
    roots[0] = Complex{sq / 2.0 - d / 2.0, 0.0};
    roots[1] = Complex{-d / 2.0 - sq / 2.0, 0.0};
  } else {
    const double sq = std::sqrt(-disc) / 2.0;
    roots[0] = Complex{-d / 2.0, sq};
    roots[1] = Complex{-d / 2.0, -sq};
  }
  return 2;
}

int32_t SolveCubic(double a3, double a2, double a1, double a0, std::span<Complex> roots) {
  if (a3 == 0.0) return SolveQuadratic(a2, a1, a0, roots);
  if (roots.size() < 3) return 0;
  const double A = a2 / a3;
  const double B = a1 / a3;
  const double C = a0 / a3;
  if (C == 0.0) {
    // x (x^2 + A x + B) = 0: the roots are returned as they are.
    roots[0] = Complex{0.0, 0.0};
    SolveQuadratic(1.0, A, B, roots.subspan(1, 2));
    return 3;
  }
  const double Q = (3.0 * B - A * A) * 0.1111111111111111;
  const double S = (2.0 * A * A * A - 9.0 * A * B + 27.0 * C) * 0.018518518518518517;
  const double disc = S * S + Q * Q * Q;
  if (std::fabs(disc) > kEpsilon) {
    if (disc >= 0.0) {
      const double sq = std::sqrt(disc);
      const double u = SignedCubeRoot(sq - S);
      const double v = SignedCubeRoot(-S - sq);
      const double im = (u - v) * 1.7320508075688772 / 2.0;
      roots[0] = Complex{u + v, 0.0};
      roots[1] = Complex{-(u + v) / 2.0, im};
      roots[2] = Complex{-(u + v) / 2.0, -im};
      // the positive imaginary part first
      if (im < 0.0) {
        roots[1].im = -im;
        roots[2].im = im;
      }
    } else {
      const double m = std::sqrt(-Q);
      // rounding can push the cosine just outside [-1, 1]
      double c = -S / std::sqrt(-Q * Q * Q);
      if (c > 1.0) c = 1.0;
      if (c < -1.0) c = -1.0;
      const double t = std::acos(c) / 3.0;
      roots[0] = Complex{2.0 * m * std::cos(t), 0.0};
      roots[1] = Complex{-2.0 * m * std::cos(t + 1.0471975511965976), 0.0};
      roots[2] = Complex{-2.0 * m * std::cos(t - 1.0471975511965976), 0.0};
    }
  } else {
    const double w = SignedCubeRoot(-S);
    roots[0] = Complex{2.0 * w, 0.0};
    roots[1] = Complex{-w, 0.0};
    roots[2] = Complex{-w, 0.0};
  }
  const double shift = A / 3.0;
  for (int k = 0; k < 3; ++k) roots[k].re -= shift;
  return 3;
}

int32_t SolveQuartic(double a4, double a3, double a2, double a1, double a0,
                     std::span<Complex> roots) {
  if (a4 == 0.0) return SolveCubic(a3, a2, a1, a0, roots);
  if (roots.size() < 4) return 0;
  const double A = a3 / a4;
  const double B = a2 / a4;
  const double C = a1 / a4;
  const double D = a0 / a4;
  const double p = B - 0.375 * A * A;
  const double q = (0.125 * A * A - 0.5 * B) * A + C;
  const double r = ((0.0625 * B - 0.01171875 * A * A) * A - 0.25 * C) * A + D;

  Complex resolvent[3];
  const int32_t n = SolveCubic(1.0, -p / 2.0, -r, (4.0 * p * r - q * q) / 8.0, resolvent);
  const double z = n > 0 ? resolvent[0].re : 0.0;  // the first cubic root is always real
  const double shift = A / 4.0;

  const Complex s2 = ComplexSqrt(Complex{z * z - r, 0.0});
  Complex first[4];
  FerrariSet(ComplexSqrt(Complex{2.0 * z - p, 0.0}), z, s2, shift, first);
  bool first_real = false;
  const double first_score = ScoreQuarticSet(first, A, B, C, D, &first_real);
  if (first_real && first_score <= kEpsilon) {
    for (int k = 0; k < 4; ++k) roots[k] = first[k];
    return 4;
  }
  Complex second[4];
  FerrariSet(ComplexSqrtNeg(Complex{2.0 * z - p, 0.0}), z, s2, shift, second);
  bool second_real = false;
  const double second_score = ScoreQuarticSet(second, A, B, C, D, &second_real);
  const bool take_second =
      (second_real && second_score <= kEpsilon) || second_score < first_score ||
      (std::isnan(first_score) && !std::isnan(second_score));
  const Complex* chosen = take_second ? second : first;
  for (int k = 0; k < 4; ++k) roots[k] = chosen[k];
  return 4;
}
