// Measuring the picked work node against the basic model held in memory.
#pragma once

#include <cstdint>

// Codes: 0 measured; 1 no picked cell inside the grid; 2 no model surface at
// the picked cell. Points are relative to the grid origin (i*pitch, j*pitch).
int32_t MeasureToModelInMemory(float* difference, float* distance, double* model_point, double* nearest_point);
