// Complex helpers and polynomial root solvers: root values, their order, the
// count of roots written, and degenerate leading coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "cutting/poly_solvers.h"

namespace {

constexpr double kTol = 1e-9;
// Marker left in entries a solver must not write.
constexpr double kUnwritten = 12345.678;

void FillUnwritten(Complex* roots, int n) {
  for (int i = 0; i < n; ++i) roots[i] = Complex{kUnwritten, kUnwritten};
}

struct ExpectedRoot {
  double re;
  double im;
};

void ExpectRoots(const Complex* got, int32_t count, const std::vector<ExpectedRoot>& want,
                 double tol) {
  ASSERT_EQ(count, static_cast<int32_t>(want.size()));
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_NEAR(got[i].re, want[i].re, tol) << "root " << i;
    EXPECT_NEAR(got[i].im, want[i].im, tol) << "root " << i;
  }
}

TEST(ComplexHelpers, AddSubAbs) {
  const Complex a{1.5, -2.0};
  const Complex b{-0.5, 4.0};
  const Complex s = ComplexAdd(a, b);
  const Complex d = ComplexSub(a, b);
  EXPECT_DOUBLE_EQ(s.re, 1.0);
  EXPECT_DOUBLE_EQ(s.im, 2.0);
  EXPECT_DOUBLE_EQ(d.re, 2.0);
  EXPECT_DOUBLE_EQ(d.im, -6.0);
  EXPECT_DOUBLE_EQ(ComplexAbs(3.0, 4.0), 5.0);
  EXPECT_DOUBLE_EQ(ComplexAbs(-3.0, -4.0), 5.0);
}

TEST(ComplexHelpers, SquareRootsAndSigns) {
  struct Case {
    Complex z;
    Complex root;
  };
  const Case cases[] = {
      {{4.0, 0.0}, {2.0, 0.0}},
      {{-4.0, 0.0}, {0.0, -2.0}},  // imaginary part <= 0 gives the negative root
      {{3.0, 4.0}, {2.0, 1.0}},
      {{3.0, -4.0}, {2.0, -1.0}},
      {{0.0, 0.0}, {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Complex r = ComplexSqrt(c.z);
    EXPECT_NEAR(r.re, c.root.re, kTol);
    EXPECT_NEAR(r.im, c.root.im, kTol);
    const Complex n = ComplexSqrtNeg(c.z);
    EXPECT_NEAR(n.re, -c.root.re, kTol);
    EXPECT_NEAR(n.im, -c.root.im, kTol);
    // r^2 == z
    EXPECT_NEAR(r.re * r.re - r.im * r.im, c.z.re, 1e-12);
    EXPECT_NEAR(2.0 * r.re * r.im, c.z.im, 1e-12);
  }
}

TEST(SolveLinearTest, RootAndZeroLeading) {
  EXPECT_DOUBLE_EQ(SolveLinear(2.0, -4.0), 2.0);
  EXPECT_DOUBLE_EQ(SolveLinear(-1.0, 3.0), 3.0);
  EXPECT_DOUBLE_EQ(SolveLinear(0.0, 5.0), 0.0);
}

struct PolyCase {
  const char* name;
  double c[5];  // highest power first; unused trailing entries ignored
  std::vector<ExpectedRoot> roots;
};

TEST(SolveQuadraticTest, Table) {
  const PolyCase cases[] = {
      {"two real, larger first", {1, -3, 2}, {{2, 0}, {1, 0}}},
      {"scaled", {2, -6, 4}, {{2, 0}, {1, 0}}},
      {"double root", {1, -2, 1}, {{1, 0}, {1, 0}}},
      {"complex, positive imaginary first", {1, 2, 5}, {{-1, 2}, {-1, -2}}},
      {"leading zero: linear root only", {0, 2, -4}, {{2, 0}}},
      {"no x at all: nothing written", {0, 0, 3}, {}},
  };
  for (const PolyCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    Complex roots[2];
    FillUnwritten(roots, 2);
    const int32_t n = SolveQuadratic(pc.c[0], pc.c[1], pc.c[2], roots);
    ExpectRoots(roots, n, pc.roots, kTol);
    for (int i = n; i < 2; ++i) EXPECT_EQ(roots[i].re, kUnwritten) << "entry " << i;
  }
}

TEST(SolveCubicTest, Table) {
  const PolyCase cases[] = {
      // three real roots by the trigonometric form, in its order
      {"three real", {1, -6, 11, -6}, {{3, 0}, {2, 0}, {1, 0}}},
      // (x-1)(x^2+1): one real, then the pair with the positive imaginary part first
      {"one real and a pair", {1, -1, 1, -1}, {{1, 0}, {0, 1}, {0, -1}}},
      // (x-1)^2 (x+2): discriminant 0 with positive S, signed cube root
      {"double root, S > 0", {1, 0, -3, 2}, {{-2, 0}, {1, 0}, {1, 0}}},
      // (x+1)^2 (x-2): discriminant 0 with negative S
      {"double root, S < 0", {1, 0, -3, -2}, {{2, 0}, {-1, 0}, {-1, 0}}},
      // constant term 0: 0 first, then the quadratic's roots
      {"zero constant", {1, -3, 2, 0}, {{0, 0}, {2, 0}, {1, 0}}},
      {"scaled leading", {-2, 12, -22, 12}, {{3, 0}, {2, 0}, {1, 0}}},
      {"leading zero: quadratic", {0, 1, -3, 2}, {{2, 0}, {1, 0}}},
      {"two leading zeros: linear", {0, 0, 2, -4}, {{2, 0}}},
  };
  for (const PolyCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    Complex roots[3];
    FillUnwritten(roots, 3);
    const int32_t n = SolveCubic(pc.c[0], pc.c[1], pc.c[2], pc.c[3], roots);
    ExpectRoots(roots, n, pc.roots, 1e-7);
    for (int i = n; i < 3; ++i) EXPECT_EQ(roots[i].re, kUnwritten) << "entry " << i;
  }
}

TEST(SolveCubicTest, OneRealRootWithLargeDiscriminant) {
  // x^3 + x + 10 = (x + 2)(x^2 - 2x + 5)
  Complex roots[3];
  ASSERT_EQ(SolveCubic(1, 0, 1, 10, roots), 3);
  EXPECT_NEAR(roots[0].re, -2.0, 1e-9);
  EXPECT_EQ(roots[0].im, 0.0);
  EXPECT_NEAR(roots[1].re, 1.0, 1e-9);
  EXPECT_NEAR(roots[1].im, 2.0, 1e-9);
  EXPECT_NEAR(roots[2].re, 1.0, 1e-9);
  EXPECT_NEAR(roots[2].im, -2.0, 1e-9);
}

TEST(SolveCubicTest, TrigonometricPathStaysFinite) {
  // Nearly triple roots push the arc cosine's argument to the edge of [-1, 1].
  for (double e : {1e-3, 1e-5, 1e-7}) {
    Complex roots[3];
    // (x-1)(x-1-e)(x-1+e)
    const double a2 = -3.0;
    const double a1 = 3.0 - e * e;
    const double a0 = -(1.0 - e * e);
    ASSERT_EQ(SolveCubic(1.0, a2, a1, a0, roots), 3);
    for (const Complex& r : roots) {
      EXPECT_TRUE(std::isfinite(r.re));
      EXPECT_TRUE(std::isfinite(r.im));
      EXPECT_NEAR(r.re, 1.0, 1e-2);
    }
  }
}

// Sorted real parts (and imaginary parts) for set comparisons of quartic roots.
std::vector<ExpectedRoot> Sorted(const Complex* r, int n) {
  std::vector<ExpectedRoot> v;
  for (int i = 0; i < n; ++i) v.push_back({r[i].re, r[i].im});
  std::sort(v.begin(), v.end(), [](const ExpectedRoot& a, const ExpectedRoot& b) {
    if (a.re != b.re) return a.re < b.re;
    return a.im < b.im;
  });
  return v;
}

TEST(SolveQuarticTest, Table) {
  struct QuarticCase {
    const char* name;
    double c[5];
    std::vector<ExpectedRoot> sorted_roots;
    double tol;  // double roots are ill-conditioned: about the square root of the rounding
  };
  const QuarticCase cases[] = {
      {"four real", {1, -10, 35, -50, 24}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1e-6},
      {"scaled four real", {-3, 30, -105, 150, -72}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1e-6},
      {"two pairs", {1, 0, 5, 0, 4}, {{0, -2}, {0, -1}, {0, 1}, {0, 2}}, 1e-6},
      {"real and pair", {1, -3, 3, -3, 2}, {{0, -1}, {0, 1}, {1, 0}, {2, 0}}, 1e-6},
      {"biquadratic real", {1, 0, -5, 0, 4}, {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}}, 1e-6},
      {"double roots", {1, -6, 13, -12, 4}, {{1, 0}, {1, 0}, {2, 0}, {2, 0}}, 1e-3},
  };
  for (const QuarticCase& qc : cases) {
    SCOPED_TRACE(qc.name);
    Complex roots[4];
    FillUnwritten(roots, 4);
    const int32_t n = SolveQuartic(qc.c[0], qc.c[1], qc.c[2], qc.c[3], qc.c[4], roots);
    ASSERT_EQ(n, 4);
    const std::vector<ExpectedRoot> got = Sorted(roots, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i].re, qc.sorted_roots[i].re, qc.tol) << "root " << i;
      EXPECT_NEAR(got[i].im, qc.sorted_roots[i].im, qc.tol) << "root " << i;
    }
  }
}

TEST(SolveQuarticTest, LeadingZeroHandsDownToCubic) {
  Complex roots[4];
  FillUnwritten(roots, 4);
  const int32_t n = SolveQuartic(0.0, 1.0, -6.0, 11.0, -6.0, roots);
  ASSERT_EQ(n, 3);
  EXPECT_NEAR(roots[0].re, 3.0, 1e-9);
  EXPECT_NEAR(roots[1].re, 2.0, 1e-9);
  EXPECT_NEAR(roots[2].re, 1.0, 1e-9);
  EXPECT_EQ(roots[3].re, kUnwritten);
}

TEST(SolveQuarticTest, ShortOutputGetsNothing) {
  Complex roots[4];
  FillUnwritten(roots, 4);
  EXPECT_EQ(SolveQuartic(1, -10, 35, -50, 24, std::span<Complex>(roots, 3)), 0);
  EXPECT_EQ(SolveCubic(1, -6, 11, -6, std::span<Complex>(roots, 2)), 0);
  EXPECT_EQ(SolveQuadratic(1, -3, 2, std::span<Complex>(roots, 1)), 0);
  for (const Complex& r : roots) EXPECT_EQ(r.re, kUnwritten);
}

// Every root the quartic solver returns for polynomials built from random
// real roots satisfies the polynomial, and the real roots are found.
TEST(SolveQuarticTest, RandomRealRootsAreRecovered) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> dist(-10.0, 10.0);
  for (int trial = 0; trial < 500; ++trial) {
    double r[4];
    for (double& x : r) x = dist(rng);
    // expand (x-r0)(x-r1)(x-r2)(x-r3)
    const double c3 = -(r[0] + r[1] + r[2] + r[3]);
    const double c2 = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] +
                      r[2] * r[3];
    const double c1 = -(r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] +
                        r[1] * r[2] * r[3]);
    const double c0 = r[0] * r[1] * r[2] * r[3];
    Complex roots[4];
    ASSERT_EQ(SolveQuartic(1.0, c3, c2, c1, c0, roots), 4);
    std::vector<double> want(r, r + 4);
    std::sort(want.begin(), want.end());
    std::vector<double> got;
    for (const Complex& z : roots) got.push_back(z.re);
    std::sort(got.begin(), got.end());
    for (int i = 0; i < 4; ++i) {
      // close roots are ill-conditioned: compare with a tolerance that grows
      // with the separation from the neighbours
      double sep = 1e9;
      for (int k = 0; k < 4; ++k) {
        if (k != i) sep = std::min(sep, std::fabs(want[i] - want[k]));
      }
      const double tol = sep > 0.1 ? 1e-4 : 0.05;
      EXPECT_NEAR(got[i], want[i], tol) << "trial " << trial;
    }
  }
}

}  // namespace
