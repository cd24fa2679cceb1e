#pragma once
// Union, intersection or difference of two closed triangle meshes whose
// vertex positions lie on the grid of one exact arithmetic. The result is
// written into the first operand's mesh, edited in place; the second
// operand's mesh is retriangulated along the intersection curves (unless
// DoNotAddSecondOperand) and its kept pieces are copied into the first.
//
// Use: construct on the arithmetic, SetBoundingBox (a box that holds both
// operands and lies within the grid), the options, then either
// SetFirstOperand / SetSecondOperand and Run(), or Run(g1, g2, observer) on
// gridded operands; read the code and, on failure, GetError / GetErrorID.
//
// Kept as the operator has always behaved, which callers rely on:
// - Run() reads the vertex positions as they stand in the meshes: snap them
//   onto the grid first (KVXPolyNormalizeOper).
// - A boolean that fails after its checks leaves the operands partly edited.
// - The operator identifiers 1 (memory) and 2 (partition), once recorded,
//   fail every later Run with KVX_E_FAIL.
// - The mesh partition has 64 x 64 x 64 cells; the order of its triangle
//   pairs numbers the intersection points and so the new vertices and
//   triangles of the result.
// - Non-manifold bars left by the copies are reported on the diagnostic
//   stream, never a failure.
// - New vertices of the retriangulation are made in map-index order.
//
// Bad input is refused with KVX_E_FAIL before any edit: a box that is empty,
// has a limit that is not finite or goes beyond the grid; an operand that is
// null, empty, outside the box, on another arithmetic or with a position
// that is not finite (each with a diagnostic line); with operand checking
// on, an operand that is not closed (GetErrorID 4, 5 or 6).
//
// Meshes, gridded operands, the arithmetic and the boolean observer are not
// owned; the capture observer is. One operator runs in the caller's thread.
#include <memory>

#include "KVXBucketsOfInt.h"
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXPolyBooleanError.h"
#include "KVXPolyBooleanObserver.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXResult.h"

class KVXPolyBars;
class KVXPolyMeshPartitionOper;
class KVXPolySurfaceVertexPositionGridded;

// Told what a boolean operator is given, for a caller that records or replays
// its use. The library makes no implementation; the answers are not read.
class KVXPolyBooleanOperObserver {
 public:
  virtual ~KVXPolyBooleanOperObserver() = default;
  virtual long ReactToSetBoundingBox(const KVXMathBox& iBox) = 0;
  virtual long ReactToSetCheckOperands(unsigned char iCheck) = 0;
  virtual long ReactToSetOperand(int iIndex, KVXIPolyMesh* iMesh, KVXPolyGriddedMeshAndBars* iGridded) = 0;
  virtual long ReactToRunStart(const KVXPolyExactArithmetic* iArithmetic, int iOperation, unsigned char iComputeShells,
                               unsigned char iAcceptSelfIntersecting, unsigned char iDoNotAddSecondOperand,
                               unsigned char iKeepPartition) = 0;
  // The result mesh, or null after a failed boolean.
  virtual long ReactToRunEnd(KVXIPolyMesh* iResult) = 0;
};

class KVXPolyBooleanOper {
 public:
  // Operation codes.
  static constexpr int None = 0;
  static constexpr int Union = 1;
  static constexpr int Intersection = 2;
  static constexpr int Difference = 3;  // first operand minus second

  // The arithmetic must outlive the operator; a null one fails every Run.
  explicit KVXPolyBooleanOper(const KVXPolyExactArithmetic& iArithmetic);
  explicit KVXPolyBooleanOper(const KVXPolyExactArithmetic* iArithmetic);
  // Deletes the capture observer, the partition and releases the error.
  ~KVXPolyBooleanOper();
  KVXPolyBooleanOper(const KVXPolyBooleanOper&) = delete;
  KVXPolyBooleanOper& operator=(const KVXPolyBooleanOper&) = delete;

  // The operands of Run(). Setting an index again forgets its previous mesh
  // (and clears its error identifier). KVX_E_FAIL, the operand left unset,
  // for a null or empty mesh, a mesh not inside the box (or no box set), a
  // position that is not finite, or, with checking on, an open mesh (its
  // operand identifier becomes 3); when a kept partition refuses the mesh,
  // the partition's code with operator identifier 2.
  KVXResult SetFirstOperand(KVXIPolyMesh* iMesh) { return SetOperand(0, iMesh, nullptr); }
  KVXResult SetSecondOperand(KVXIPolyMesh* iMesh) { return SetOperand(1, iMesh, nullptr); }
  // 1, 2 or 3 as given; any other value is stored as 0 (nothing is deleted
  // or copied, the meshes are still retriangulated).
  void SetBooleanOperation(int iOperation) { _operation = iOperation >= 1 && iOperation <= 3 ? iOperation : 0; }
  int GetBooleanOperation() const { return _operation; }
  // Forgets the box and deletes a kept partition, then stores the box.
  // KVX_E_FAIL (the box stays unset) for an empty box, a limit that is not
  // finite, or a box beyond the largest coordinate of the arithmetic's grid.
  KVXResult SetBoundingBox(const KVXMathBox& iBox);
  // With checking on, each operand set is tested for closure (lines on the
  // diagnostic stream) and an open one is refused.
  void SetCheckOperands(unsigned char iCheck);
  // With contact only, shells that no intersection curve touches are neither
  // deleted nor copied.
  void SetContactOnly(unsigned char iContactOnly) { _computeShells = iContactOnly ? 0 : 1; }
  // Keeps the partition after a boolean, for the first operand only: a new
  // second operand is added to it and a later boolean reuses it.
  void SetKeepPartition(unsigned char iKeep) { _keepPartition = iKeep; }
  // Handed to the retriangulation: a face between intersection segments that
  // give it opposite sides keeps side +1 instead of failing.
  void DoAcceptSelfIntersectingOperands(unsigned char iAccept) { _acceptSelfIntersecting = iAccept; }
  // Only the first operand is cut; the second mesh is left as it is and
  // nothing of it is copied.
  void DoNotAddSecondOperand(unsigned char iDoNotAdd) { _doNotAddSecondOperand = iDoNotAdd; }
  // Takes ownership of the observer (deleted with the operator). A previous
  // observer is not deleted: it goes back to the caller.
  void SetCaptureObserver(KVXPolyBooleanOperObserver* iObserver) { _captureObserver = iObserver; }
  KVXPolyBooleanOperObserver* GetCaptureObserver() const { return _captureObserver; }

  // Boolean of the meshes of g1 and g2 through their gridded positions and
  // bar sets; both positions must belong to this operator's arithmetic. The
  // observer (may be null) is told of the copies and intersection bars and
  // stays stored after the call. With the partition kept, it goes on
  // reading g1's positions: they must outlive it (until the first operand is
  // set again or the box changes). Codes as Run().
  KVXResult Run(KVXPolyGriddedMeshAndBars& ioG1, KVXPolyGriddedMeshAndBars& ioG2, KVXPolyBooleanObserver* iObserver);
  // Boolean of the operands set with SetFirstOperand / SetSecondOperand,
  // reading their positions from the meshes. 0 on success; KVX_E_FAIL
  // without box or operands or after a recorded operator failure; otherwise
  // the code of the first failing stage (shells, segment search, constructed
  // points, retriangulation, intersection bars, deletions, copies).
  KVXResult Run();

  // The error object with one more reference for the caller, or null when
  // none was created.
  KVXPolyBooleanError* GetError() const;
  // GetID() of the error object; 0 when there is none.
  int GetErrorID() const { return _error ? _error->GetID() : 0; }

 private:
  // Sets operand iIndex (0 or 1), optionally with its gridded triple (whose
  // snapped box and positions are then the ones checked), as
  // SetFirstOperand says.
  KVXResult SetOperand(int iIndex, KVXIPolyMesh* iMesh, KVXPolyGriddedMeshAndBars* iGridded);
  // The closure test of operand iIndex with its lines; true when closed.
  bool CheckClosure(int iIndex, const KVXIPolyMesh& iMesh) const;
  KVXResult RunBoolean();
  KVXResult RunBooleanSteps();
  KVXResult ComputeMeshPartition();
  KVXPolyBooleanError* GetErrorPrivate();
  void RecordOperatorError(int iID) { GetErrorPrivate()->SetOperatorErrorID(iID); }

  const KVXPolyExactArithmetic* _arithmetic;
  KVXMathBox _box;
  unsigned char _acceptSelfIntersecting = 0;
  KVXIPolyMesh* _meshes[2] = {nullptr, nullptr};
  KVXPolyGriddedMeshAndBars* _gridded[2] = {nullptr, nullptr};
  std::unique_ptr<KVXBucketsOfInt> _sides[2];
  std::unique_ptr<KVXPolyMeshPartitionOper> _partition;
  // The bar sets and positions read from the meshes by Run(): kept until the
  // operand is set again, since a kept partition goes on reading operand 0's.
  std::unique_ptr<KVXPolyBars> _meshBars[2];
  std::unique_ptr<KVXPolySurfaceVertexPositionGridded> _meshPositions[2];
  unsigned char _computeShells = 1;
  unsigned char _keepPartition = 0;
  unsigned char _checkOperands = 0;
  unsigned char _doNotAddSecondOperand = 0;
  int _operation = 0;
  KVXPolyBooleanError* _error = nullptr;
  KVXPolyBooleanObserver* _observer = nullptr;
  KVXPolyBooleanOperObserver* _captureObserver = nullptr;
};
