#pragma once
// The edits that turn the findings of one boolean into the result in the
// first operand's mesh: which whole shells (connected components, untouched
// by the intersection curves) are deleted from the first operand or copied
// from the second, the deletion of the first operand's triangles on the
// removed side of the curves, the copy of the second operand's kept
// triangles with the vertices on the curves shared, and the removal of the
// pairs of opposite duplicate triangles that copying can leave.
//
// Shell tables by operation (none, union, intersection, difference): first
// operand {0, 1, -1, 1}, second {0, -1, 1, 1}. A shell is deleted (first
// operand) or copied (second) when its table value times its inside value
// (+1 inside the other operand, -1 outside, 0 on its surface) is positive.
//
// One object serves one boolean; the meshes, gridded operands, partition and
// observer are not owned. The partition (may be null) follows every triangle
// removed from or added to the first operand.
#include <vector>

#include "KVXBucketsOfInt.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBooleanObserver.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyBooleanEdits {
 public:
  // Operands 0 and 1 (meshes and gridded triples; a triple may be null),
  // the partition of operand 0 (may be null), the operation (0 to 3) and the
  // boolean observer (may be null).
  KVXPolyBooleanEdits(KVXIPolyMesh* iMesh0, KVXPolyGriddedMeshAndBars* iGridded0, KVXIPolyMesh* iMesh1,
                      KVXPolyGriddedMeshAndBars* iGridded1, KVXPolyMeshPartitionOper* iPartition, int iOperation,
                      KVXPolyBooleanObserver* iObserver);
  KVXPolyBooleanEdits(const KVXPolyBooleanEdits&) = delete;
  KVXPolyBooleanEdits& operator=(const KVXPolyBooleanEdits&) = delete;

  void SetPartition(KVXPolyMeshPartitionOper* iPartition) { _partition = iPartition; }

  // Flags by shell (entry 0 unused, 1 = delete) for the shells of operand 0,
  // from their positions relative to operand 1: outside (with or without
  // contact) by the table's sign, inside likewise, contact only for the
  // difference, crossed never, no evidence by an inside test of the shell's
  // first vertex. Empty when an argument, a mesh or a gridded operand is
  // missing.
  std::vector<int> SetShellsToDelete(const KVXPolyAttributeDomains* iShells,
                                     const KVXPolyBooleanSegmentsOper* iSearch) const;
  // The same for copying the shells of operand 1; contact only is never
  // copied.
  std::vector<int> SetShellsToAdd(const KVXPolyAttributeDomains* iShells,
                                  const KVXPolyBooleanSegmentsOper* iSearch) const;

  // Deletes the flood fill's selection of operand 0 (marks: operand 0's side
  // table). KVX_E_FAIL without marks; else the fill's or the deletion's code.
  KVXResult DeleteTriangles(KVXPolyBooleanSegments2* iSegments, KVXPolyBooleanTriangulator* iTriangulator,
                            KVXBucketsOfInt* ioMarks) const;
  // Removes the listed triangles of operand 0 in order, each with the
  // vertices it leaves unused that carry no bar of operand 0's bar set.
  // Indices that are no longer triangles are passed over. Stops at the first
  // failing edit and returns its code; 0 without mesh or list.
  KVXResult DeleteTriangles(const KVXRawCollint& iTriangles) const;
  // Deletes every flagged shell, visiting all of them whatever the codes;
  // the first failure, else 0.
  KVXResult DeleteShells(const KVXPolyAttributeDomains* iShells, const std::vector<int>& iFlags) const;

  // Maps each vertex of operand 1 that a constructed point places on a
  // vertex of both operands to that vertex of operand 0 (the first such
  // point wins), telling the observer of each. KVX_E_FAIL without segments
  // or meshes, or when a map exists.
  KVXResult SetMaps(KVXPolyBooleanSegments2* iSegments);
  void ResetMaps() { _vertexMap.clear(); }
  // Entry of the vertex map (0 when none or out of range).
  int GetMappedVertex(int iVertex1) const {
    return iVertex1 > 0 && static_cast<std::size_t>(iVertex1) < _vertexMap.size()
               ? _vertexMap[static_cast<std::size_t>(iVertex1)]
               : 0;
  }

  // Copies the flood fill's selection of operand 1 into operand 0 (marks:
  // operand 1's side table), after taking the triangulator's non-manifold
  // bars of operand 0. KVX_E_FAIL without marks.
  KVXResult AddTriangles(KVXPolyBooleanSegments2* iSegments, KVXPolyBooleanTriangulator* iTriangulator,
                         KVXBucketsOfInt* ioMarks);
  // Copies the listed triangles of operand 1 into operand 0: unmapped
  // vertices become new vertices (gridded position copied, observer told),
  // the difference reverses each copy, and every bar of a copy that is not
  // manifold is recorded and reported. Stops at the first failing edit; 0
  // without meshes, map or list.
  KVXResult AddTriangles(const KVXRawCollint& iTriangles);
  // Copies every flagged shell in order; stops at the first failure.
  KVXResult AddShells(const KVXPolyAttributeDomains* iShells, const std::vector<int>& iFlags);

  // Removes pairs of opposite duplicate triangles on each recorded
  // non-manifold bar of operand 0, reporting each bar. Always 0.
  KVXResult RemoveNonManifoldBars() const;
  const KVXRawCollint& GetNonManifoldBars() const { return _nonManifoldBars; }

 private:
  std::vector<int> SetShellFlags(int iOperand, const KVXPolyAttributeDomains* iShells,
                                 const KVXPolyBooleanSegmentsOper* iSearch) const;
  // The flood fill's selection of operand iOperand; KVX_E_FAIL without marks.
  KVXResult SelectSide(int iOperand, KVXPolyBooleanSegments2* iSegments, KVXPolyBooleanTriangulator* iTriangulator,
                       KVXBucketsOfInt* ioMarks, KVXRawCollint& oSelected) const;

  KVXIPolyMesh* _meshes[2];
  KVXPolyGriddedMeshAndBars* _gridded[2];
  KVXPolyMeshPartitionOper* _partition;
  int _operation;
  KVXPolyBooleanObserver* _observer;
  // Operand 1 vertex -> operand 0 vertex; empty outside SetMaps / ResetMaps.
  std::vector<int> _vertexMap;
  KVXRawCollint _nonManifoldBars;
};
