// Height-map export: the work grid as a closed STL solid (ASCII, binary,
// binary byte-swapped), a VRML 2.0 IndexedFaceSet of the same merged faces,
// or a VRML 2.0 ElevationGrid of the raw heights.
//
// The top is covered greedily with rectangles over which the surface is flat
// or a single ramp, the walls with runs of border nodes and the bottom with
// one rectangle at Z0. A face edge that passes other faces' vertices is split
// there (the face then becomes a fan), so every edge is shared by exactly two
// triangles. Heights below the floor are written at Z0. Every file goes
// through the safe-replace writer: a failed export leaves the old file.
#pragma once

#include <cstdint>
#include <string>

#include "common/files.h"

enum ExportType : int32_t {
  EXPORT_STL_ASCII = 2,
  EXPORT_STL_BINARY = 3,
  EXPORT_STL_SWAPPED = 4,
  EXPORT_VRML_FACES = 5,
  EXPORT_VRML_GRID = 6,
};

// Why the last export failed (file and cause).
extern std::string stl_export_error;

// A buffered stream over the safe-replace writer.
struct ExportStream {
  SafeWriter writer;
  std::string buffer;
};

// Writes the quad P0..P3 (12 floats) as the triangles (P0, P1, P2) and
// (P3, P2, P1), dropping one whose cross product is 0; ASCII for type 2, the
// 50-byte record for 3 and 4 (byte-swapped for 4), which add one to *counter
// each. A null stream only counts. Returns the triangles written.
int32_t WriteGridQuadStl(int32_t type, ExportStream* out, const float quad[12], uint32_t* counter);

// Type 2 to 5 to `path`. 1 written; 0 with stl_export_error (no workpiece,
// a type out of range, the file not creatable, a write or the close failed).
int32_t ExportHeightMapMesh(int32_t type, const std::string& path);
// The ElevationGrid. 1 or 0 as above.
int32_t ExportElevationGrid(const std::string& path);

// The save command's writer for formats 2 to 6: on failure shows "Write
// Error" with the caption "Disk Over?" and returns 0.
int32_t ExportWorkpieceByFormat(const std::string& path, int32_t format);
