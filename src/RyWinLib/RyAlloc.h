#pragma once
// The program's one allocation pair. Normally a thin layer over the C heap that ends the program
// with a message when memory runs out. In debug mode every block is made of whole pages with a
// header and a guard pattern behind the caller's bytes; overwritten guard bytes are reported when
// the block is freed or moved, and blocks never freed are reported by RyLeakReport.
//
// The mode is chosen once, before the first allocation, and holds for the rest of the run: a
// block of one mode is never handed to the other mode's release.

#include <cstddef>

namespace orvel {

/// Allocates (p == nullptr), resizes (keeping the contents up to the smaller size) or, with size
/// 0, frees p and returns nullptr. A p of 1 to 16 counts as nullptr, and so does a p that is not
/// a live block of this allocator. Runs out of memory: normal mode ends the program with code 1;
/// debug mode asks, ends with code 1000 on Yes and otherwise returns nullptr (p stays valid).
/// Normal mode leaves new bytes as the heap gives them; debug mode fills them with 0xFF.
void* RyAlloc(void* p, std::size_t size);

/// Frees *p and sets it to nullptr. Anything that is not a live block of this allocator is left
/// alone; only the pointer is cleared.
void RyFree(void** p);

/// RyFree for a typed pointer, which is cleared.
template <class T>
void RyFree(T*& p) {
    void* raw = const_cast<void*>(static_cast<const void*>(p));
    RyFree(&raw);
    p = nullptr;
}

/// At the end of the run: in debug mode reports the blocks still live, one box each while the
/// user wants to see them, and frees them all with their check. Closes the allocator's mutex in
/// either mode.
void RyLeakReport();

/// Chooses debug mode (on) or normal mode. Only the choice made before the first allocation
/// counts; later calls are ignored.
void RySetAllocDebug(bool on);

/// Whether debug mode is chosen.
bool RyAllocDebug();

/// Lets the mode be chosen again, as at the start of the run, and turns the error display back
/// on. Refused (false, nothing changed) while any block of either mode is live. Meant for tests
/// and benchmarks that exercise both modes in one process.
bool RyAllocReset();

} // namespace orvel
