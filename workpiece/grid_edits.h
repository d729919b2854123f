// Edits of the workpiece without an NC program: the Z cut, the crop to an
// X/Y window, quarter turns and mirrors, the move and the turn-over. Each
// works on the current layers from the undo snapshot the caller took with
// SaveUndoSnapshot (or from a temporary copy when the grid keeps no undo
// layer), so UndoLastOperation restores the state before it.
#pragma once

#include <cstdint>

// Edit parameters of the dialogs and the command line.
extern float cut_z_value;          // "Z-Cut VALUE"
extern float cut_z_min;            // "Z-Min VALUE"
extern int32_t cut_to_bottom;      // "Cut-Part to Bottom"
extern int32_t bottom_to_minimum;  // "Bottom-Part to Minimum"
extern double crop_window[4];      // X min, X max, Y min, Y max
extern int32_t rotate_mirror_mode; // 1 90, 2 180, 3 -90 degrees, 4 X mirror, 5 Y mirror
extern int32_t move_mode;          // 1 shift by move_shift, otherwise to move_position
extern double move_shift[3];
extern double move_position[3];    // new minimum X, Y and new stock floor Z
extern int32_t flip_direction;     // 1 X reversed, 2 Y reversed
extern int32_t flip_keep_paint;    // attribute bits kept by a flip: 0x01
extern int32_t flip_keep_pen;      // 0x0E
extern int32_t flip_keep_cut_class;  // 0xF0

// Applies the Z cut (cut_z_value, cut_z_min, the two flags). 1, or 0 without
// a workpiece.
int32_t CutWorkpieceZ();
// Keeps the nodes of the window (clamped to the grid), moves the origin to
// its snapped corner and applies the Z cut when needed. 0 for an empty
// window or without memory (the grid is then unchanged).
int32_t CropWorkpiece(double x0, double y0, double x1, double y1);
// Moves every height and attribute to its node under rotate_mirror_mode;
// quarter turns also exchange nx and ny. 0 for an unknown mode or without
// memory.
int32_t RotateMirrorWorkpiece();
// Shifts the work (move_mode 1) or places it at move_position.
int32_t MoveWorkpiece();
// Turns the work over (1 X reversed, 2 Y reversed): each height becomes
// Z0 + highest + 10 - height, the attributes keep only the flip_keep_* bits.
// Works through the snapshot buffer, so it cannot be undone; the caller
// takes the snapshot after it.
int32_t FlipWorkpiece(int32_t direction);
