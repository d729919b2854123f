// STL images for the import and export suites: facet lists written as ASCII
// or binary (either byte order), generated height fields, and a reader of
// binary STL for the closed-mesh checks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct TestFacet {
  float n[3];
  float v[3][3];
};

inline std::string FormatTestNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.17g", v);
  return buf;
}

// Exact ASCII: every float printed so that it reads back as the same value.
inline std::string MakeAsciiStl(const std::vector<TestFacet>& facets) {
  std::string s = "solid test\n";
  for (const auto& f : facets) {
    s += "  facet normal " + FormatTestNumber(f.n[0]) + " " + FormatTestNumber(f.n[1]) + " " +
         FormatTestNumber(f.n[2]) + "\n    outer loop\n";
    for (const auto& v : f.v)
      s += "      vertex " + FormatTestNumber(v[0]) + " " + FormatTestNumber(v[1]) + " " + FormatTestNumber(v[2]) + "\n";
    s += "    endloop\n  endfacet\n";
  }
  return s + "endsolid test\n";
}

inline void AppendWord(std::string* s, uint32_t u, bool swapped) {
  for (int k = 0; k < 4; ++k) s->push_back(static_cast<char>((u >> (8 * (swapped ? 3 - k : k))) & 0xFF));
}
inline void AppendFloatWord(std::string* s, float f, bool swapped) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  AppendWord(s, u, swapped);
}

inline std::string MakeBinaryStl(const std::vector<TestFacet>& facets, bool swapped, uint32_t count_override = ~0u) {
  std::string s(80, ' ');
  AppendWord(&s, count_override == ~0u ? static_cast<uint32_t>(facets.size()) : count_override, swapped);
  for (const auto& f : facets) {
    for (float x : f.n) AppendFloatWord(&s, x, swapped);
    for (const auto& v : f.v)
      for (float x : v) AppendFloatWord(&s, x, swapped);
    s.push_back(0);
    s.push_back(0);
  }
  return s;
}

// A height field z(x, y) sampled on an n x n vertex grid from (x0, y0) with
// spacing d, two facets per cell, normals left 0 (the reader computes them).
template <class F>
std::vector<TestFacet> MakeHeightField(int n, double x0, double y0, double d, F z) {
  std::vector<TestFacet> out;
  auto P = [&](int i, int j, float* p) {
    p[0] = static_cast<float>(x0 + i * d);
    p[1] = static_cast<float>(y0 + j * d);
    p[2] = static_cast<float>(z(x0 + i * d, y0 + j * d));
  };
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      TestFacet a{}, b{};
      P(i, j, a.v[0]);
      P(i + 1, j, a.v[1]);
      P(i + 1, j + 1, a.v[2]);
      P(i, j, b.v[0]);
      P(i + 1, j + 1, b.v[1]);
      P(i, j + 1, b.v[2]);
      out.push_back(a);
      out.push_back(b);
    }
  return out;
}

// The facets of a binary STL image (little-endian or swapped), or empty.
inline std::vector<TestFacet> ReadBinaryStlFacets(const std::string& s, bool swapped = false) {
  std::vector<TestFacet> out;
  if (s.size() < 84) return out;
  auto word = [&](size_t at) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
      u |= uint32_t(static_cast<unsigned char>(s[at + (swapped ? 3 - k : k)])) << (8 * k);
    return u;
  };
  const uint32_t count = word(80);
  if (s.size() != 84 + size_t{50} * count) return out;
  for (uint32_t t = 0; t < count; ++t) {
    TestFacet f;
    float w[12];
    for (int k = 0; k < 12; ++k) {
      uint32_t u = word(84 + size_t{50} * t + 4 * k);
      std::memcpy(&w[k], &u, 4);
    }
    std::memcpy(f.n, w, 12);
    std::memcpy(f.v, w + 3, 36);
    out.push_back(f);
  }
  return out;
}
