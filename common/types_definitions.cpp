// OWNER: definition files. Definitions of the definition-file globals.
#include "common/types_definitions.h"

ControllerDefinition controller_definition;
int32_t stop_mode = 0;
MachineDefinition machine_definition;
DefinitionFileState definition_files;
ArborShape default_arbor;
int32_t nccom_file_tool_flag = 0;
int32_t nccom_file_tool = 0;
