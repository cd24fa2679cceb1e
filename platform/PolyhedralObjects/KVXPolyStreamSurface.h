#pragma once
// Whole-mesh records of a KVXPolyMeshImpl on a KVXMathStream: every vertex and
// triangle index up to the largest (removed ones included, so the numbering
// comes back as it was), positions, triangle tags, and the normal and
// texture-coordinate layers when the mesh has them. Layout, in stream records:
// long 0x4B565853, long mask, long largest vertex index nv, long largest
// triangle index nt, boolean normals, boolean texture coordinates; per vertex
// index a boolean (live) and, for a live one, its position (3 doubles), normal
// (3 doubles) and texture coordinates (2 doubles) as present; per triangle
// index its three vertices (longs, 0 0 0 for a removed index) and, for a live
// one, its tag (long).
#include "KVXMathStream.h"
#include "KVXResult.h"

class KVXPolyMeshImpl;

// Writes the mesh. iMask is stored as it is (the platform's selection of
// content; this form always holds everything above). KVX_E_POINTER without a
// mesh; the stream's failure when a write fails (the stream then holds part of
// the record).
KVXResult KVXPolyStreamSurface(KVXMathStream& ioStream, const KVXPolyMeshImpl* iMesh, unsigned int iMask);

// Reads a mesh written by KVXPolyStreamSurface into a new mesh (reference
// count 1) that the caller releases; oMesh is null on entry's failure. Counts
// are bounded by the bytes the stream still holds and every index is checked
// before the mesh is made: KVX_E_FAIL for a truncated or inconsistent record,
// KVX_E_OUTOFMEMORY when the mesh cannot be made.
KVXResult KVXPolyUnstreamSurface(KVXMathStream& ioStream, KVXPolyMeshImpl*& oMesh, unsigned int iMask);
