// The tool setting file (.TTL): the tool table read from it, the tool base
// point, the initial tool, and the small shape helpers of its keywords.
#pragma once

#include <cstdint>
#include <string_view>

// Reads definition_files.tool_file_path (and the arbor files it names) into
// the tool table, applies the tool base point and makes the initial tool
// current. The tool arrays are allocated first when they are not.
void ReadToolTable();

// Limits the taper width w of a tool (diameter D, corner radius R, bottom
// angle beta and taper angle tau in degrees, flute length L) to what the
// shape can have.
void LimitTaperWidth(float d, float r, float beta, float tau, float l, float* w);

// Corner-centre offset of a radius mill (diameter D, radius r, corner e).
double RadiusMillOffset(double d, double r, double e);

// v percent of the cross-section area of a tool of diameter D (mm^2).
void PercentOfToolArea(float* v, float d);

// 1 when a '%' occurs before the next ',' (and a ',' exists), else 0.
int HasPercentBeforeComma(std::string_view text);

// A tool number usable as a slot of the table (1..tool_table_capacity).
int IsFileToolNumber(int32_t n);
