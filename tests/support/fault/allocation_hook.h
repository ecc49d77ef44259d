// The allocation hook of the fault-injection build of trawlex (trawlex_fault_run; never the
// program that is installed): operator new, in every form, counts the allocations from the
// moment it is armed and fails the one it was told to, as memory that has run out would.
#pragma once

#include <cstdint>

// From now on the n-th allocation fails (n >= 1; 0: none fails, they are only counted).
void ArmAllocationFault(int64_t n);
// Allocations counted since the hook was armed.
int64_t AllocationsCounted();
