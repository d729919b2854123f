// The machine definition file (.MTL): feeds, accelerations, tool change and
// attachments into machine_definition.
#pragma once

// Reads definition_files.machine_file_path into machine_definition.
void ReadMachineDefinition();
