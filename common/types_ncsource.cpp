// OWNER: NC program source and block reader. Definition of the NC source record.
#include "common/types_ncsource.h"

NcProgramState nc_program;
PluginPathElement plugin_path_element;
