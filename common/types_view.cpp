// OWNER: view camera. Definitions of the view globals.
#include "common/types_view.h"

// Holds the shared view, repaint and colour state, with no repaint pending.
ViewState view_state;
std::vector<ScreenPoint> side_wall_points[2];

int32_t view_only_repaint = 0;
int32_t rerender_pending = 0;
int32_t panel_redraw_pending = 0;
int32_t partial_projection = 0;
int32_t wheel_reprojection_pending = 0;
int32_t drag_reprojection_pending = 0;
int64_t grid_projection_serial = 0;
// Starts with step 0, so MarkDisplayNode with a nonzero step only sets incomplete.
DisplayNodeMarks display_node_marks;

DisplayColours display_colours;
DisplayColours colour_edit_set;
