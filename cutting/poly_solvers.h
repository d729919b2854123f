// Small complex-number helpers and the polynomial root solvers (linear,
// quadratic, Cardano's cubic, Ferrari's quartic) that the oval tool profile
// needs. Every solver returns how many roots it wrote into its output; the
// entries after that are left untouched and must not be read.
#pragma once

#include <cstdint>
#include <span>

struct Complex {
  double re = 0.0;
  double im = 0.0;
};

Complex ComplexAdd(Complex a, Complex b);
Complex ComplexSub(Complex a, Complex b);
double ComplexAbs(double re, double im);
// Principal square root: real part >= 0, imaginary part negative when the
// argument's imaginary part is <= 0.
Complex ComplexSqrt(Complex z);
// The principal root negated.
Complex ComplexSqrtNeg(Complex z);

// Root of a*x + b = 0; 0 when a = 0.
double SolveLinear(double a, double b);

// Coefficients from the highest power down. A leading coefficient of exactly
// 0 hands the lower-degree problem to the next smaller solver, which fills
// the first entries only. The output must hold at least the degree's count of
// entries (2, 3, 4); a shorter span gets nothing and the result is 0.
int32_t SolveQuadratic(double a2, double a1, double a0, std::span<Complex> roots);
int32_t SolveCubic(double a3, double a2, double a1, double a0, std::span<Complex> roots);
int32_t SolveQuartic(double a4, double a3, double a2, double a1, double a0,
                     std::span<Complex> roots);
