// OWNER: work grid (workpiece/). The workpiece height map and its per-node
// layers. The grid's own writer functions live in workpiece/.
#pragma once

#include <cstdint>

enum WorkState : int32_t {
  WORK_NONE = 0,     // no workpiece
  WORK_BLOCK = 1,    // uniform block of one height
  WORK_SURFACE = 2,  // cut, loaded or modelled surface
};

// Attribute byte of a node.
constexpr uint8_t ATTR_COLOUR_MASK = 0x0F;  // pen n of 0..7 gives 2n, paint gives 1
constexpr uint8_t ATTR_CLASS_MASK = 0x30;   // cut-direction class of the last cut
constexpr uint8_t ATTR_CLASS_UPCUT = 0x10;
constexpr uint8_t ATTR_CLASS_DOWNCUT = 0x20;
constexpr uint8_t ATTR_CLASS_VERTICAL = 0x30;
constexpr uint8_t ATTR_BIT6 = 0x40;  // cleared by cutting
constexpr uint8_t ATTR_BIT7 = 0x80;  // kept by cutting

// A basic-model height of exactly this marks a node without model surface.
constexpr float BASIC_MODEL_NO_SURFACE = -100000.0f;
