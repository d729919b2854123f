// Measuring the picked work node (view_state.picked_cell) against the basic
// model. Points are relative to the grid origin (i*pitch, j*pitch).
#pragma once

#include <cstdint>

// The model held in memory. Codes: 0 measured; 1 no picked cell inside the
// grid (or no model held); 2 no model surface at the picked cell.
int32_t MeasureToModelInMemory(float* difference, float* distance, double* model_point, double* nearest_point);
// The same rules; without a model in memory the DMF (or compressed DMF)
// named by settings.basic_model_path is read, only the picked row and the
// rows of the search window. Codes: 0 measured; 1 no picked cell, no path,
// or the file cannot be opened or read; 2 no model surface at the picked
// cell, or the file's origin differs; 3 its node counts differ; 4 its pitch
// differs.
int32_t MeasureToModel(float* difference, float* distance, double* model_point, double* nearest_point);
