// Arbor (tool holder) shapes: the ARBOR, ARBOR2 and ARBOR3 value forms shared
// by the tool file and the arbor files (.ATL), and the arbor file reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/types_tool.h"

// Reads the values of an ARBOR (kind ARBOR_PAIRS), ARBOR2 (ARBOR_STEPS) or
// ARBOR3 (ARBOR_TRIPLES) line from *cursor (just after the keyword) into
// `arbor`: kind, count, diameters, lengths, section codes. The defined flag
// is left to the caller. The cursor is left where the last value was read.
void ReadArborValues(std::string_view line, int32_t* cursor, int32_t kind, ArborShape* arbor);

// Tests the three keywords at `pos` (ARBOR3, ARBOR2, ARBOR in this order);
// returns the kind and the keyword length, or -1.
int32_t MatchArborKeyword(std::string_view line, int32_t pos, int32_t* keyword_length);

// Reads one arbor file into `arbor`. A name without a separator is taken
// relative to the tool file's directory, and *path is changed to that name.
// For default_arbor the default-arbor entry of definition_files is updated.
// The first ARBOR3/ARBOR2/ARBOR line is read ('#' lines are comments) and
// ends the reading. Returns 1 when the file was opened, 0 otherwise.
int ReadArborFile(std::string* path, ArborShape* arbor);
