#pragma once
// Binding the hook library at run time. The program asks for the library by name first (its
// RUNPATH names the program's own folder, ORVEL_RYHOOK may name another file) and then, as a
// second chance, for the file in the program's own folder. The loader is a seam: the program
// uses dlopen, the tests a fake that fails where they want it to.

#include "RyWinLib/RyHook/RyHook.h"

#include <string>

namespace orvel {

/// Module loading as the platform offers it; every call returns nullptr on failure.
class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    /// The module when it is loaded into the process already, without loading it.
    virtual void* loadedModule(const std::string& name) = 0;
    virtual void* loadModule(const std::string& name) = 0;
    virtual void* resolve(void* module, const char* symbol) = 0;
    virtual void freeModule(void* module) = 0;
};

/// Where the library is looked for.
struct HookLibraryNames {
    /// Looked up by the loader's search path (or the file ORVEL_RYHOOK names).
    std::string byName = RH_LIBRARY_NAME;
    /// The file in the program's own folder; empty when the folder is unknown.
    std::string inProgramFolder;
};

/// The bound entry points. The owner's four and, because data that crosses into the fax
/// program travels in the library's shared blocks, the three block calls.
struct HookLibrary {
    void* module = nullptr;
    decltype(&RhSetHook) setHook = nullptr;
    decltype(&RhReleaseHook) releaseHook = nullptr;
    decltype(&RhOpenHookData) openHookData = nullptr;
    decltype(&RhFreeHookData) freeHookData = nullptr;
    decltype(&RhAllocShared) allocShared = nullptr;
    decltype(&RhGetShared) getShared = nullptr;
    decltype(&RhFreeShared) freeShared = nullptr;

    bool bound() const { return module != nullptr; }
};

/// Binds the library; an unbound HookLibrary (module nullptr) when it cannot be bound, with
/// whatever was loaded freed again.
HookLibrary LoadHookLibrary(ModuleLoader& loader, const HookLibraryNames& names);

/// The names the program uses: ORVEL_RYHOOK when set, else the library's name; and the file
/// beside the running program.
HookLibraryNames ProgramHookLibraryNames();

/// dlopen/dlsym/dlclose.
ModuleLoader& SystemModuleLoader();

} // namespace orvel
