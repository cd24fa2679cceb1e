#pragma once
// Debug dump of meshes and curves to a file, through the function
// "WriteKVXIPolyMeshAndKVXPolyMCurvesInNQDF" of an optional debug-dump library.
//
// The dump is off by default: nothing is loaded until the host names the
// library with KVXPolySetDebugDumpLibrary, by an absolute path. No setting of
// the environment or of a file enables it.
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXRawCollPV.h"
#include "KVXUnicodeString.h"

// The signature of the dump function: 0 or more on success, negative on failure.
typedef long (*KVXPolyDebugDumpFunction)(const KVXUnicodeString& iFileName, const KVXRawCollPV& iMeshes,
                                         const KVXListPtrKVXPolyMCurve& iCurves);

// Names the debug-dump library by its absolute path; null or an empty text
// turns the dump off again. Returns false (and the dump stays off) for a path
// that is not absolute. The library is only loaded at the next dump.
bool KVXPolySetDebugDumpLibrary(const char* iAbsolutePath);

// Writes iMeshes (KVXIPolyMesh*) and iCurves to iFileName through the dump
// library. Without an enabled library, or when it lacks the function, writes
// "@@@@@ Debug_Error: impossible de charger la m\xE9thode de stream" and a line
// break to the diagnostic stream and returns false. Otherwise returns whether
// the function's result is not negative.
bool DumpMeshAndCurves(const KVXUnicodeString& iFileName, const KVXRawCollPV& iMeshes,
                       const KVXListPtrKVXPolyMCurve& iCurves);
