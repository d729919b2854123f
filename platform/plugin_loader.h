// Loading of plug-in shared objects: only "<name>.so" in one given folder (the
// program's own), never a bare name that the dynamic linker would search on
// the library path or in the current folder. Entries are looked up by their
// plain name or, when the probe entry has only that form, with a leading
// underscore.
#pragma once

#include <string>
#include <string_view>

using PluginModule = void*;  // null: nothing loaded

// Opens `<folder>/<name>.so` (RTLD_NOW | RTLD_LOCAL). `folder` is an OS path;
// an empty folder, a name holding a separator or a relative folder opens
// nothing. Null when it does not open (the reason in *error when given).
PluginModule OpenPluginModule(std::string_view folder, std::string_view name, std::string* error = nullptr);
// Unloads a module opened by OpenPluginModule; null is ignored.
void ClosePluginModule(PluginModule module);
// The entry `name` exactly as given; null when the module lacks it.
void* FindPluginEntry(PluginModule module, std::string_view name);

// How a module names its entries: decided once by its probe entry.
enum PluginNaming : int {
  PLUGIN_NAMING_NONE = 0,   // the probe exists in neither form: the module is not used
  PLUGIN_NAMING_PLAIN = 1,  // "KRREADSUFFIX"
  PLUGIN_NAMING_UNDERSCORE = 2,  // "_KRREADSUFFIX"
};
PluginNaming ProbePluginNaming(PluginModule module, std::string_view probe);
// The entry under the module's naming (null for PLUGIN_NAMING_NONE).
void* FindNamedPluginEntry(PluginModule module, PluginNaming naming, std::string_view name);
