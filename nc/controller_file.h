// The controller definition file (.CTL): reading it into
// controller_definition, and writing the tool offset and work-coordinate
// tables back into it.
//
// ReadControllerDefinition may be called only between runs (start-up, file
// commands, the watcher outside a run): the interpreter reads the record
// while a run is in progress.
#pragma once

#include <cstdint>
#include <string>

// Reads definition_files.controller_file_path into controller_definition and
// sets the controller entry of definition_files.
void ReadControllerDefinition();

// Frees the REPLACE texts and sets replace_count to 0.
void FreeReplaceTable();

// Writes the D table (kind 0) or the H table (kind 1) into the controller
// file. Returns 1 on success, 0 when nothing was written (the file is then
// unchanged; *error says why when given).
int SaveToolOffsetsToCtl(int kind, std::string* error = nullptr);

// Writes work_offsets entries 1-200 into the controller file. Same result
// convention.
int SaveWorkCoordsToCtl(std::string* error = nullptr);

// Deletes the wait file of a WAIT M-CODE entry when it is a regular file with
// a bare name in the current directory. Returns 1 when a file was deleted.
int RemoveWaitFile(const std::string& cp932_name);
