// Shading of the drawn cells: the shade level of a surface normal (the light
// shapes only the highlight, the diffuse part follows the slope) and the two
// brushes and facings of one drawn cell from its corner heights and marks.
#pragma once

#include <cstdint>

#include "display/gdi_objects.h"

// A triangle that faces away gets this brush; it is never drawn.
constexpr int32_t SHADE_BRUSH_UNSET = -1;

// The shade level of a horizontal face, recomputed at every full render.
extern int32_t flat_shade_level;

// Level 0..49 of a unit normal under light_vector and eye_vector.
void ComputeShadeLevel(float nx, float ny, float nz, int32_t* level);

// One drawn cell with corner nodes A = (i, j), B = (i2, j), C = (i, j2),
// D = (i2, j2), spanning di x dj nodes. Triangle 1 is (A, B, C), triangle 2
// (B, C, D). A facing <= 0 means the triangle faces away (its brush is
// SHADE_BRUSH_UNSET).
struct CellShade {
  int32_t brush[2];
  float facing[2];
};
void ShadeCellQuad(int32_t i, int32_t i2, int32_t di, int32_t j, int32_t j2, int32_t dj, CellShade* out);
// The same for only the triangles in `need` (bit 0 triangle 1, bit 1
// triangle 2), for a drawing that knows the other covers no pixel. The other
// triangle gets either its own shade (where the cell's two triangles share
// one) or no brush and facing 0; drawn with the usual rules, both give the
// pixels of the needed triangles.
void ShadeCellTriangles(int32_t i, int32_t i2, int32_t di, int32_t j, int32_t j2, int32_t dj, int32_t need,
                        CellShade* out);

// The colour code of one corner's attribute byte under colour_mode (0 the
// pen number, 1 the cut-direction class) and the majority rule of three
// codes: a code two or three corners share, else the one non-zero code,
// else 0.
int32_t CornerColourCode(uint8_t attribute);
int32_t MajorityColourCode(int32_t a, int32_t b, int32_t c);
