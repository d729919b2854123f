// dlopen of plug-ins by absolute path from the program's folder.
#include "platform/plugin_loader.h"

#include <dlfcn.h>

PluginModule OpenPluginModule(std::string_view folder, std::string_view name, std::string* error) {
  auto fail = [&](const std::string& why) -> PluginModule {
    if (error) *error = why;
    return nullptr;
  };
  // A relative folder would be resolved against the current folder, and a
  // name without a folder would be searched on the library path: neither is
  // where the program's plug-ins live.
  if (folder.empty() || folder.front() != '/') return fail("no absolute program folder");
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return fail("bad plug-in name");
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path.append(name);
  path += ".so";
  dlerror();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    return fail(why ? why : path + ": does not open");
  }
  return module;
}

void ClosePluginModule(PluginModule module) {
  if (module) dlclose(module);
}

void* FindPluginEntry(PluginModule module, std::string_view name) {
  if (!module) return nullptr;
  const std::string symbol(name);
  dlerror();
  return dlsym(module, symbol.c_str());
}

PluginNaming ProbePluginNaming(PluginModule module, std::string_view probe) {
  if (FindPluginEntry(module, probe)) return PLUGIN_NAMING_PLAIN;
  if (FindPluginEntry(module, "_" + std::string(probe))) return PLUGIN_NAMING_UNDERSCORE;
  return PLUGIN_NAMING_NONE;
}

void* FindNamedPluginEntry(PluginModule module, PluginNaming naming, std::string_view name) {
  if (naming == PLUGIN_NAMING_PLAIN) return FindPluginEntry(module, name);
  if (naming == PLUGIN_NAMING_UNDERSCORE) return FindPluginEntry(module, "_" + std::string(name));
  return nullptr;
}
