// DMF writer, plain readers and the header comparison. Saves go through the
// safe-replace writer, so a failed save leaves any existing file untouched;
// readers check every count against the file before the grid is touched.
#include "workpiece/dmf_file.h"

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/binary_io.h"
#include "common/files.h"
#include "common/types_grid.h"
#include "workpiece/dmf_internal.h"
#include "workpiece/work_grid.h"

// Heights, line numbers and the trailer are copied straight between the
// layers and the file, which is little-endian.
static_assert(std::endian::native == std::endian::little, "DMF layers are written as they are held");

// The position of this stream is shared state: ReadDmfHeader leaves it at byte 124, and
// ReadDmfBodyIntoWork and ReadDmfHeights carry on from there.
FILE* dmf_file = nullptr;
// The starting values are three rows of four, so element 4 is 0 and the identity test in
// WriteDmfTo, which wants 1 there, does not match. A save then puts the origin in elements 3 and 7
// as well as 9 and 10.
double dmf_placement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
double dmf_header_placement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
int32_t dmf_int_heights = 0;
float dmf_height_quantum = 0.001f;
// Set from the quantum of the file being read. Saves do not look at it: dmf_int_heights alone
// selects their encoding.
int32_t dmf_file_int_values = 0;
int32_t dmf_save_level = 1;
std::string dmf_error;
std::string dmf_stream_name;

namespace {

// The array has room for the terminating zero, but just the 16 characters before it are written.
const char kMagic[17] = "KIRUTA          ";

// The header the last ReadDmfHeader checked, for the body and heights readers.
struct CheckedHeader {
  int32_t valid = 0;
  DmfLayout layout;
};
// Closing the stream or starting a new header read clears the valid flag, so the later readers
// refuse to work from a header that belongs to another file.
CheckedHeader checked_header;

// ---------------------------------------------------------------------------
// Sinks.

struct FileSinkContext {
  SafeWriter* writer;
};

// Makes one write, repeated only when a signal interrupts it, and may write fewer bytes than
// asked; WriteRobust handles the rest. A write of zero bytes reports error 0, which WriteDmfFile
// turns into "nothing written".
size_t FileSinkWrite(void* context, const void* data, size_t bytes, int* error_number) {
  SafeWriter* w = static_cast<FileSinkContext*>(context)->writer;
  for (;;) {
    long n = safe_write_function(w->fd, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error_number = n < 0 ? errno : 0;
      return 0;
    }
    w->written += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
  }
}

size_t StringSinkWrite(void* context, const void* data, size_t bytes, int*) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), bytes);
  return bytes;
}

// A first attempt that writes nothing is not yet a failure: the loop tries again with
// default_chunk, and only a zero there returns 0. Example: of 1000 bytes the first attempt writes
// 600, so 400 are requested next; if 150 go out, the chunk drops to 150 and the remaining 250 go
// as 150 and 100.
int32_t WriteRobust(const void* data, size_t total_bytes, size_t default_chunk, DmfSink* sink) {
  const char* p = static_cast<const char*>(data);
  if (total_bytes == 0) return 1;
  size_t done = sink->write(sink->context, p, total_bytes, &sink->error_number);
  if (done >= total_bytes) return 1;
  size_t chunk = done > 0 ? done : default_chunk;
  p += done;
  size_t left = total_bytes - done;
  while (left > 0) {
    size_t want = std::min(chunk, left);
    size_t n = sink->write(sink->context, p, want, &sink->error_number);
    if (n == 0) return 0;
    // Keeps the unsigned left from wrapping below zero if a sink reports more than it was given.
    if (n > want) n = want;
    if (n < want) chunk = n;
    p += n;
    left -= n;
  }
  return 1;
}

// Stored int32 of a height: the quotient in extended precision, rounded
// half away from zero, saturated to the int32 range.
int32_t QuantiseHeight(double h, float quantum) {
  long double x = static_cast<long double>(h) / static_cast<long double>(quantum);
  // With quantum 0.5, a height of 1.25 gives 2.5 and is stored as 3, and -1.25 is stored as -3. A
  // NaN fails both comparisons and becomes 0.
  long double r = x > 0 ? std::trunc(x + 0.5L) : (x < 0 ? std::trunc(x - 0.5L) : 0.0L);
  if (!(r == r)) return 0;
  // The limits are tested before the cast because converting an out-of-range value to int32 is
  // undefined. Infinite quotients end up at the limits too.
  if (r >= 2147483647.0L) return INT32_MAX;
  if (r <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Used for the single height of a block and for the stock floor, so both have the same encoding as
// the height layer, which the readers rely on.
void AppendHeightValue(std::string* s, double h) {
  if (dmf_int_heights) {
    AppendI32LE(s, QuantiseHeight(h, dmf_height_quantum));
  } else {
    AppendF32LE(s, static_cast<float>(h));
  }
}

// Both save functions call this first. WriteDmfTo then reads grid_cells entries from the layers
// without checking pointers or sizes again.
int WorkExists() {
  return work_state != WORK_NONE && grid_heights && grid_attributes && grid_nx > 0 && grid_ny > 0 &&
         grid_cells == grid_nx * grid_ny && grid_cells <= grid_alloc_state.node_capacity;
}

// The whole image, header to trailer, to one sink.
int32_t WriteDmfTo(DmfSink* sink) {
  const int32_t level = DmfLevelCode();
  const int32_t kind = work_state == WORK_BLOCK ? 1 : 0;
  const int64_t cells = grid_cells;

  // This changes the global block, not just the copy that is written, and it happens before the
  // first byte goes out, so the new translation stays even when the save fails.
  dmf_placement[9] = grid_origin[0];
  dmf_placement[10] = grid_origin[1];
  dmf_placement[11] = 0;
  // A foreign placement matrix is kept, but its translation follows the
  // work: every reader takes the origin from d3, d7 for such a matrix, and a
  // moved or cropped work must load where it was saved.
  double block[12];
  std::memcpy(block, dmf_placement, sizeof block);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (!std::equal(block, block + 9, identity)) {
    block[3] = grid_origin[0];
    block[7] = grid_origin[1];
    dmf_placement[3] = grid_origin[0];
    dmf_placement[7] = grid_origin[1];
  }

  std::string head;
  head.reserve(DMF_HEADER_BYTES + 16);
  head.append(kMagic, 16);
  for (double d : block) AppendF64LE(&head, d);
  AppendI32LE(&head, grid_nx);
  AppendI32LE(&head, grid_ny);
  AppendI32LE(&head, 2);
  AppendF64LE(&head, grid_pitch);
  AppendF64LE(&head, grid_pitch);
  // This field is the file's only mark of the height encoding: readers take 0 as float32 and any
  // other value as the scale of int32 heights.
  AppendF64LE(&head, dmf_int_heights ? static_cast<double>(dmf_height_quantum) : 0.0);
  AppendI32LE(&head, level);
  AppendI32LE(&head, kind);

  // A block is stored as the values of node 0 alone. With level 5 the body is 4 + 1 + 4 = 9 bytes,
  // and the whole file 156 + 9 + 12 = 177.
  if (kind == 1) {
    AppendHeightValue(&head, grid_heights[0]);
    if (level > 0) head.push_back(static_cast<char>(grid_attributes[0]));
    if (level > 1) AppendI32LE(&head, grid_line_numbers ? grid_line_numbers[0] : 0);
    if (!WriteBytesRobust(head.data(), head.size(), sink)) return 0;
  } else {
    if (!WriteBytesRobust(head.data(), head.size(), sink)) return 0;
    if (dmf_int_heights) {
      // Heights are quantised into a buffer of one row, so the grid keeps its float values and no
      // second full layer is needed.
      std::vector<int32_t> row(static_cast<size_t>(grid_nx));
      for (int32_t j = 0; j < grid_ny; ++j) {
        const float* src = grid_heights + static_cast<int64_t>(j) * grid_nx;
        for (int32_t i = 0; i < grid_nx; ++i) row[i] = QuantiseHeight(src[i], dmf_height_quantum);
        if (!WriteInt32sRobust(row.data(), row.size(), sink)) return 0;
      }
    } else if (!WriteInt32sRobust(grid_heights, static_cast<size_t>(cells), sink)) {
      return 0;
    }
    if (level > 0 && !WriteBytesRobust(grid_attributes, static_cast<size_t>(cells), sink)) return 0;
    // No null check is needed here: DmfLevelCode gives a level above 1 only when grid_line_numbers
    // is set.
    if (level > 1 && !WriteInt32sRobust(grid_line_numbers, static_cast<size_t>(cells), sink)) return 0;
  }
  // The reader skips the two constants as 8 bytes and then reads the floor, so their total size
  // must stay the same.
  std::string tail;
  AppendI32LE(&tail, 0);
  AppendI32LE(&tail, 1);
  AppendHeightValue(&tail, stock_bottom_z);
  return WriteBytesRobust(tail.data(), tail.size(), sink);
}

int ResourceErrno(int e) { return e == ENOMEM || e == ENOBUFS; }

}  // namespace

int32_t WriteInt32sRobust(const void* data, size_t count, DmfSink* sink) {
  return WriteRobust(data, count * 4, 400, sink);
}

int32_t WriteBytesRobust(const void* data, size_t count, DmfSink* sink) {
  return WriteRobust(data, count, 400, sink);
}

// Settings outside 1..3 act as the nearest one. Readers only test for above 0 and above 1, so 5
// means both attributes and line numbers.
int32_t DmfLevelCode() {
  if (dmf_save_level <= 1) return 0;
  if (dmf_save_level == 2) return 1;
  return keep_line_numbers && grid_line_numbers ? 5 : 1;
}

int32_t WriteDmfFile(const std::string& path) {
  dmf_error.clear();
  if (!WorkExists()) {
    dmf_error = path + ": no workpiece to save";
    return 0;
  }
  SafeWriter writer;
  if (!SafeWriterOpen(&writer, path)) {
    dmf_error = writer.error;
    return 0;
  }
  FileSinkContext context{&writer};
  DmfSink sink;
  sink.write = FileSinkWrite;
  sink.context = &context;
  // The target is replaced only by the commit further down. A failure here aborts the writer
  // instead, and the errno kept in the sink decides between -9 and 0.
  if (!WriteDmfTo(&sink)) {
    int e = sink.error_number;
    dmf_error = path + ": write error" + (e ? std::string(": ") + std::strerror(e) : std::string(": nothing written"));
    SafeWriterAbort(&writer);
    return ResourceErrno(e) ? -9 : 0;
  }
  if (!SafeWriterCommit(&writer)) {
    dmf_error = writer.error;
    return 0;
  }
  return 1;
}

int32_t WriteDmfImage(std::string* image) {
  dmf_error.clear();
  image->clear();
  if (!WorkExists()) {
    dmf_error = "no workpiece to save";
    return 0;
  }
  DmfSink sink;
  sink.write = StringSinkWrite;
  sink.context = image;
  // Nine bytes per node is the largest body (height, attribute, line number), so the string need
  // not grow while it is filled. For 10000 nodes this reserves 90168 bytes.
  image->reserve(static_cast<size_t>(DMF_HEADER_BYTES + DMF_TRAILER_BYTES + 9 * static_cast<int64_t>(grid_cells)));
  return WriteDmfTo(&sink);
}

// ---------------------------------------------------------------------------
// Reading helpers.

int32_t DmfFail(const std::string& why) {
  // Returns 0 so that a reader can set the message and fail in one return statement. The name in
  // the message is that of the stream opened last.
  dmf_error = dmf_stream_name + ": " + why;
  return 0;
}

int64_t DmfTell() { return dmf_file ? static_cast<int64_t>(ftello(dmf_file)) : -1; }

int32_t DmfReadExact(void* out, size_t bytes, const char* what) {
  if (!dmf_file) return DmfFail("not open");
  // Taken before the read, so the message gives the start of the item and not the place where the
  // data ran out.
  int64_t at = DmfTell();
  if (std::fread(out, 1, bytes, dmf_file) != bytes)
    return DmfFail(std::string("file ends inside the ") + what + " (byte " + std::to_string(at) + ")");
  return 1;
}

int32_t DmfSeek(int64_t offset) {
  if (!dmf_file || fseeko(dmf_file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return DmfFail("cannot seek to byte " + std::to_string(offset));
  return 1;
}

// On a disk file a seek past the end can succeed, so success here does not prove that the bytes
// exist; the size check in DmfCheckLayout does that.
int32_t DmfSkip(int64_t bytes, const char* what) {
  if (!dmf_file) return DmfFail("not open");
  int64_t at = DmfTell();
  if (fseeko(dmf_file, static_cast<off_t>(bytes), SEEK_CUR) != 0)
    return DmfFail(std::string("cannot skip the ") + what + " (byte " + std::to_string(at) + ")");
  return 1;
}

namespace {

int64_t DmfStreamSize() {
  int64_t at = DmfTell();
  if (at < 0 || fseeko(dmf_file, 0, SEEK_END) != 0) return -1;
  int64_t size = DmfTell();
  // The caller's position is restored because the fixed fields are still to be read from there.
  if (fseeko(dmf_file, static_cast<off_t>(at), SEEK_SET) != 0) return -1;
  return size;
}

int32_t ReadLe32(uint32_t* v, const char* what) {
  unsigned char b[4];
  if (!DmfReadExact(b, 4, what)) return 0;
  ByteReader r = MakeByteReader(b, 4);
  *v = ReadU32LE(&r);
  return 1;
}

}  // namespace

// Takes 16 + 96 + 12 = 124 bytes; the third integer is consumed but not decoded.
// dmf_header_placement is filled before the finite check, so it holds the new values even when
// this fails, while dmf_placement is untouched.
int32_t DmfReadHeaderFields(int32_t* nx, int32_t* ny) {
  unsigned char head[DMF_SIZE_RECORD_END];
  if (!DmfReadExact(head, sizeof head, "header")) return 0;
  ByteReader r = MakeByteReader(head, sizeof head);
  r.pos = 16;  // the magic is not interpreted
  for (double& d : dmf_header_placement) d = ReadF64LE(&r);
  *nx = ReadI32LE(&r);
  *ny = ReadI32LE(&r);
  // The placement becomes the grid origin and the resampling offsets: a
  // value that is not a finite number makes the file damaged.
  for (int k = 0; k < 12; ++k)
    if (!std::isfinite(dmf_header_placement[k]))
      return DmfFail("placement value " + std::to_string(k + 1) + " is not a finite number");
  return 1;
}

// Takes 8 + 8 + 8 + 4 + 4 = 32 bytes, which moves the stream from 124 to 156, the start of the
// body. Ranges are not checked here; DmfCheckLayout does that on its first look.
int32_t DmfReadFixedFields(double* pitch, double* quantum, int32_t* level, int32_t* kind) {
  unsigned char b[32];
  if (!DmfReadExact(b, sizeof b, "header")) return 0;
  ByteReader r = MakeByteReader(b, sizeof b);
  // The first of the two pitches is not used, but a file whose pitch is not
  // a number is damaged whichever copy shows it.
  const double first_pitch = ReadF64LE(&r);
  if (!std::isfinite(first_pitch)) return DmfFail("pitch is not a finite number");
  *pitch = ReadF64LE(&r);
  *quantum = ReadF64LE(&r);
  *level = ReadI32LE(&r);
  *kind = ReadI32LE(&r);
  return 1;
}

int64_t DmfExtraBytesPerNode(int32_t level) { return level > 1 ? 5 : (level > 0 ? 1 : 0); }

int32_t DmfCheckLayout(int32_t nx, int32_t ny, DmfLayout* layout) {
  int64_t at = DmfTell();
  DmfLayout l;
  l.nx = nx;
  l.ny = ny;
  if (!DmfReadFixedFields(&l.pitch, &l.quantum, &l.level, &l.kind)) return 0;
  // Goes back to the size record's end because the body and heights readers read the fixed fields
  // again themselves.
  if (!DmfSeek(at)) return 0;
  if (nx < 1 || ny < 1) return DmfFail("grid size " + std::to_string(nx) + " x " + std::to_string(ny) + " is not valid");
  // Widened before multiplying: 100000 x 100000 is 10000000000, which would overflow int32 before
  // the limit test could refuse it.
  int64_t cells = static_cast<int64_t>(nx) * ny;
  if (cells > GRID_MAX_CELLS)
    return DmfFail("grid size " + std::to_string(nx) + " x " + std::to_string(ny) + " is beyond the grid limit");
  if (!std::isfinite(l.pitch) || l.pitch <= 0) return DmfFail("pitch is not a positive number");
  // The quantum is used as a float, so a value such as 1e300, finite as a double but infinite as a
  // float, is refused too.
  if (!std::isfinite(l.quantum) || !std::isfinite(static_cast<float>(l.quantum)))
    return DmfFail("height quantum is not a number");
  if (l.level < 0) return DmfFail("layer level " + std::to_string(l.level) + " is not valid");
  int64_t per_node = 4 + DmfExtraBytesPerNode(l.level);
  // A 200 x 100 grid at level 5 has 9 * 20000 = 180000 body bytes, so the file needs 180168. A
  // uniform file needs the same nine bytes just once, whatever its grid size.
  l.body_bytes = l.kind == 1 ? per_node : per_node * cells;
  int64_t need = DMF_HEADER_BYTES + l.body_bytes + DMF_TRAILER_BYTES;
  int64_t size = DmfStreamSize();
  if (size < 0) return DmfFail("cannot tell the file size");
  // Only a shorter file is refused; extra bytes after the trailer are accepted.
  if (size < need)
    return DmfFail("file is " + std::to_string(size) + " bytes, its header needs " + std::to_string(need));
  *layout = l;
  return 1;
}

// The raw bits are taken as signed before scaling, so 0xFFFFFFFF becomes minus one quantum, and
// 1500 with quantum 0.001 becomes about 1.5.
float DmfValueToHeight(uint32_t raw, int32_t int_values, float quantum) {
  if (int_values) return static_cast<float>(static_cast<int32_t>(raw)) * quantum;
  float f;
  std::memcpy(&f, &raw, 4);
  return f;
}

// Stored values are read straight into the output and converted in place, which works because both
// encodings take 4 bytes. On failure the output has already been partly or wholly overwritten.
int32_t DmfReadHeights(float* out, int64_t count, int32_t int_values, float quantum, const char* what) {
  int64_t at = DmfTell();
  if (!DmfReadExact(out, static_cast<size_t>(count) * 4, what)) return 0;
  if (int_values) {
    for (int64_t k = 0; k < count; ++k) {
      uint32_t raw;
      std::memcpy(&raw, &out[k], 4);
      out[k] = DmfValueToHeight(raw, 1, quantum);
    }
  }
  // A height that is not a finite number would poison every later step
  // (projection, kernels, files): the file is damaged.
  for (int64_t k = 0; k < count; ++k)
    if (!std::isfinite(out[k]))
      return DmfFail(std::string("a value of the ") + what + " is not a finite number (byte " +
                     std::to_string(at + 4 * k) + ")");
  return 1;
}

// The comparison is exact, so a matrix that is off by the last bit uses elements 3 and 7.
// WriteDmfTo makes the same test and fills those elements, so the two must change together.
void ApplyDmfPlacementRule(const double* p, double* origin) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool is_identity = std::equal(p, p + 9, identity);
  origin[0] = is_identity ? p[9] : p[3];
  origin[1] = is_identity ? p[10] : p[7];
  origin[2] = p[11];
}

FILE* OpenDmfFileForRead(const std::string& path) {
  CloseDmfFile();
  dmf_error.clear();
  dmf_stream_name = path;
  dmf_file = std::fopen(path.c_str(), "rb");
  if (!dmf_file) dmf_error = path + ": cannot open: " + std::strerror(errno);
  return dmf_file;
}

FILE* OpenDmfImageForRead(const std::string& image) {
  CloseDmfFile();
  dmf_error.clear();
  dmf_stream_name = "(compressed image)";
  if (image.empty()) {
    dmf_error = "empty image";
    return nullptr;
  }
  // The cast only satisfies the function's signature: a stream opened for reading does not write
  // to the image.
  dmf_file = fmemopen(const_cast<char*>(image.data()), image.size(), "rb");
  return dmf_file;
}

void CloseDmfFile() {
  if (dmf_file) std::fclose(dmf_file);
  dmf_file = nullptr;
  checked_header.valid = 0;
}

// The outputs are set only after every check has passed, so a failed call leaves the caller's
// origin and counts alone.
int32_t ReadDmfHeader(double* origin, int32_t* nx, int32_t* ny) {
  checked_header.valid = 0;
  int32_t fnx = 0, fny = 0;
  if (!DmfReadHeaderFields(&fnx, &fny)) return 0;
  DmfLayout layout;
  if (!DmfCheckLayout(fnx, fny, &layout)) return 0;
  ApplyDmfPlacementRule(dmf_header_placement, origin);
  *nx = fnx;
  *ny = fny;
  checked_header.valid = 1;
  checked_header.layout = layout;
  return 1;
}

// Runs after ReadDmfHeader and after the caller has set grid_nx, grid_ny and the X and Y of
// grid_origin and allocated the layers. The stream must still be at byte 124, so no other read may
// come between.
int32_t ReadDmfBodyIntoWork() {
  if (!checked_header.valid) return DmfFail("header not read");
  const DmfLayout h = checked_header.layout;
  const int64_t cells = static_cast<int64_t>(h.nx) * h.ny;
  // A mismatch is refused before any layer is overwritten, so this path does not free the grid.
  // Failures from the fixed fields onward go through fail().
  if (grid_nx != h.nx || grid_ny != h.ny || !grid_height_buffers[0] || !grid_attribute_buffers[0] ||
      cells > grid_alloc_state.node_capacity || !grid_column_buffer)
    return DmfFail("the work grid is not allocated for " + std::to_string(h.nx) + " x " + std::to_string(h.ny));
  auto fail = [](void) {
    FreeWorkGrid();
    return int32_t{0};
  };
  grid_heights = grid_height_buffers[0];
  grid_attributes = grid_attribute_buffers[0];
  double pitch, quantum;
  int32_t level, kind;
  if (!DmfReadFixedFields(&pitch, &quantum, &level, &kind)) return fail();
  grid_last_i = h.nx - 1;
  grid_last_j = h.ny - 1;
  grid_cells = static_cast<int32_t>(cells);
  grid_pitch = pitch;
  RefreshGridDerivedValues();
  if (grid_hooks.pitch_changed) grid_hooks.pitch_changed(pitch);
  const float q = static_cast<float>(quantum);
  // A float32 file leaves dmf_height_quantum as it was, so a later integer save still uses the
  // earlier quantum.
  if (quantum != 0) {
    dmf_file_int_values = 1;
    dmf_height_quantum = q;
  } else {
    dmf_file_int_values = 0;
  }
  const int32_t iv = dmf_file_int_values;
  // Share mode turns even a uniform file into a surface. The body is still read by the file's own
  // kind, because that decides how many bytes follow.
  work_state = share_mode ? WORK_SURFACE : (kind == 1 ? WORK_BLOCK : WORK_SURFACE);
  // The grid counts nodes, so nx nodes span nx - 1 pitches: 101 nodes at pitch 0.5 from origin 10
  // end at 60.
  stock_top_corner[0] = (h.nx - 1) * pitch + grid_origin[0];
  stock_top_corner[1] = (h.ny - 1) * pitch + grid_origin[1];
  stock_top_corner[2] = -99999.0;

  if (kind == 1) {
    float v;
    if (!DmfReadHeights(&v, 1, iv, q, "height")) return fail();
    std::fill(grid_heights, grid_heights + cells, v);
    uint8_t attr = 0;
    if (level > 0 && !DmfReadExact(&attr, 1, "attribute byte")) return fail();
    std::memset(grid_attributes, attr, static_cast<size_t>(cells));
    uint32_t line = 0;
    // Read even when no line-number layer is held, because the trailer comes directly after it.
    if (level > 1 && !ReadLe32(&line, "line number")) return fail();
    if (grid_line_numbers) std::fill(grid_line_numbers, grid_line_numbers + cells, static_cast<int32_t>(line));
    stock_top_corner[2] = v;
  } else {
    float top = -99999.0f;
    for (int32_t j = 0; j < h.ny; ++j) {
      float* row = grid_heights + static_cast<int64_t>(j) * h.nx;
      if (!DmfReadHeights(row, h.nx, iv, q, "heights")) return fail();
      for (int32_t i = 0; i < h.nx; ++i) top = std::max(top, row[i]);
    }
    stock_top_corner[2] = top;
    if (level > 0) {
      if (!DmfReadExact(grid_attributes, static_cast<size_t>(cells), "attribute bytes")) return fail();
    } else {
      std::memset(grid_attributes, 0, static_cast<size_t>(cells));
    }
    // A held layer is filled from the file or zeroed, so numbers of the previous work cannot
    // remain. Without a layer the stored numbers are skipped to bring the stream to the trailer.
    if (grid_line_numbers) {
      if (level > 1) {
        if (!DmfReadExact(grid_line_numbers, static_cast<size_t>(cells) * 4, "line numbers")) return fail();
      } else {
        std::memset(grid_line_numbers, 0, static_cast<size_t>(cells) * 4);
      }
    } else if (level > 1 && !DmfSkip(cells * 4, "line numbers")) {
      return fail();
    }
  }
  float floor_z;
  if (!DmfSkip(8, "trailer") || !DmfReadHeights(&floor_z, 1, iv, q, "trailer")) return fail();
  stock_bottom_z = floor_z;
  work_box_min[2] = floor_z;
  // The floor replaces the Z that the header gave from element 11.
  grid_origin[2] = floor_z;
  for (int k = 0; k < 3; ++k) work_box_max[k] = stock_top_corner[k];
  // Adopted only once the trailer has been read, so a damaged file does not change the placement
  // the next save writes.
  std::memcpy(dmf_placement, dmf_header_placement, sizeof dmf_placement);
  ClearWatchedNode();
  return 1;
}

// Leaves the work grid alone but does update dmf_file_int_values and, for scaled files,
// dmf_height_quantum. It reads on from byte 124, so each call needs a fresh ReadDmfHeader.
int32_t ReadDmfHeights(int32_t nx, int32_t ny, double* pitch, float* buffer) {
  if (!checked_header.valid) return DmfFail("header not read");
  const DmfLayout h = checked_header.layout;
  if (nx != h.nx || ny != h.ny || !buffer) return DmfFail("grid size differs from the header");
  double quantum;
  int32_t level, kind;
  if (!DmfReadFixedFields(pitch, &quantum, &level, &kind)) return 0;
  const float q = static_cast<float>(quantum);
  dmf_file_int_values = quantum != 0 ? 1 : 0;
  if (quantum != 0) dmf_height_quantum = q;
  const int64_t cells = static_cast<int64_t>(nx) * ny;
  if (kind == 1) {
    float v;
    if (!DmfReadHeights(&v, 1, dmf_file_int_values, q, "height")) return 0;
    std::fill(buffer, buffer + cells, v);
    return 1;
  }
  for (int32_t j = 0; j < ny; ++j)
    if (!DmfReadHeights(buffer + static_cast<int64_t>(j) * nx, nx, dmf_file_int_values, q, "heights")) return 0;
  return 1;
}

int32_t ReadDmfHeaderGrid(double* pitch, int32_t* uniform) {
  if (!checked_header.valid) return DmfFail("header not read");
  *pitch = checked_header.layout.pitch;
  *uniform = checked_header.layout.kind == 1 ? 1 : 0;
  return 1;
}

// Seeks for each call, so rows can be read in any order; with 200 nodes per row, row 3 starts at
// 156 + 4 * 200 * 3 = 2556. The stream is left after the row, so ReadDmfHeights cannot follow
// without reading the header again.
int32_t ReadDmfHeightRow(int32_t row, float* out) {
  if (!checked_header.valid) return DmfFail("header not read");
  const DmfLayout h = checked_header.layout;
  if (row < 0 || row >= h.ny || !out) return DmfFail("row " + std::to_string(row) + " is outside the grid");
  const int32_t int_values = h.quantum != 0 ? 1 : 0;
  const float q = static_cast<float>(h.quantum);
  if (h.kind == 1) {
    float v;
    if (!DmfSeek(DMF_HEADER_BYTES) || !DmfReadHeights(&v, 1, int_values, q, "height")) return 0;
    std::fill(out, out + h.nx, v);
    return 1;
  }
  // The layout check made sure every row lies inside the file.
  return DmfSeek(DMF_HEADER_BYTES + int64_t{4} * h.nx * row) && DmfReadHeights(out, h.nx, int_values, q, "heights");
}

// Uses a stream of its own, so a file open in dmf_file and its checked header are not disturbed.
int32_t CompareDmfHeader(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 1;
  unsigned char b[DMF_SIZE_RECORD_END + 16];
  size_t got = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  return CompareDmfHeaderImage(b, got);
}

int32_t CompareDmfHeaderImage(const void* image, size_t size) {
  // The 140 bytes reach exactly to the end of the second pitch, the last field compared.
  if (size < static_cast<size_t>(DMF_SIZE_RECORD_END + 16)) return 1;
  ByteReader r = MakeByteReader(image, size);
  r.pos = 16;
  double placement[12];
  for (double& d : placement) d = ReadF64LE(&r);
  double origin[3];
  ApplyDmfPlacementRule(placement, origin);
  int32_t nx = ReadI32LE(&r);
  int32_t ny = ReadI32LE(&r);
  (void)ReadI32LE(&r);
  (void)ReadF64LE(&r);
  double pitch = ReadF64LE(&r);
  // Written as a negated <= so that a NaN origin counts as different. The first difference found
  // decides the code, with origin before size and size before pitch.
  if (!(std::fabs(origin[0] - grid_origin[0]) <= 0.001)) return 2;
  if (!(std::fabs(origin[1] - grid_origin[1]) <= 0.001)) return 2;
  if (nx != grid_nx) return 3;
  if (ny != grid_ny) return 3;
  if (pitch != grid_pitch) return 4;
  return 0;
}
