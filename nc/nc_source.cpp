// The NC program source: the main program file, the in-memory copy with its
// subprogram index, the subprogram levels and the reader plug-in source.
#include "nc/nc_source.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types_definitions.h"
#include "common/types_nc.h"
#include "nc/block_reader.h"

// Supplies NC program text from a file, from an indexed copy in memory, or through a reader
// plug-in, and keeps the stack of running subprograms. OpenNcProgramFile opens the main file,
// while LoadNcProgram cuts the same file into NUL-ended pieces with ReadSourceLinePiece and
// records where subprograms start. The two subprogram calls push a level,
// SetEnteredSubprogramRepeats then adjusts that level, and ReturnFromSubprogram reruns or pops it.
// Nearly all state lives in the shared nc_program, so an in-memory call needs a loaded index and a
// file call needs nc_directory set.
NcReaderPluginTable nc_reader_plugin;
NcSourceHooks nc_source_hooks;

namespace {

// Offsets into the memory copy are 32-bit; a copy never grows past this.
constexpr size_t kMaxMemoryText = size_t{INT32_MAX} - 4096;

int EditorFollowing() { return nc_source_hooks.editor_following && nc_source_hooks.editor_following(); }
int EditorCanJump() { return nc_source_hooks.editor_can_jump && nc_source_hooks.editor_can_jump(); }

// Nanoseconds in one integer, so two saves within the same second still compare as different: 5 s
// and 20 ns give 5000000020.
int64_t FileWriteTime(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Binary mode hands line ends through unchanged, and ReadSourceLinePiece sorts them out. The
// caller owns the returned file.
std::FILE* OpenCp932ForReading(const std::string& cp932_path) {
  std::string os = ResolveExistingPath(cp932_path);
  if (os.empty() || !IsReadableRegularFile(os)) return nullptr;
  return std::fopen(os.c_str(), "rb");
}

// Index of the first character of `text` at or after `from` that is a letter
// or '(' (and ';' when `with_semicolon`), passing over two-byte characters,
// whose trail bytes may look like letters. npos at the line end.
size_t FindClassChar(const std::string& text, size_t from, int with_semicolon) {
  size_t i = from;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsCp932LeadByte(c)) {
      // A lead byte at the very end moves i past the size, which simply ends the loop.
      i += 2;
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '(' || (with_semicolon && c == ';')) return i;
    ++i;
  }
  return std::string::npos;
}

int StartsWithAt(const std::string& text, size_t at, const char* word) {
  size_t n = std::strlen(word);
  // The length test comes first because compare throws when the position lies beyond the end of
  // the text.
  return at + n <= text.size() && text.compare(at, n, word) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string DirectoryOfNcPath(const std::string& cp932_path) {
  // The trail byte of a two-byte character can equal a backslash, so both bytes are passed over
  // together. The separator is kept so that a name can be appended directly: "sub/a.nc" gives
  // "sub/", and a bare name gives an empty string.
  size_t cut = std::string::npos;
  for (size_t i = 0; i < cp932_path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp932_path[i]);
    if (IsCp932LeadByte(c)) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') cut = i;
  }
  if (cut == std::string::npos) return std::string();
  return cp932_path.substr(0, cut + 1);
}

int OpenNcProgramFile() {
  // Closing first keeps a second open from leaking the earlier handle. The directory is set even
  // when the open then fails.
  CloseNcProgramFile();
  nc_program.nc_directory = DirectoryOfNcPath(nc_program.nc_file_path);
  nc_program.nc_file = OpenCp932ForReading(nc_program.nc_file_path);
  return nc_program.nc_file ? 1 : 0;
}

void CloseNcProgramFile() {
  if (nc_program.nc_file) std::fclose(nc_program.nc_file);
  nc_program.nc_file = nullptr;
  // The reader plug-in's program ends with the run (its close entry is
  // called only after an opening).
  if (nc_reader_plugin.close) nc_reader_plugin.close();
}

// Delivers one line without its line end, or its next piece when the line exceeds NC_LINE_MAX_TEXT
// bytes. raw_length counts the bytes taken from the file, including line ends and dropped NULs, so
// it can exceed the text length.
int ReadSourceLinePiece(std::FILE* file, std::string* text, int32_t* raw_length) {
  text->clear();
  *raw_length = 0;
  if (!file) return 0;
  int32_t raw = 0;
  int expect_trail = 0;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF) break;
    // Stopping two short of the maximum leaves room for the CR and LF that may be added below
    // without overflow.
    if (raw < INT32_MAX - 2) ++raw;
    if (c == '\n') break;
    if (c == '\r') {
      int d = std::getc(file);
      if (d == '\n') {
        ++raw;
        break;
      }
      if (d != EOF) std::ungetc(d, file);  // a lone CR stays in the text
    }
    if (c == 0) continue;  // a NUL would cut the block short; it is no NC text
    unsigned char u = static_cast<unsigned char>(c);
    if (!expect_trail && IsCp932LeadByte(u) && static_cast<int32_t>(text->size()) == NC_LINE_MAX_TEXT - 1) {
      // Keep the two-byte character whole: it starts the next piece.
      std::ungetc(c, file);
      --raw;
      *raw_length = raw;
      return 1;
    }
    // The byte after a lead byte is a trail byte whatever its value, so it must not be taken for a
    // new lead byte.
    expect_trail = expect_trail ? 0 : IsCp932LeadByte(u);
    text->push_back(static_cast<char>(c));
    if (static_cast<int32_t>(text->size()) == NC_LINE_MAX_TEXT) {
      // A line end right after a full piece belongs to this piece, so a line
      // of exactly the piece size is one block, not a block and an empty one.
      int d = std::getc(file);
      // End of file right after a full piece still returns this piece; the next call then reads
      // nothing and returns 0.
      if (d == EOF) break;
      if (d == '\n') {
        ++raw;
        break;
      }
      if (d == '\r') {
        int e = std::getc(file);
        if (e == '\n') {
          raw += 2;
          break;
        }
        // A lone CR exactly at the cut is dropped (only one byte can be put back).
        if (e != EOF) std::ungetc(e, file);
        ++raw;
        *raw_length = raw;
        return 1;
      }
      std::ungetc(d, file);
      *raw_length = raw;
      return 1;
    }
  }
  // Drops one CR left at the end: "G0\r\r\n" gives "G0" with a raw length of 5, and a CR as the
  // file's last byte goes the same way.
  if (!text->empty() && text->back() == '\r') text->pop_back();
  *raw_length = raw;
  // A blank line has raw length 1 and returns 1 with empty text; only a read that takes no bytes
  // returns 0.
  return raw > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// In-memory copy.

int LoadNcProgram() {
  NcProgramState& p = nc_program;
  if (nc_reader_plugin.selected) return 0;
  std::string os = ResolveExistingPath(p.nc_file_path);
  struct stat st;
  if (os.empty() || ::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  int64_t write_time = FileWriteTime(st);
  // An unchanged write time keeps the present copy and index. Zero marks that nothing is loaded,
  // as UnloadNcProgram and the too-large exit leave it.
  if (write_time == p.nc_text_write_time && p.nc_text_write_time != 0)
    return static_cast<int>(p.nc_text.size());

  std::FILE* f = std::fopen(os.c_str(), "rb");
  if (!f) return 0;
  // Set only once the file is open, so a failed open leaves the earlier copy and its write time
  // untouched.
  p.nc_text_write_time = write_time;
  p.nc_text.clear();
  p.nc_text.shrink_to_fit();
  p.nc_directory = DirectoryOfNcPath(p.nc_file_path);
  p.subprogram_count = 0;
  p.subprogram_index_overflow = 0;
  p.main_program_bytes = 0;
  // The index is sized in full here and filled by slot; only the first subprogram_count entries
  // are valid.
  p.subprogram_index.assign(MAX_SUBPROGRAMS, SubprogramEntry{});
  // The stored text is about the file's size; a lengthening REPLACE grows it further.
  if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) < kMaxMemoryText)
    p.nc_text.reserve(static_cast<size_t>(st.st_size) + 1);

  const ControllerDefinition& ctl = controller_definition;
  int state = 0;  // 0 main program, 1 after an end code, 2 inside a subprogram
  SubprogramEntry pending;
  int32_t line_no = 0;
  std::string text;
  int32_t raw = 0;
  char buffer[NC_LINE_BUFFER_SIZE];
  int too_large = 0;
  while (ReadSourceLinePiece(f, &text, &raw)) {
    if (line_no < INT32_MAX) ++line_no;
    // The line with the end code still counts towards the main program, because state changes
    // further down.
    if (p.subprogram_count == 0 && state == 0) {
      int64_t sum = int64_t{p.main_program_bytes} + raw;
      p.main_program_bytes = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    }
    // Substitution runs before the line is classified, so both the index and the stored copy see
    // the replaced text.
    if (ctl.replace_count > 0) {
      int length = static_cast<int>(text.size());
      std::memcpy(buffer, text.data(), text.size());
      buffer[length] = 0;
      // Room for the '\n' the block reader appends when the line is read.
      ApplyLineSubstitutions(&length, buffer, NC_LINE_MAX_TEXT + 1);
      text.assign(buffer, static_cast<size_t>(length));
    }
    if (p.nc_text.size() + text.size() + 1 > kMaxMemoryText) {
      too_large = 1;
      break;
    }
    // Taken before the line is appended, so it is the position of the line's first character.
    const int32_t offset = static_cast<int32_t>(p.nc_text.size());

    // Stopping at '(' or ';' keeps letters inside a leading comment from being classified:
    // "(O100)" yields '(' and opens no subprogram. For "N10 O100" the second search finds the O.
    size_t at = FindClassChar(text, 0, 1);
    if (at != std::string::npos && (text[at] == 'N' || text[at] == 'n')) {
      at = FindClassChar(text, at + 1, 0);  // the block's first word after its N word
    }
    if (at != std::string::npos) {
      char c = text[at];
      // An O word before the first end code belongs to the main program and is not indexed. Inside
      // an unfinished subprogram, a new O word replaces the pending entry.
      if (c == 'O' && state != 0) {
        pending.o_number = AtoiC(std::string_view(text).substr(at + 1));
        pending.start_offset = offset;
        // The number of pieces before this one: an O word in piece 41 gives 40. A long line cut
        // into several pieces counts once for each.
        pending.start_line = line_no - 1;
        state = 2;
      } else if (c == 'M' && (StartsWithAt(text, at + 1, "30") || StartsWithAt(text, at + 1, "02"))) {
        // Within a subprogram this also abandons the pending entry, since entries are stored only
        // at M99 or RTS.
        state = 1;
      } else if (state == 2 && ((c == 'M' && StartsWithAt(text, at + 1, "99")) ||
                                (ctl.dialect_osp && c == 'R' && StartsWithAt(text, at + 1, "TS")))) {
        if (p.subprogram_count < MAX_SUBPROGRAMS) {
          p.subprogram_index[static_cast<size_t>(p.subprogram_count++)] = pending;
        } else {
          p.subprogram_index_overflow = 1;
        }
        // Back to the state between subprograms, so the next O word opens a new entry.
        state = 1;
      }
    }
    for (char ch : text) {
      if (ch != '\0') p.nc_text.push_back(ch);  // a NUL inside would split the stored line
    }
    p.nc_text.push_back('\0');
  }
  std::fclose(f);
  if (too_large) {
    // Offsets would not fit: keep nothing rather than a cut program.
    p.nc_text.clear();
    p.nc_text.shrink_to_fit();
    p.subprogram_count = 0;
    // A zero write time makes the next call try the load again instead of reporting the emptied
    // copy as current.
    p.nc_text_write_time = 0;
    return 0;
  }
  return static_cast<int>(p.nc_text.size());
}

void UnloadNcProgram() {
  NcProgramState& p = nc_program;
  // Closes subprogram files still held by the levels. The main file is left alone;
  // CloseNcProgramFile handles that one.
  ResetProgramLevels();
  p.nc_text.clear();
  p.nc_text.shrink_to_fit();
  p.subprogram_index.clear();
  p.subprogram_index.shrink_to_fit();
  p.subprogram_count = 0;
  p.subprogram_index_overflow = 0;
  p.main_program_bytes = 0;
  p.nc_directory.clear();
  p.nc_text_write_time = 0;
  // ResetProgramLevels leaves the names standing, so they are cleared here.
  for (ProgramLevel& level : p.program_levels) level.name[0] = 0;
  p.program_depth = 0;
}

int FindSubprogram(int o_number) {
  const NcProgramState& p = nc_program;
  int count = p.subprogram_count;
  // The count is limited to the vector's size, so a mismatch cannot read beyond it. With duplicate
  // numbers the first entry wins.
  if (count > static_cast<int>(p.subprogram_index.size())) count = static_cast<int>(p.subprogram_index.size());
  for (int i = 0; i < count; ++i) {
    if (p.subprogram_index[static_cast<size_t>(i)].o_number == o_number) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Levels.

int CallSubprogramInMemory(int o_number) {
  NcProgramState& p = nc_program;
  if (p.program_depth < 0 || p.program_depth >= MAX_PROGRAM_DEPTH) return 0;
  // The lookup comes before any change, so an unknown number returns 0 with the levels as they
  // were.
  int slot = FindSubprogram(o_number);
  if (slot < 0) return 0;
  ProgramLevel& level = p.program_levels[p.program_depth];
  // Numbers below 1000 are padded to four digits: 12 becomes "O0012", and 12345 becomes "O12345".
  std::string name = FormatC(o_number >= 0 && o_number < 1000 ? "O%04d" : "O%d", o_number);
  std::memset(level.name, 0, sizeof level.name);
  std::memcpy(level.name, name.data(), name.size() < PROGRAM_NAME_SIZE ? name.size() : PROGRAM_NAME_SIZE - 1);
  const SubprogramEntry& entry = p.subprogram_index[static_cast<size_t>(slot)];
  p.subprogram_line_base = entry.start_line;
  level.line_counter = entry.start_line;
  level.in_memory = 1;
  level.file = nullptr;
  level.subprogram_slot = slot;
  level.read_offset = 0;
  // A fresh level runs once; a repeat count has to be set after the call, through
  // SetEnteredSubprogramRepeats.
  level.repeats_left = 0;
  p.program_depth++;
  return 1;
}

int CallSubprogramFile(const char* name) {
  NcProgramState& p = nc_program;
  if (!name || !*name) return 0;
  if (p.program_depth < 0 || p.program_depth >= MAX_PROGRAM_DEPTH) return 0;
  std::string called(name);
  std::FILE* f = OpenCp932ForReading(p.nc_directory + called);
  if (!f) {
    // A name taken to the end of its line may carry trailing blanks.
    size_t end = called.find_last_not_of(" \t\r\n");
    // The second try is made only when there was something to trim; a name of blanks alone is not
    // retried.
    if (end != std::string::npos && end + 1 < called.size()) {
      called.resize(end + 1);
      f = OpenCp932ForReading(p.nc_directory + called);
    }
  }
  if (!f) return 0;
  ProgramLevel& level = p.program_levels[p.program_depth];
  // The name is kept for the logs and the status line; a longer one is cut
  // there (the file itself was opened by its full name).
  std::memset(level.name, 0, sizeof level.name);
  size_t keep = Cp932SafeCutLength(called, PROGRAM_NAME_SIZE - 1);
  std::memcpy(level.name, called.data(), keep);
  level.in_memory = 0;
  // The level now owns the file; ReturnFromSubprogram or ResetProgramLevels closes it.
  level.file = f;
  level.subprogram_slot = -1;
  level.read_offset = 0;
  level.line_counter = 0;
  level.repeats_left = 0;
  p.subprogram_line_base = 0;
  p.program_depth++;
  return 1;
}

void SetEnteredSubprogramRepeats(int times) {
  NcProgramState& p = nc_program;
  if (p.program_depth <= 0 || p.program_depth > MAX_PROGRAM_DEPTH) return;
  // times is the total number of runs and the first is already under way: 3 leaves 2 repeats,
  // while 1, 0 or less leaves none.
  p.program_levels[p.program_depth - 1].repeats_left = times > 1 ? times - 1 : 0;
}

void ReturnFromSubprogram() {
  NcProgramState& p = nc_program;
  if (p.program_depth <= 0) return;
  // The reference stays valid after the depth is lowered, because popping does not clear the slot.
  // That is what lets the file be closed at the end.
  ProgramLevel& left = p.program_levels[p.program_depth - 1];
  if (left.repeats_left > 0) {
    // The next run of the same subprogram: back to its first line.
    left.repeats_left--;
    if (left.in_memory) {
      left.read_offset = 0;
      left.line_counter = p.subprogram_index[static_cast<size_t>(left.subprogram_slot)].start_line;
      p.subprogram_line_base = left.line_counter;
      p.subprogram_line_no = left.line_counter;
      return;
    }
    if (left.file && std::fseek(left.file, 0, SEEK_SET) == 0) {
      left.line_counter = 0;
      p.subprogram_line_no = 0;
      return;
    }
    left.repeats_left = 0;  // a file that cannot be rewound ends here
  }
  p.program_depth--;
  // The line number shown goes back to the caller's: the main program keeps its own in
  // read_line_no, a subprogram in its level.
  if (p.program_depth == 0) {
    p.subprogram_line_no = p.read_line_no;
  } else {
    p.subprogram_line_no = p.program_levels[p.program_depth - 1].line_counter;
  }
  // The editor follows only into the main program or an in-memory level, whose lines are numbered
  // within the main program's text. A level read from a separate file has its own numbering.
  if ((p.program_depth == 0 || p.program_levels[p.program_depth - 1].in_memory) && EditorFollowing() &&
      EditorCanJump() && nc_source_hooks.jump_editor_to_line) {
    nc_source_hooks.jump_editor_to_line(p.subprogram_line_no);
  }
  if (!left.in_memory && left.file) {
    std::fclose(left.file);
    left.file = nullptr;
  }
}

void ResetProgramLevels() {
  NcProgramState& p = nc_program;
  // Goes over every level, not only those below program_depth, and nulls each handle so that a
  // second reset closes nothing twice.
  for (ProgramLevel& level : p.program_levels) {
    if (level.file) std::fclose(level.file);
    level.file = nullptr;
    level.in_memory = 0;
    level.subprogram_slot = -1;
    level.read_offset = 0;
    level.line_counter = 0;
    level.repeats_left = 0;
  }
  p.program_depth = 0;
}

int32_t CurrentSourceLine() {
  const NcProgramState& p = nc_program;
  if (p.program_depth <= 0 || p.program_depth > MAX_PROGRAM_DEPTH) return p.read_line_no;
  return p.program_levels[p.program_depth - 1].line_counter;
}

// ---------------------------------------------------------------------------
// Reader plug-in.

void OpenProgramWithReaderPlugin() {
  if (!nc_reader_plugin.selected) return;
  if (nc_reader_plugin.open) nc_reader_plugin.open(nc_program.nc_file_path.c_str());
  if (nc_reader_plugin.deliver_tool) nc_reader_plugin.deliver_tool();
  if (nc_reader_plugin.start_point) {
    // The plug-in receives the current start point and may change it. The result goes to every
    // position field below, so the first motion starts from one agreed point.
    double start[3] = {nc_modal.program_start_point[0], nc_modal.program_start_point[1],
                       nc_modal.program_start_point[2]};
    nc_reader_plugin.start_point(start);
    for (int k = 0; k < 3; ++k) {
      nc_modal.program_start_point[k] = start[k];
      nc_modal.control_point[k] = start[k];
      control_point[k] = start[k];
      nc_modal.programmed_point[k] = start[k];
      current_motion.block_start_point[k] = start[k];
      current_motion.block_end_point[k] = start[k];
      current_motion.move_start_point[k] = start[k];
      current_motion.current_position[k] = start[k];
    }
  }
}

void ReadPluginPath(int* more) {
  PluginPathElement& e = plugin_path_element;
  // Cleared first, so without a path function the caller is told that nothing more follows.
  e.more = 0;
  if (nc_reader_plugin.path) {
    // Kind, plane and feed go in with the previous element's values, so whatever the plug-in
    // leaves unset carries over.
    int line_no = 0, kind = e.kind, plane = e.plane, more_flag = 0;
    double feed = e.feed;
    nc_reader_plugin.path(&line_no, &kind, e.text, e.end_point, e.arc_centre, &plane, &feed, e.extra_data,
                          e.extra_data2, &more_flag);
    // Forces an end to the text even if the plug-in filled the whole buffer.
    e.text[PLUGIN_TEXT_SIZE - 1] = 0;
    e.line_no = line_no;
    e.kind = kind;
    e.plane = plane;
    e.feed = feed;
    e.more = more_flag;
  }
  if (more) *more = e.more;
}

void SkipPluginPathElement(int* more) {
  PluginPathElement& e = plugin_path_element;
  int more_flag = 0;
  if (nc_reader_plugin.path) {
    // Kind, plane, end point, centre and feed go to scratch variables, so the last element read by
    // ReadPluginPath keeps its geometry. Text, line number and extra data are still overwritten.
    int line_no = 0, scratch_kind = e.kind, plane = e.plane;
    double scratch_end[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};
    double feed = 0;
    nc_reader_plugin.path(&line_no, &scratch_kind, e.text, scratch_end, centre, &plane, &feed, e.extra_data,
                          e.extra_data2, &more_flag);
    e.text[PLUGIN_TEXT_SIZE - 1] = 0;
    e.line_no = line_no;
  }
  if (more) *more = more_flag;
}

void ResetNcSourceForRun() {
  NcProgramState& p = nc_program;
  // Closes subprogram files left from an earlier run. The memory copy and its index stay, so a new
  // run needs no reload.
  ResetProgramLevels();
  p.subprogram_line_base = 0;
  p.subprogram_line_no = 0;
  p.read_line_no = 0;
  p.line_length = 0;
  p.nc_line_buffer[0] = 0;
  p.nc_end_state = 0;
  p.nc_error_code = 0;
  p.nc_error_column = 0;
  p.nc_error_char = 0;
  // Starts at 1 when eor_char is a blank or a plug-in supplies the program, and at 0 otherwise.
  p.eor_seen = (controller_definition.eor_char == ' ' || nc_reader_plugin.selected) ? 1 : 0;
}
