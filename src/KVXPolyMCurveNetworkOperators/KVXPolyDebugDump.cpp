/*
 * Keeps one library path for the whole process behind a mutex and, at each dump, looks up the dump
 * function in that library and calls it. An empty path means the dump is off.
 */
#include "KVXPolyDebugDump.h"

#include <mutex>
#include <string>

#include "KVXGMQOutput.h"
#include "KVXGetFunctionAddress.h"

namespace {

std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& LibraryPath() {
  static std::string path;
  return path;
}

}  // namespace

bool KVXPolySetDebugDumpLibrary(const char* iAbsolutePath) {
  std::lock_guard<std::mutex> lock(LibraryMutex());
  if (!iAbsolutePath || !iAbsolutePath[0]) {
    LibraryPath().clear();
    return true;
  }
  // Refused before the assignment, so a path set earlier stays in force.
  if (iAbsolutePath[0] != '/') return false;
  LibraryPath() = iAbsolutePath;
  return true;
}

bool DumpMeshAndCurves(const KVXUnicodeString& iFileName, const KVXRawCollPV& iMeshes,
                       const KVXListPtrKVXPolyMCurve& iCurves) {
  std::string path;
  {
    // The path is copied under the lock and used after its release, so a long dump does not block
    // a change of library, and such a change cannot alter the string in use.
    std::lock_guard<std::mutex> lock(LibraryMutex());
    path = LibraryPath();
  }
  void* address = path.empty() ? nullptr
                               : KVXGetFunctionAddress(path.c_str(), "WriteKVXIPolyMeshAndKVXPolyMCurvesInNQDF",
                                                       nullptr, -1, 1, 0);
  if (!address) {
    KVXGMQOutput::GetOut() << "@@@@@ Debug_Error: impossible de charger la m\xE9thode de stream\n";
    return false;
  }
  // The address carries no type: the library's function must match KVXPolyDebugDumpFunction
  // exactly.
  const auto dump = reinterpret_cast<KVXPolyDebugDumpFunction>(address);
  return dump(iFileName, iMeshes, iCurves) >= 0;
}
