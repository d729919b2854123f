// Work coordinates and transforms: work offsets and their memories (G54-G59,
// G54.1, external offset, G52, G92, OSP G15/G16, G10 L2/L20), tool length
// offsets, G51 scaling, G51.1 mirroring, the two-deep G68 rotation stack, the
// plane selection with the letter-to-axis mapping, and MapMotionToWork, which
// moves a motion's end into current_position (program coordinates with
// length offset, rotation and mirror applied; the work offset is added by
// the consumers).
#pragma once

#include <cstdint>

void MapMotionToWork();
void RotatePoint(double point[3], const int32_t axes[3], double cos_a, double sin_a, const double centre[3]);
void RotateVector(double v[3], const int32_t axes[3], double cos_a, double sin_a);
void ScalePlaneCoordinates(const int32_t axes[3], const double point[3], double out[3]);
void ScaleCoordinate(int axis, double* value);
int CountMirroredPlaneAxes();
void TransformPointByStack(double point[3]);
void RotatePointLists();
void SelectPlane();
void DeriveAxisMapping();
void ResetWorkOffset();
// G49 under G49MODE KEEP, before a motion is mapped: while the cancel is
// pending (g49_pending 1) the motion is not acted on and its points move by
// the kept offset once (returns 1); a pending 2 is cleared (returns 0).
int HoldMotionForG49Keep();

// Operations the parser calls at the words and at the end of a block.
// FANUC-family work offset selection of entry e (1-200); the tool stays.
void SelectWorkOffsetEntry(int entry);
// OSP G15/G16 H n switch to entry n alone.
void SwitchOspWorkOffset(int entry);
// G92 at the end of the block.
void ApplyG92();
// G52 at the end of the block.
void ApplyG52();
// Length offset on with sign +1/-1 from the H entry, or off (0).
void SetToolLengthOffset(int sign);
void CancelToolLengthOffset();
// G68 word, and the end of the G68 block.
void BeginRotationDefinition(int block_has_ijk);
void EndRotationDefinition();
// 1 while a G68 block is being read and the entry being defined exists.
int RotationEntryOpen();
// Mirror on/off for one axis at a G51.1/G50.1 axis word.
void SetMirrorAxis(int axis, double centre, int on);
// Clears the transform state (mirror, scaling, rotation, G92, shifts,
// length offset), selects the initial plane and resets the work offset.
void ResetTransforms();

// The effective length-axis index (the third of grid_axis_index).
int LengthAxis();
// The tool axis of the active plane.
int ToolAxisOfPlane();

// Set by the parser while it reads a G92 block (centres are then not scaled).
extern int g92_block_active;
// Filled by the NURBS reader: calls fn for every control point of the
// current NURBS block (null until NURBS blocks exist).
extern void (*for_each_nurbs_point)(void (*fn)(double* point));
