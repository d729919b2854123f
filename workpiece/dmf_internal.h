// Checked reading helpers shared by the DMF readers (plain and rotated).
// Every read names the file and byte offset in dmf_error when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The fixed fields after the size record, checked against the file size.
struct DmfLayout {
  int32_t nx = 0;
  int32_t ny = 0;
  double pitch = 0;     // the second pitch, the one readers use
  double quantum = 0;   // 0: float32 heights
  int32_t level = 0;    // > 0 attribute bytes, > 1 line numbers
  int32_t kind = 0;     // 1 uniform, else grid
  int64_t body_bytes = 0;
};

// Path of the stream opened last (for messages).
extern std::string dmf_stream_name;

int32_t DmfFail(const std::string& why);
int32_t DmfReadExact(void* out, size_t bytes, const char* what);
int32_t DmfSkip(int64_t bytes, const char* what);
int32_t DmfSeek(int64_t offset);
int64_t DmfTell();
// Reads magic, placement (into dmf_header_placement) and the size record.
int32_t DmfReadHeaderFields(int32_t* nx, int32_t* ny);
// With the stream after the size record: peeks at pitch, quantum, level and
// kind, checks them and the body size against the file and the grid limits,
// and returns to the same position.
int32_t DmfCheckLayout(int32_t nx, int32_t ny, DmfLayout* layout);
// Reads pitch twice, quantum, level and kind (stream after the size record).
int32_t DmfReadFixedFields(double* pitch, double* quantum, int32_t* level, int32_t* kind);
// Converts `count` stored values (float32, or int32 times the quantum in
// single precision) read from the stream into heights.
int32_t DmfReadHeights(float* out, int64_t count, int32_t int_values, float quantum, const char* what);
float DmfValueToHeight(uint32_t raw, int32_t int_values, float quantum);
// Extra bytes per node after the heights for a level code.
int64_t DmfExtraBytesPerNode(int32_t level);
