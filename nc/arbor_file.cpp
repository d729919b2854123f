// Arbor value forms and the arbor file reader.
#include "nc/arbor_file.h"

#include <vector>

#include "common/types_definitions.h"
#include "nc/definition_parsers.h"

namespace {

// Next value of a list: the first one with ParseFirstFloat, each further one
// after a comma.
float NextValue(std::string_view line, int32_t* cursor, int* first) {
  // Finds an arbor definition in a file and decodes its number list into an ArborShape.
  // ReadArborFile settles the path, loads the lines and stops at the first that starts with an
  // arbor keyword; MatchArborKeyword tells which of three list forms follows, and ReadArborValues
  // decodes it. A single cursor advances through NextValue, so values must be requested in the
  // order they stand on the line. For default_arbor the file's time and state are also noted in
  // definition_files.
  float v = 0;
  if (*first) {
    ParseFirstFloat(line, cursor, &v);
    *first = 0;
  } else {
    ParseNextFloat(line, cursor, &v);
  }
  return v;
}

// NaN fails v == v and becomes 0, as do values beyond two thousand million either way, because
// converting a float outside the int32 range is undefined. 2.9 gives 2 and -2.9 gives -2.
int32_t TruncCode(float v) {
  if (!(v == v) || v > 2.0e9f || v < -2.0e9f) return 0;
  return static_cast<int32_t>(v);
}

// npos is the largest size_t, so it has to be handled before the two positions are compared.
size_t LastSeparator(std::string_view path) {
  size_t a = path.rfind('\\');
  size_t b = path.rfind('/');
  if (a == std::string_view::npos) return b;
  if (b == std::string_view::npos) return a;
  return a > b ? a : b;
}

}  // namespace

void ReadArborValues(std::string_view line, int32_t* cursor, int32_t kind, ArborShape* a) {
  a->kind = kind;
  a->count = 0;
  for (float& d : a->diameters) d = 0;
  for (float& l : a->lengths) l = 0;
  for (int32_t& s : a->section_codes) s = 0;
  int first = 1;
  if (kind == ARBOR_PAIRS) {
    // Pairs until a diameter of 0.
    while (a->count < ARBOR_MAX_SECTIONS) {
      // The list 10,50,20,30,0 gives two sections: diameter 10 with length 50 and diameter 20 with
      // length 30.
      float d = NextValue(line, cursor, &first);
      if (d == 0.0f) break;
      float l = NextValue(line, cursor, &first);
      a->diameters[a->count] = d;
      a->lengths[a->count] = l;
      ++a->count;
    }
  } else if (kind == ARBOR_STEPS) {
    // Pairs until a length of 0 followed by a diameter of 0; that last pair
    // is not counted.
    float d = NextValue(line, cursor, &first);
    while (a->count < ARBOR_MAX_SECTIONS) {
      float l = NextValue(line, cursor, &first);
      float next = NextValue(line, cursor, &first);
      // Both values must be 0 to end the list, so a zero length before a new diameter is kept as a
      // section. In 10,50,20,0,0 the count is 1 and the 20 is dropped.
      if (l == 0.0f && next == 0.0f) break;
      a->diameters[a->count] = d;
      a->lengths[a->count] = l;
      ++a->count;
      d = next;
    }
  } else {
    // Start diameter, then (length, section code, diameter) triples until
    // a triple whose length and diameter are both 0.
    a->kind = ARBOR_TRIPLES;
    // There is one diameter more than there are sections: section k runs from diameters[k] to
    // diameters[k + 1]. A full list writes index ARBOR_MAX_SECTIONS, so that array needs the extra
    // element.
    a->diameters[0] = NextValue(line, cursor, &first);
    while (a->count < ARBOR_MAX_SECTIONS) {
      float l = NextValue(line, cursor, &first);
      float n = NextValue(line, cursor, &first);
      float d = NextValue(line, cursor, &first);
      if (l == 0.0f && d == 0.0f) break;
      a->lengths[a->count] = l;
      a->section_codes[a->count] = TruncCode(n);
      a->diameters[a->count + 1] = d;
      ++a->count;
    }
  }
}

int32_t MatchArborKeyword(std::string_view line, int32_t pos, int32_t* keyword_length) {
  if (KeywordAt(line, pos, "ARBOR3")) {
    *keyword_length = 6;
    return ARBOR_TRIPLES;
  }
  if (KeywordAt(line, pos, "ARBOR2")) {
    *keyword_length = 6;
    return ARBOR_STEPS;
  }
  // Tested last because ARBOR also begins the two longer keywords.
  if (KeywordAt(line, pos, "ARBOR")) {
    *keyword_length = 5;
    return ARBOR_PAIRS;
  }
  return -1;
}

// Returns 1 once the file was read, even if it holds no arbor line; arbor->defined tells whether a
// shape was found. The caller's path is rewritten when a folder is added.
int ReadArborFile(std::string* path, ArborShape* arbor) {
  arbor->defined = 0;
  arbor->count = 0;
  for (float& d : arbor->diameters) d = 0;
  for (float& l : arbor->lengths) l = 0;
  for (int32_t& s : arbor->section_codes) s = 0;

  // A plain name lives beside the tool file.
  if (LastSeparator(*path) == std::string::npos) {
    const std::string& tool = definition_files.tool_file_path;
    size_t sep = LastSeparator(tool);
    // With the tool file tools/a.txt, the name b.txt becomes tools/b.txt.
    if (sep != std::string::npos) *path = tool.substr(0, sep + 1) + *path;
  }
  const int is_default = arbor == &default_arbor;
  if (is_default) {
    definition_files.definition_file_times[DEF_FILE_DEFAULT_ARBOR] = GetDefinitionFileTime(*path);
  }
  std::vector<std::string> lines;
  if (!ReadDefinitionLines(*path, &lines)) {
    if (is_default) definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] = DEF_MISSING;
    return 0;
  }
  if (is_default) definition_files.definition_file_state[DEF_FILE_DEFAULT_ARBOR] = DEF_WATCHED;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '#') continue;
    int32_t len = 0;
    int32_t kind = MatchArborKeyword(line, 0, &len);
    if (kind < 0) continue;
    int32_t cursor = len;
    ReadArborValues(line, &cursor, kind, arbor);
    arbor->defined = 1;
    break;
  }
  return 1;
}
