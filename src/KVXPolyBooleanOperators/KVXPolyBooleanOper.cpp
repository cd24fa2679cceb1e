/*
 * Prepares a boolean between two meshes and hands it to RunBoolean: it keeps the bounding box, the
 * checked operands, an optional space partition and the error object. The box has to be set first,
 * because SetOperand refuses a mesh that is not inside it. One Run form takes gridded operands and
 * passes them through SetOperand itself; the other uses meshes set beforehand and wraps them in
 * gridded positions and bars of its own. When a capture observer is present, it is told of
 * accepted settings and of the start of each run.
 */
#include "KVXPolyBooleanOper.h"

#include <cmath>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXPolyBars.h"
#include "KVXPolyMeshOpenOrCloseChecker.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolySurfaceVertexPositionGridded.h"
#include "KVXString.h"
#include "KVXechHandle.h"

namespace {

constexpr unsigned int kConstructionEvent = 0x1000000u;
constexpr int kPartitionCells = 64;

// The string is built on first use and lives until the program ends, so the character pointer
// taken from it stays valid.
const KVXString& ClassName() {
  static const KVXString name("KVXPolyBooleanOper");
  return name;
}

void Refuse(int iIndex, const char* iWhy) {
  KVXGMQOutput::GetOut() << "KVXPolyBooleanOper::SetOperand : operand " << iIndex << " " << iWhy << "\n";
}

bool IsFinite(const KVXMathPoint& iPoint) {
  return std::isfinite(iPoint.GetX()) && std::isfinite(iPoint.GetY()) && std::isfinite(iPoint.GetZ());
}

// Every live vertex has a finite position (from the gridded positions when
// given; a vertex they do not know is left to the later stages).
bool HasFinitePositions(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst* iPositions) {
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    if (!iMesh.IsVertex(v)) continue;
    KVXMathPoint p;
    const KVXResult rc = iPositions ? iPositions->Get(v, p) : iMesh.GetVertexPosition(v, p);
    if (rc >= 0 && !IsFinite(p)) return false;
  }
  return true;
}

}  // namespace

KVXPolyBooleanOper::KVXPolyBooleanOper(const KVXPolyExactArithmetic& iArithmetic) : KVXPolyBooleanOper(&iArithmetic) {}

// A null arithmetic is accepted here, but both Run forms then fail and SetBoundingBox has no range
// to check against.
KVXPolyBooleanOper::KVXPolyBooleanOper(const KVXPolyExactArithmetic* iArithmetic) : _arithmetic(iArithmetic) {
  _sides[0] = std::make_unique<KVXBucketsOfInt>();
  _sides[1] = std::make_unique<KVXBucketsOfInt>();
  const char* name = ClassName().CastToCharPtr();
  if (KVXechHandle::IsMonitoringEnabled(name, kConstructionEvent) == 0)
    KVXechHandle::ManageBehavior(name, kConstructionEvent, this, nullptr, nullptr);
}

// The error object is reference counted, so only this operator's reference is given up and a
// caller that got it from GetError can keep using it. The operand meshes are not deleted.
KVXPolyBooleanOper::~KVXPolyBooleanOper() {
  if (_error) _error->Release();
  _error = nullptr;
  _partition.reset();
  delete _captureObserver;
  _captureObserver = nullptr;
}

// The old box is emptied before any check, so after a failure no operand is accepted until a valid
// box is set. The partition goes too, since it was laid out for the old box.
KVXResult KVXPolyBooleanOper::SetBoundingBox(const KVXMathBox& iBox) {
  _box.SetToEmpty();
  _partition.reset();
  double maximum = 0.0;
  if (KVXPolyGetMaximumCoordinate(iBox, maximum) < 0) return KVX_E_FAIL;
  if (_arithmetic && _arithmetic->IsGridded()) {
    float largest = _arithmetic->GetMaximumCoordinate();
    _arithmetic->Grid(largest);
    // The arithmetic's limit is put on the grid before the comparison. With a limit of 1000, a box
    // reaching 1000.5 is refused. The negated form also refuses a NaN, for which every comparison
    // is false.
    if (!(static_cast<double>(largest) >= maximum)) return KVX_E_FAIL;
  }
  _box = iBox;
  if (_captureObserver) _captureObserver->ReactToSetBoundingBox(iBox);
  return 0;
}

void KVXPolyBooleanOper::SetCheckOperands(unsigned char iCheck) {
  _checkOperands = iCheck;
  if (_captureObserver) _captureObserver->ReactToSetCheckOperands(iCheck);
}

// The caller receives a reference of its own and has to release it. The result is null as long as
// no error object has been needed.
KVXPolyBooleanError* KVXPolyBooleanOper::GetError() const {
  if (_error) _error->AddRef();
  return _error;
}

// Creates the error object on first need and returns it without adding a reference, so callers
// inside the class must not release it.
KVXPolyBooleanError* KVXPolyBooleanOper::GetErrorPrivate() {
  if (!_error) _error = new KVXPolyBooleanError(0);
  return _error;
}

bool KVXPolyBooleanOper::CheckClosure(int iIndex, const KVXIPolyMesh& iMesh) const {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "Checking Operand " << iIndex << "\n"
      << "Checking mesh (closure test)..."
      << "\n"
      << iMesh.GetNbVertices() << " vertices; " << iMesh.GetNbTriangles() << " triangles."
      << "\n";
  KVXPolyMeshOpenOrCloseChecker checker;
  int failing = 0;
  const bool closed = checker.IsMeshClosed(iMesh, &failing);
  if (closed)
    out << "Operand is watertight. ";
  else
    out << "** Operand is not watertight, " << failing << " bars fail the closure test! **";
  out << "\n";
  return closed;
}

// Clears the slot first and fills it only after every check has passed, so a refused operand
// leaves no mesh behind and a later Run without arguments fails instead of using the old one. The
// mesh is stored as a bare pointer and must outlive its use here.
KVXResult KVXPolyBooleanOper::SetOperand(int iIndex, KVXIPolyMesh* iMesh, KVXPolyGriddedMeshAndBars* iGridded) {
  if (iIndex != 0 && iIndex != 1) return KVX_E_FAIL;
  // The old mesh must leave the partition while its pointer is still known.
  if (_meshes[iIndex] && _partition) _partition->RemoveMesh(_meshes[iIndex]);
  // Also after a refused operand: setting the index again starts it afresh.
  if (_error) _error->SetOperandErrorID(iIndex, 0);
  _meshes[iIndex] = nullptr;
  _gridded[iIndex] = nullptr;
  // These wrappers belong to the previous mesh; dropping them makes the next Run without arguments
  // build new ones.
  _meshPositions[iIndex].reset();
  _meshBars[iIndex].reset();
  if (!iMesh) return KVX_E_FAIL;

  KVXMathBox box;
  if (iGridded)
    KVXPolyGriddedMeshAndBarsConst(*iGridded).GetBoundingBox(box);
  else
    iMesh->GetBoundingBox(box);
  if (box.IsEmpty() || !_box.IsContaining(box)) {
    Refuse(iIndex, _box.IsEmpty() ? "is refused: no box was set" : "is empty or not inside the box");
    return KVX_E_FAIL;
  }
  if (!HasFinitePositions(*iMesh, iGridded ? iGridded->GetVertexPositions() : nullptr)) {
    Refuse(iIndex, "has a vertex position that is not finite");
    return KVX_E_FAIL;
  }
  if (_checkOperands && !CheckClosure(iIndex, *iMesh)) {
    GetErrorPrivate()->SetOperandErrorID(iIndex, 3);
    return KVX_E_FAIL;
  }

  _meshes[iIndex] = iMesh;
  _gridded[iIndex] = iGridded;
  // An existing partition is kept up to date here, so replacing one operand does not require
  // computing it again.
  if (_partition) {
    const KVXResult rc = _partition->AddMesh(iMesh, iGridded ? iGridded->GetVertexPositions() : nullptr);
    if (rc < 0) {
      RecordOperatorError(2);
      return rc;
    }
  }
  if (_captureObserver) _captureObserver->ReactToSetOperand(iIndex, iMesh, iGridded);
  return 0;
}

KVXResult KVXPolyBooleanOper::Run(KVXPolyGriddedMeshAndBars& ioG1, KVXPolyGriddedMeshAndBars& ioG2,
                                  KVXPolyBooleanObserver* iObserver) {
  if (_captureObserver)
    _captureObserver->ReactToRunStart(_arithmetic, _operation, _computeShells, _acceptSelfIntersecting,
                                      _doNotAddSecondOperand, _keepPartition);
  // Addresses are compared, not settings: both operands must refer to the very arithmetic object
  // this operator was given. Their vertex positions must exist, since they are dereferenced here.
  if (!_arithmetic || &ioG1.GetVertexPositions()->GetExactArithmetic() != _arithmetic ||
      &ioG2.GetVertexPositions()->GetExactArithmetic() != _arithmetic) {
    KVXGMQOutput::GetOut() << "KVXPolyBooleanOper::Run : the operands are not on the operator's arithmetic"
                           << "\n";
    return KVX_E_FAIL;
  }
  KVXResult rc = SetOperand(0, ioG1.GetMesh(), &ioG1);
  if (rc >= 0) rc = SetOperand(1, ioG2.GetMesh(), &ioG2);
  _observer = iObserver;
  if (rc < 0) return rc;
  rc = RunBoolean();
  // The triples are the caller's: nothing reads them after the call.
  _gridded[0] = nullptr;
  _gridded[1] = nullptr;
  return rc;
}

// Runs on the meshes given earlier to SetOperand. The bars are emptied for each run, while the
// gridded positions are built once and kept until the operand is set again.
KVXResult KVXPolyBooleanOper::Run() {
  if (_captureObserver)
    _captureObserver->ReactToRunStart(_arithmetic, _operation, _computeShells, _acceptSelfIntersecting,
                                      _doNotAddSecondOperand, _keepPartition);
  if (!_arithmetic || !_meshes[0] || !_meshes[1]) return KVX_E_FAIL;
  KVXPolyGriddedMeshAndBars* triples[2] = {nullptr, nullptr};
  // Owns the temporary triples, which have to live until RunBoolean returns.
  std::unique_ptr<KVXPolyGriddedMeshAndBars> owned[2];
  for (int k = 0; k < 2; ++k) {
    if (!_meshBars[k]) _meshBars[k] = std::make_unique<KVXPolyBars>();
    _meshBars[k]->RemoveAll();
    if (!_meshPositions[k])
      _meshPositions[k] = std::make_unique<KVXPolySurfaceVertexPositionGridded>(*_arithmetic, *_meshes[k]);
    owned[k] = std::make_unique<KVXPolyGriddedMeshAndBars>(*_meshes[k], *_meshBars[k], *_meshPositions[k]);
    triples[k] = owned[k].get();
  }
  _gridded[0] = triples[0];
  _gridded[1] = triples[1];
  // This form notifies nobody, so an observer left from a run of the other form must not be
  // called.
  _observer = nullptr;
  const KVXResult rc = RunBoolean();
  // The triples are destroyed when this method returns, so the members must not keep pointing at
  // them.
  _gridded[0] = nullptr;
  _gridded[1] = nullptr;
  return rc;
}

// Needs both operands and a box, and fails if a partition already exists; SetBoundingBox discards
// the old one.
KVXResult KVXPolyBooleanOper::ComputeMeshPartition() {
  if (!_meshes[0] || !_meshes[1] || _partition || _box.IsEmpty()) return KVX_E_FAIL;
  // The non-throwing allocation lets a lack of memory be recorded as an operator error instead of
  // leaving as an exception.
  KVXPolyMeshPartitionOper* partition =
      new (std::nothrow) KVXPolyMeshPartitionOper(kPartitionCells, kPartitionCells, kPartitionCells);
  if (!partition) {
    RecordOperatorError(1);
    return KVX_E_FAIL;
  }
  _partition.reset(partition);
  _partition->SetBox(_box);
  for (int k = 0; k < 2; ++k) {
    const KVXResult rc = _partition->AddMesh(_meshes[k], _gridded[k] ? _gridded[k]->GetVertexPositions() : nullptr);
    if (rc < 0) {
      RecordOperatorError(2);
      // A half-filled partition would make the next call fail at the first test, so it is dropped.
      _partition.reset();
      return rc;
    }
  }
  return 0;
}
