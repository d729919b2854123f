// DMF workpiece files: the writer (every write, the trailer and the close
// checked, through the safe-replace writer), the header, body and heights
// readers that check every count against the file before anything is
// allocated, the header comparison and the rotated two-pass load.
//
// Layout (little-endian): 16-byte magic "KIRUTA" + 10 blanks; placement
// block of 12 doubles; int32 nx, ny, 2; double pitch twice; double height
// quantum (0 = float32 heights, else scaled int32); int32 level (0 heights,
// 1 + attribute bytes, 5 + line numbers); int32 kind (1 uniform, 0 grid);
// body; trailer int32 0, int32 1, stock floor (int32 scaled or float32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int64_t DMF_HEADER_BYTES = 156;  // through the kind field
constexpr int64_t DMF_TRAILER_BYTES = 12;
constexpr int64_t DMF_SIZE_RECORD_END = 124;  // after nx, ny and the constant 2

// Messages of the load and save commands.
constexpr const char* DMF_BROKEN_TEXT = "Broken Data?";
constexpr const char* DMF_BROKEN_CAPTION = "Warning";
constexpr const char* DMF_WRITE_ERROR_TEXT = "Write Error";
constexpr const char* DMF_WRITE_ERROR_CAPTION = "Disk Over?";
constexpr const char* DMF_RESOURCE_TEXT = "Please close some applications and try again!";
constexpr const char* DMF_RESOURCE_CAPTION = "Resource Over!";

// State of the format.
extern FILE* dmf_file;               // the one stream of the open/header/body/close calls
extern double dmf_placement[12];     // identity and zero translation at start
extern int32_t dmf_int_heights;      // "VALUE TYPE": INT 1, REAL 0
extern float dmf_height_quantum;     // 0.001 at start; replaced by a file's non-zero quantum
extern int32_t dmf_file_int_values;  // the file being read has scaled int32 heights
extern int32_t dmf_save_level;       // "SAVE_LEVEL" 1..3
// The placement block of the last header read. Only a workpiece load
// (ReadDmfBodyIntoWork, ReadDmfRotatedBounds) adopts it into dmf_placement,
// so reading a model's header does not change what the next save writes.
extern double dmf_header_placement[12];
// Why the last DMF call failed (file and byte offset), for the message box
// and the log.
extern std::string dmf_error;

// A sink the robust writers write to: `write` writes up to `bytes` bytes and
// returns how many it wrote (0 = nothing, with the cause in *error_number).
struct DmfSink {
  size_t (*write)(void* context, const void* data, size_t bytes, int* error_number) = nullptr;
  void* context = nullptr;
  int error_number = 0;  // errno of the last write that wrote nothing
};

// Writes all `count` 4-byte items (or bytes): one attempt with everything,
// then chunks (the size the first attempt managed, else 100 items / 400
// bytes), shrinking to what a short write managed. 1 all written, 0 a write
// wrote nothing.
int32_t WriteInt32sRobust(const void* data, size_t count, DmfSink* sink);
int32_t WriteBytesRobust(const void* data, size_t count, DmfSink* sink);

// Writes the work grid. 1 written; -9 a write failed for want of system
// resources (ENOMEM, ENOBUFS); 0 any other failure (the file not creatable,
// no workpiece, a short write, the close). On failure an existing file of
// that name is left untouched.
int32_t WriteDmfFile(const std::string& path);
// The same image into memory (for the compressed save). 1 or 0.
int32_t WriteDmfImage(std::string* image);
// Level code of the save level: 1 -> 0, 2 -> 1, 3 -> 5 (1 without line numbers).
int32_t DmfLevelCode();

// Opens "rb" into dmf_file (closing one still open); null when it cannot.
FILE* OpenDmfFileForRead(const std::string& path);
// Opens an in-memory image (a decompressed DMFZ) as dmf_file. The image
// must outlive the stream.
FILE* OpenDmfImageForRead(const std::string& image);
void CloseDmfFile();

// Reads magic, placement and the size record; the origin follows the
// placement rule (Z = d11). Before returning 1 it checks nx, ny, the level,
// the kind and the body size against the file size and the grid limits
// (stream left after the size record); 0 for a short or damaged file.
int32_t ReadDmfHeader(double* origin, int32_t* nx, int32_t* ny);
// Reads the rest of the open file into the work grid (layers allocated by
// the caller for the header's nx, ny). 1, or 0 for a damaged file; the grid
// is then freed (FreeWorkGrid), so no half-read workpiece remains.
int32_t ReadDmfBodyIntoWork();
// After ReadDmfHeader: the heights only, into `buffer` of nx*ny floats.
// 1, or 0 for a damaged file or counts that differ from the header's.
int32_t ReadDmfHeights(int32_t nx, int32_t ny, double* pitch, float* buffer);
// After ReadDmfHeader, without moving on: the file's pitch and whether it
// holds one height for every node. 1, or 0 when no header was read.
int32_t ReadDmfHeaderGrid(double* pitch, int32_t* uniform);
// After ReadDmfHeader: the nx heights of one row, read by seeking (a uniform
// file's one height fills the row). 1, or 0 for a row outside the grid or a
// damaged value.
int32_t ReadDmfHeightRow(int32_t row, float* out);
// 0 same grid as the work; 1 cannot be opened (or is too short to tell);
// 2 origin X or Y differs by more than 0.001; 3 nx or ny differ; 4 the pitch
// differs (exactly).
int32_t CompareDmfHeader(const std::string& path);
// The same on an image in memory (a decompressed DMFZ).
int32_t CompareDmfHeaderImage(const void* image, size_t size);

// Rotated load (swing_axis, swing_centre, swing_sin, swing_cos): first pass
// on an open file sets the new grid size, pitch and bounds; after
// AllocWorkGrid the second pass fills the grid. 1 or 0 (damaged file, no
// finite heights, or a rotated grid beyond the limits); a failed first pass
// leaves the work grid as it was.
int32_t ReadDmfRotatedBounds();
int32_t ReadDmfRotatedBody();

// The placement rule: identity d0..d8 takes (d9, d10), else (d3, d7); Z = d11.
void ApplyDmfPlacementRule(const double* placement, double* origin);
