#pragma once
// The orientation repair after curves were inserted into a mesh: when the
// mesh is not consistently oriented, every triangle whose normal points
// against the normal of the closest triangle of a reference surface (the mesh
// as it was before the insertion) is reversed; when the mesh is still not
// consistent afterwards, every reversal is taken back.
//
// The closest-point queries run on the task-parallel runtime; the reversals
// are applied in the triangle iterator's order, so the result does not depend
// on the number of workers.
#include "KVXIPolyMesh.h"
#include "KVXTolerance.h"

// 0 on success, also when the reversals were taken back (the line " Resultat
// mal oriente et reste mal oriente apres InvertTriangle ???? " is printed).
// 1 when an iterator, the closest-point search over the reference or a query
// fails (a query that finds no triangle counts as a failure); the triangles
// before the first failing one in iterator order are left reversed as they
// were. A dot product of exactly 0 does not reverse. iTolerance may be null
// (the default tolerance); its confusion and second distances go to the
// closest-point queries. The reference is only read.
int KVXPolyReorientAgainstReference(KVXIPolyMesh& ioMesh, const KVXIPolyMesh& iReference,
                                    const KVXTolerance* iTolerance);
