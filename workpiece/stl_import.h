// STL import: format detection, a streaming triangle reader over the ASCII
// grammar and the two binary layouts, the bounds pass that sizes the work
// grid, the rasterisation of the facets onto a height buffer, the one-node
// gap filter and the work load order.
//
// Every pass opens and closes the file itself; nothing of the model stays in
// memory besides the heights. A damaged file (non-finite numbers, a short
// binary body, a loop cut by the end, no vertex at all) fails the pass with
// stl_error naming the file and the line or facet; the work grid is then
// left as it was (bounds) or freed (load), never half loaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/message_core.h"

// File kinds (load_format): 0 not STL, 2 ASCII, 3 binary little-endian,
// 4 binary with every 32-bit word byte-swapped, 101 a ".DME" file (binary
// little-endian, taken without detection).
enum StlKind : int32_t {
  STL_NONE = 0,
  STL_ASCII = 2,
  STL_BINARY = 3,
  STL_BINARY_SWAPPED = 4,
  STL_DME = 101,
};

constexpr const char* STL_DAMAGED_TEXT = "Data Destroyed!";
constexpr const char* STL_DAMAGED_CAPTION = "Data error";

// Why the last STL pass failed: "<file>: line N: ..." or "<file>: facet N: ...".
extern std::string stl_error;
// PumpOneMessage between facets and lines (set by the load from the display
// and platform state; 0 in tests and batch conversions).
extern int32_t stl_pump_messages;

// Where a pass reads from: a file, or (fuzzing, tests) an image in memory
// that stands for the file named `path`.
struct StlSource {
  std::string path;                     // CP932 name, also used in messages
  const std::string* image = nullptr;   // when set, read instead of the file
};

// One facet as read: vertices and normal converted to double, before any
// rotation. `float_degenerate`: binary facet with two equal float vertices.
struct StlFacet {
  double v[3][3];
  double n[3];
  int32_t float_degenerate;
};

// Triangle record of the rasteriser.
struct StlTriangle {
  double v[3][3];
  double n[3];
  double lo[3];
  double hi[3];
  double k;  // n . v[0]
};

// The streaming reader shared by the bounds, rasterisation and wire-frame
// passes. Binary bodies are read in chunks of about 1 MiB; ASCII in chunks
// split into whole lines of any length.
struct StlReader {
  FILE* file = nullptr;
  int32_t kind = STL_NONE;
  std::string path;
  uint64_t size = 0;
  std::vector<unsigned char> chunk;
  size_t pos = 0;
  size_t end = 0;
  int32_t at_eof = 0;
  uint64_t bytes_read = 0;
  // Binary.
  uint32_t count = 0;
  uint32_t done = 0;
  // ASCII.
  int64_t line_no = 0;
  std::string carry;  // a line split across two chunks
  int32_t in_loop = 0;
  int32_t loop_line = 0;
  int32_t vertex_count = 0;
  int64_t facets_begun = 0;  // "facet" lines seen, for messages
  double loop[3][3] = {};
  double normal[3] = {};
  int32_t ended = 0;
};

int32_t DetectStlFormat(const std::string& path);
// Detection over the first bytes of a file of `file_size` bytes; only the
// `head_bytes` actually read count.
int32_t DetectStlFormatBytes(const unsigned char* head, size_t head_bytes, uint64_t file_size);
int32_t DetectStlFormatSource(const StlSource& source);

void SwapWords32(void* words, size_t count);

// 1 opened (binary: header and count checked against the size), 0 with
// stl_error set.
int32_t OpenStlReader(StlReader* r, int32_t kind, const StlSource& source);
// 1 a facet, 0 the end of the data, -1 damaged (stl_error set).
int32_t ReadStlFacet(StlReader* r, StlFacet* out);
void CloseStlReader(StlReader* r);

// Bounds pass: on success sets the work box, the pitch (grid_hooks.pitch_changed),
// nx, ny, grid_origin and stock_top_corner and returns 1. 0 for a damaged
// file or one without any vertex; -1 for a grid beyond the limits. Nothing is
// changed unless it returns 1.
int32_t ComputeStlBounds(WindowId owner, int32_t kind, const std::string& path);
int32_t ComputeStlBoundsSource(WindowId owner, int32_t kind, const StlSource& source);

// Rasterises onto grid_heights from Z0; WORK_SURFACE and stock_bottom_z on
// success. 1 or 0.
int32_t ComputeStlHeightMap(WindowId owner, int32_t kind, const std::string& path);
int32_t ComputeStlHeightMapSource(WindowId owner, int32_t kind, const StlSource& source);
// A basic model (initial -100000) or, with merge_load, a merge model (Z0)
// onto `buffer` of grid_cells floats. 1 or 0.
int32_t ComputeBasicOrMergeHeightMap(WindowId owner, float* buffer, int32_t kind, const std::string& path,
                                     int32_t merge_load);
// Fills `buffer` (grid_cells floats) with `initial`, then every node takes the
// highest facet above it. 1 or 0 (the buffer is then partly written).
int32_t RasterizeStl(WindowId owner, int32_t kind, const std::string& path, float* buffer, float initial);
int32_t RasterizeStlSource(WindowId owner, int32_t kind, const StlSource& source, float* buffer, float initial);

// Makes the raster record of a facet (steps b to g): 1, or 0 when the facet
// is skipped (degenerate, vertical, edge-on).
int32_t PrepareStlTriangle(const StlFacet& facet, int32_t ascii, StlTriangle* t);
// Draws one prepared triangle into `buffer` (the grid's geometry).
void RasterizeStlTriangle(const StlTriangle& t, float* buffer);

// 0 outside, 1 within 0.01 of a vertex, 2 on an edge, 3 inside (the angle test).
int32_t PointInTriangleXY(const StlTriangle& t, double x, double y);
// The same answer, decided by edge distances where the node is far from
// every edge and vertex, else by PointInTriangleXY.
struct StlEdgeTest {
  double a[3], b[3], c[3];  // edge functions a*x + b*y + c, oriented inside-positive
  double inside[3];         // above this every edge's own angle and the vertices are clear
  double outside[3];        // below minus this the node is outside and clear of every edge
};
void PrepareEdgeTest(const StlTriangle& t, StlEdgeTest* e);
int32_t ClassifyNodeXY(const StlTriangle& t, const StlEdgeTest& e, double x, double y);

int32_t IsDegenerateTriangleF(const float* a, const float* b, const float* c);
int32_t IsDegenerateTriangleD(const double* a, const double* b, const double* c);

// Fills one-node gaps at Z0 between two raised nodes, rows then columns.
void FillHeightMapHoles();

// The STL branch of the workpiece load: DetectStlFormat (unless kind is
// already 101), ComputeStlBounds, AllocWorkGrid, ComputeStlHeightMap,
// ResetBlockHeights, FillCutLineNumbers, FillCellAttributes. Failures show
// "Data Destroyed!" / "Data error" (with stl_error) or "Memory over! Try
// again!" / "Work Size" and return 0; a failure after the allocation frees
// the grid. *kind_out receives the kind (load_format). The caller goes on with
// the common steps of the load (control point, undo snapshot, "STL FILTER").
int32_t LoadStlWorkpiece(WindowId owner, const std::string& path, int32_t kind, int32_t* kind_out);
