// The STL check drawing: every facet of a model file as a closed red
// polyline over the view, drawn straight from the file (nothing of the model
// is kept), after a load when "STL CHECK" is on.
#pragma once

#include <cstdint>
#include <string>

// A 0x00RRGGBB pixel surface to draw on (the main window's surface).
struct WireframeSurface {
  uint32_t* pixels = nullptr;
  int32_t stride = 0;  // pixels per row
  int32_t width = 0;
  int32_t height = 0;
};

constexpr uint32_t STL_WIREFRAME_COLOUR = 0x00FF0000;  // the red pen

// Reads the file of `kind` (rotated with the load rotation when active) and
// draws Va, Vb, Vc, Va of every facet, each vertex at (X - X0, Y - Y0, Z)
// through the view projection. 1 drawn; 0 when the file cannot be read to
// its end (stl_error set; what was drawn stays).
int32_t DrawStlWireframe(int32_t kind, const std::string& path, WireframeSurface* surface);
