/*
 * Binds the hook library's entry points through a ModuleLoader and hands them out as one
 * HookLibrary, either complete or unbound. The names come from ProgramHookLibraryNames(): the
 * search-path name or its environment override, then the file beside the program. Each module
 * handle gained on the way is either kept in the result or freed before the return.
 */
#include "fax/HookLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace orvel {
namespace {

// A null module counts as a missing symbol, so callers need not test the load separately.
template <typename Function>
bool bindEntry(ModuleLoader& loader, void* module, const char* symbol, Function& entry) {
    entry = reinterpret_cast<Function>(module ? loader.resolve(module, symbol) : nullptr);
    return entry != nullptr;
}

class DlModuleLoader final : public ModuleLoader {
public:
    // RTLD_NOLOAD loads nothing, but it does raise the reference count of a module it finds, so
    // freeModule() is due for this handle as well.
    void* loadedModule(const std::string& name) override {
        return ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    void* loadModule(const std::string& name) override {
        return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* resolve(void* module, const char* symbol) override { return ::dlsym(module, symbol); }
    void freeModule(void* module) override { ::dlclose(module); }
};

} // namespace

// RhSetHook serves as the probe: a module found by name that lacks it is freed, and the file in
// the program's folder gets its turn.
HookLibrary LoadHookLibrary(ModuleLoader& loader, const HookLibraryNames& names) {
    HookLibrary library;
    void* module = loader.loadedModule(names.byName);
    if (!module)
        module = loader.loadModule(names.byName);
    // A library missing from the search path still counts when the program's own folder holds
    // it: only when both loads fail is the library missing.
    if (!bindEntry(loader, module, "RhSetHook", library.setHook)) {
        if (module)
            loader.freeModule(module);
        module = names.inProgramFolder.empty() ? nullptr : loader.loadModule(names.inProgramFolder);
        if (!bindEntry(loader, module, "RhSetHook", library.setHook)) {
            if (module)
                loader.freeModule(module);
            return {};
        }
    }
    // Every entry is looked up, also after one is missing (no short cut).
    bool all = bindEntry(loader, module, "RhReleaseHook", library.releaseHook);
    all = bindEntry(loader, module, "RhOpenHookData", library.openHookData) && all;
    all = bindEntry(loader, module, "RhFreeHookData", library.freeHookData) && all;
    all = bindEntry(loader, module, "RhAllocShared", library.allocShared) && all;
    all = bindEntry(loader, module, "RhGetShared", library.getShared) && all;
    all = bindEntry(loader, module, "RhFreeShared", library.freeShared) && all;
    // A partly bound library is not handed out; callers test bound() once and may then use every
    // pointer.
    if (!all) {
        loader.freeModule(module);
        return {};
    }
    library.module = module;
    return library;
}

HookLibraryNames ProgramHookLibraryNames() {
    HookLibraryNames names;
    // A variable that is set but empty leaves the default name in place.
    if (const char* path = std::getenv(RH_LIBRARY_ENV); path && *path)
        names.byName = path;
    std::error_code error;
    // The link gives the running program's full path, whatever the current directory is. If it
    // cannot be read, the second name stays empty and that attempt is skipped.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        names.inProgramFolder = (program.parent_path() / RH_LIBRARY_NAME).string();
    return names;
}

ModuleLoader& SystemModuleLoader() {
    static DlModuleLoader loader;
    return loader;
}

} // namespace orvel
