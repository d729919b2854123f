// Read-only queries of the height map against the current tool: the tip
// height at which the tool just touches the stock at a point, the first node
// above a level inside a move's box, and the highest contact height along a
// move.
#pragma once

#include <cstdint>

// Lowest tip height, not below z0, at which the current tool touches no node
// when its axis stands at (x, y) relative to node (0,0) of the grid. z0 when
// the tool's box lies wholly outside the grid.
double GetToolContactHeightAt(double x, double y, double z0);

// Search margin of GetToolContactHeightAt: how far from the axis a node can
// meet the current tool.
double GetToolContactMargin();

// First node higher than the tip level z inside the XY box of the move
// p0 -> p1 (program coordinates). Returns 1 and writes its XY (program
// coordinates) to out, else 0 (no workpiece, a path display run, no node).
int32_t FindCellAboveLevel(const double p0[3], const double p1[3], double z, double out[2]);

// Highest tool-contact height along the move p0 -> p1 (program coordinates).
// A move that meets no node gives the higher of the two end heights.
float GetMaxStockHeightAlongMove(const double p0[3], const double p1[3]);
