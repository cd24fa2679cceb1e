#pragma once
// Options shared by the platform collections.
namespace KVXCollec {
// What RemoveAll does with the storage: 0 keeps it for reuse, 1 frees it.
enum MemoryHandling { KeepAllocation = 0, FreeAllocation = 1 };
}  // namespace KVXCollec
