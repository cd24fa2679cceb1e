/*
 * Cuts a mesh along curves and sorts its triangles into zones, optionally copying each zone to a
 * mesh of its own. Input is gathered first, as point sets or regular mesh curves; Run then takes
 * one of two roads that share the later steps: insert the curves, extract the zones, check the
 * orientation. _trimCurves carries the curves between steps, and the getters are meant for after
 * Run. _Error is shared by the whole object: once it is not 0, Run returns it without working and
 * the zone getters give null.
 */
#include "KVXPolyTrimOper.h"

#include <algorithm>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyCurve2MeshCurveOper.h"
#include "KVXPolyFactoryRetriever.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMCurveCleanOper.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCopyOper.h"
#include "KVXPolyMeshExtractZonesOperator.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyMeshProjectionOperator.h"
#include "KVXPolyMeshSectionOperator.h"
#include "KVXPolyRunGuard.h"
#include "internal/KVXPolyMeshSliceOper.h"
#include "internal/KVXPolyTrimMessages.h"

// No reference is taken on the mesh here and none is given back in the destructor, so the caller
// must keep the mesh alive as long as this object.
KVXPolyTrimOper::KVXPolyTrimOper(KVXIPolyMesh* iMesh, KVXTolerance* iTolerance)
    : _PolyMesh(iMesh), _tolerance(iTolerance) {
  if (_tolerance) _filteringTolerance = _tolerance->GetCheckedConfusionDistance();
}

KVXPolyTrimOper::~KVXPolyTrimOper() {
  ReleaseCurves(_trimCurves);
  KVXPolyReleasePtr(_zones);
  ReleaseComponents();
  delete _zoneOperator;
  KVXPolyReleasePtr(_workingCopy);
  delete _projectionOperator;
}

void KVXPolyTrimOper::ReleaseComponents() {
  if (_components) {
    for (int i = 0; i < _nbComponents; ++i) KVXPolyReleasePtr(_components[i]);
    delete[] _components;
    _components = nullptr;
  }
  _nbComponents = 0;
}

int KVXPolyTrimOper::ReportInvalidData() {
  // The old code is printed before it is overwritten: an earlier -666 shows in the message but is
  // 1 from here on.
  KVXGMQOutput::GetOut() << " Invalid Data _Error = " << _Error << "   _PolyMesh "
                         << static_cast<const void*>(_PolyMesh) << "\n";
  _Error = 1;
  return 1;
}

int KVXPolyTrimOper::AddTrimPoints(KVXMathSetOfPoints& iPoints) { return AddTrimPoints(&iPoints, 1); }

int KVXPolyTrimOper::AddTrimPoints(KVXMathSetOfPoints* iSets, int iCount) {
  if (_Error != 0 || !_PolyMesh) return ReportInvalidData();
  // A bad argument is refused without touching _Error, so the object can still be used.
  if (iCount < 0 || (!iSets && iCount > 0)) return 1;
  const KVXResult rc = KVXPolyGuardedRun("KVXPolyTrimOper::AddTrimPoints", [&]() -> KVXResult {
    _pointSets.assign(iSets, iSets + iCount);
    return KVX_S_OK;
  });
  return rc < 0 ? 1 : _Error;
}

int KVXPolyTrimOper::AddTrimPolyCurve(KVXPolyMCurve& iCurve) {
  // A regular curve is kept as it is, with a reference that ReleaseCurves gives back, and sends
  // Run to OldRun, which reads _trimCurves and not the point sets. Another curve is reduced to its
  // point positions and takes the point set road.
  if (iCurve.IsRegular()) {
    iCurve.AddRef();
    _trimCurves.Append(&iCurve);
    _regularInput = true;
    return 0;
  }
  KVXMathSetOfPoints points;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXMathPoint p;
    iCurve.GetPoint(i, p);
    points.AddPoint(p);
  }
  return AddTrimPoints(points);
}

void KVXPolyTrimOper::CheckAndCleanNearestPoints(const double* iTolerance) {
  _filterClosePoints = true;
  // A null pointer keeps the distance the constructor took from the tolerance; otherwise the value
  // is copied now, so the argument need not outlive the call.
  if (iTolerance) {
    KVXGMQOutput::GetOut() << " Imposed Tolerance in CheckAndCleanNearestPoints = " << *iTolerance << "\n";
    _imposedToleranceGiven = true;
    _filteringTolerance = *iTolerance;
  }
}

void KVXPolyTrimOper::EnableProjectionOnMesh(KVXMathDirection* iDirection) {
  // Only the pointer is stored, so the direction must stay alive until Run is over.
  _projectionDirection = iDirection;
  _projectionOn = true;
}

void KVXPolyTrimOper::SetEnableLocalBisectionRefinement(unsigned char iRefineBorder) {
  _refinementRequested = true;
  _refineBorderTriangles = iRefineBorder != 0;
}

void KVXPolyTrimOper::SetExtractComponents(unsigned char iSlice) {
  _extractComponents = true;
  _slice = iSlice != 0;
}

KVXPolyAttributeDomains* KVXPolyTrimOper::GetAllDomains() {
  if (_Error != 0 || !_zones) return nullptr;
  // The caller receives a reference of its own and must release it; the zones also stay held here.
  _zones->AddRef();
  return _zones;
}

void KVXPolyTrimOper::GetTrimCurves(KVXListPtrKVXPolyMCurve& oCurves) const {
  for (int i = 1; i <= _trimCurves.Size(); ++i) {
    KVXPolyMCurve* curve = _trimCurves[i];
    if (!curve) continue;
    curve->AddRef();
    oCurves.Append(curve);
  }
}

const KVXRawCollint* KVXPolyTrimOper::GetCurvesIntersections() const {
  if (_Error != 0 || !_zoneOperator) return nullptr;
  return _zoneOperator->GetCurvesIntersections();
}

// Hands out the internal array itself, with no added references. It is valid until the next
// extraction or the destructor, so a caller that keeps a mesh longer must add a reference to it.
void KVXPolyTrimOper::GetComponents(int& oCount, KVXIPolyMesh**& oMeshes) {
  oCount = _nbComponents;
  oMeshes = _components;
}

int KVXPolyTrimOper::MakeWorkingCopy() {
  // Copying the whole mesh now would cost a mesh build on every run, while
  // the copy is read only when the insertion leaves the mesh inconsistently
  // oriented: only the geometry is kept here.
  KVXPolyReleasePtr(_workingCopy);
  _referenceKept = false;
  _referencePositions.clear();
  _referenceCorners.clear();
  // Maps mesh vertex indices, which may have gaps, to consecutive numbers from 1, with 0 for no
  // vertex. Vertices 2, 5 and 9 become 1, 2 and 3, so a triangle (9, 2, 5) is stored as (3, 1, 2).
  // The extra element makes room for the highest 1-based index.
  std::vector<int> dense(static_cast<std::size_t>(std::max(0, _PolyMesh->GetMaxVertexIndex())) + 1, 0);
  int nbVertices = 0;
  KVXRawCollint vertices;
  _PolyMesh->GetVertices(vertices);
  _referencePositions.reserve(3 * static_cast<std::size_t>(vertices.Size()));
  for (int v : vertices) {
    KVXMathPoint p;
    if (v <= 0 || static_cast<std::size_t>(v) >= dense.size() || _PolyMesh->GetVertexPosition(v, p) < 0) continue;
    dense[static_cast<std::size_t>(v)] = ++nbVertices;
    _referencePositions.insert(_referencePositions.end(), {p.GetX(), p.GetY(), p.GetZ()});
  }
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(_PolyMesh->GetTriangleIterator());
  if (!it) {
    KVXGMQOutput::GetOut() << " Error In KVXPolyMeshCopyOper --------------\n";
    _Error = 1;
    return 1;
  }
  _referenceCorners.reserve(3 * static_cast<std::size_t>(std::max(0, _PolyMesh->GetNbTriangles())));
  for (it->Begin(); !it->End(); ++(*it)) {
    int t[3] = {0, 0, 0};
    if (_PolyMesh->GetTriangle(it->Get(), t) < 0) continue;
    for (int corner : t) {
      // An unknown corner is stored as 0 rather than dropped, since the corners are later read in
      // threes and a missing one would shift the triangles after it.
      _referenceCorners.push_back(
          corner > 0 && static_cast<std::size_t>(corner) < dense.size() ? dense[static_cast<std::size_t>(corner)] : 0);
    }
  }
  // Set last, so that after a failure above BuildWorkingCopy refuses the incomplete arrays.
  _referenceKept = true;
  return 0;
}

// Builds the copy on first need from the arrays of MakeWorkingCopy and reuses it on later calls.
// _workingCopy is set only after a successful build; a failed copy is released here.
int KVXPolyTrimOper::BuildWorkingCopy() {
  if (_workingCopy) return 0;
  if (!_referenceKept) return 1;
  KVXPolyMeshImpl* copy = KVXPolyMeshImpl::New(0, true, false);
  if (!copy) return 1;
  if (copy->Build(_referencePositions.data(), static_cast<int>(_referencePositions.size() / 3),
                  _referenceCorners.data(), static_cast<int>(_referenceCorners.size() / 3)) < 0) {
    KVXGMQOutput::GetOut() << " Error In KVXPolyMeshCopyOper --------------\n";
    copy->Release();
    return 1;
  }
  _workingCopy = copy;
  return 0;
}

int KVXPolyTrimOper::Run() {
  if (_Error != 0) return _Error;
  const KVXResult rc = KVXPolyGuardedRun("KVXPolyTrimOper::Run", [&]() -> KVXResult {
    if (_regularInput) {
      KVXGMQOutput::GetOut()
          << " ---- Ancienne version : passer par KVXMathSetOfPoints pour beneficier de la nouvelle version \n";
      _Error = OldRun();
      if (_Error != 0) KVXGMQOutput::GetOut() << kTrimFailure << "Error In OldRun\n";
    } else {
      _Error = RunPointSets();
    }
    return KVX_S_OK;
  });
  // An exception that escaped a step (the mesh is back in the caller's
  // scale): the road failed.
  if (rc < 0) _Error = 1;
  return _Error;
}

int KVXPolyTrimOper::RunPointSets() {
  // The mesh and the curves go back to the caller's scale however the road
  // ends.
  struct ScaleGuard {
    KVXPolyTrimOper* op;
    ~ScaleGuard() { op->RestoreCallerScale(); }
  } guard{this};
  {
    if (_tolerance)
      KVXGMQOutput::GetOut() << kTrimInfo << "On rentre Avec une KVXTolerance Scale = " << _tolerance->Scale() << "\n";
    _Error = ConvertInputs();
    if (_Error != 0) {
      KVXGMQOutput::GetOut() << kTrimFailure << "Error In ConvertInputs\n";
      return _Error;
    }
    if (_projectionOn) {
      _Error = ProjectionOfPoints();
      if (_Error != 0) {
        KVXGMQOutput::GetOut() << kTrimFailure << "Error InConvertInputs\n";
        return _Error;
      }
    }
    KVXTolerance* working = GetIsolatedScaledKVXTolerance(3);
    {
      // Turns the point sets into curves on the mesh; the steps below work from _trimCurves.
      KVXPolyCurve2MeshCurveOper conversion(_PolyMesh);
      conversion.SetPointSets(_pointSets.data(), static_cast<int>(_pointSets.size()));
      _Error = conversion.Run(_trimCurves, working) ? 0 : 1;
    }
    if (_Error != 0) {
      KVXGMQOutput::GetOut() << kTrimFailure << "Error KVXPolyCurve2MeshCurveOper\n";
      return _Error;
    }
    if (_cleanInputCurves) {
      _Error = CleanInputCurves();
      if (_Error != 0) {
        KVXGMQOutput::GetOut() << kTrimFailure << "Erreur dans KVXPolyTrimOper::CleanInputCurves()\n";
        return _Error;
      }
    }
    {
      // The insertion has to come before the zone extraction, which needs the curves to be part of
      // the mesh to separate triangles along them.
      KVXPolyMeshSectionOperator section(_PolyMesh, working);
      if (_refinementRequested) section.SetLocalRefinement(_refineBorderTriangles);
      if (!_manifoldCheck) section.DisableManifoldCheck();
      section.SetRemoveSlivers(false);
      if (!section.Run(_trimCurves)) {
        KVXGMQOutput::GetOut() << kTrimFailure << "Error KVXPolyMeshSectionOperator\n";
        _Error = 1;
        return _Error;
      }
      _createdVertices = section.GetCreatedVertices();
    }
    delete _zoneOperator;
    // Kept as a member because GetCurvesIntersections reads from it after the run. The
    // non-throwing new gives null when memory runs out, reported as -666.
    _zoneOperator = new (std::nothrow) KVXPolyMeshExtractZonesOperator(*_PolyMesh);
    if (!_zoneOperator) return _Error = -666;
    if (_extractCurvesIntersections) _zoneOperator->SetExtractCurvesIntersections();
    _Error = _zoneOperator->Run(_trimCurves);
    if (_Error != 0) {
      KVXGMQOutput::GetOut() << kTrimFailure << "Error _PolyMeshExtractZonesOperator\n";
      return _Error;
    }
    KVXPolyReleasePtr(_zones);
    // The reference obtained here belongs to this object, hence the release of the previous zones
    // just before.
    _zones = _zoneOperator->GetAllDomains();
    if (!_zones) return _Error = -666;
    _Error = CheckOrientation(working);
    if (_Error != 0) {
      KVXGMQOutput::GetOut() << kTrimFailure << "Error CheckOrientation\n";
      return _Error;
    }
    _Error = ConvertOutputs();
    if (_Error != 0) {
      KVXGMQOutput::GetOut() << kTrimFailure << "Error In ConvertOutputs \n";
      return _Error;
    }
    // Comes after ConvertOutputs, so the component meshes are copied from the mesh as that step
    // leaves it.
    _Error = ExtractComponentsAndSlice();
    if (_Error != 0) KVXGMQOutput::GetOut() << kTrimFailure << "Error = " << _Error << "\n";
    return _Error;
  }
}

// The road for regular curves: it works with the caller's tolerance directly, with no input
// conversion, projection or output conversion.
int KVXPolyTrimOper::OldRun() {
  if (_Error != 0) return _Error;
  if (_tolerance)
    KVXGMQOutput::GetOut() << kTrimInfo << "On rentre Avec une KVXTolerance Scale = " << _tolerance->Scale() << "\n";
  // Must precede the insertion, which changes the mesh: the geometry kept is that of the mesh
  // before cutting.
  if (MakeWorkingCopy() != 0) return _Error = 1;
  if (_cleanInputCurves) {
    _Error = CleanInputCurves();
    if (_Error != 0) {
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyTrimOper::CleanInputCurves()\n";
      return _Error;
    }
  }
  {
    KVXPolyMeshSectionOperator section(_PolyMesh, _tolerance);
    if (_refinementRequested) section.SetLocalRefinement(_refineBorderTriangles);
    if (!_manifoldCheck) section.DisableManifoldCheck();
    section.SetRemoveSlivers(false);
    if (!section.Run(_trimCurves)) return _Error = 1;
    _createdVertices = section.GetCreatedVertices();
  }
  delete _zoneOperator;
  _zoneOperator = new (std::nothrow) KVXPolyMeshExtractZonesOperator(*_PolyMesh);
  if (!_zoneOperator) return _Error = -666;
  if (_extractCurvesIntersections) _zoneOperator->SetExtractCurvesIntersections();
  _Error = _zoneOperator->Run(_trimCurves);
  if (_Error != 0) return _Error;
  KVXPolyReleasePtr(_zones);
  _zones = _zoneOperator->GetAllDomains();
  if (!_zones) return _Error = -666;
  _Error = CheckOrientation(_tolerance);
  if (_Error != 0) return _Error;
  if (!_extractComponents) return _Error = 0;
  return _Error = ExtractComponentsAndSlice();
}

int KVXPolyTrimOper::ExtractComponentsAndSlice() {
  if (!_extractComponents) return 0;
  // The components are copied before the slice runs, so they hold the mesh as it was before
  // slicing. A failed extraction skips the slice, and any failure code, -666 included, leaves here
  // as 1.
  int rc = ExtractComponents();
  if (rc == 0 && _slice) {
    KVXPolyMeshSliceOper slice(_PolyMesh);
    rc = slice.Run(_trimCurves) ? 0 : 1;
  }
  return rc == 0 ? 0 : 1;
}

int KVXPolyTrimOper::ExtractComponents() {
  KVXPolyFactory* factory = KVXPolyFactoryRetriever::GetPolyFactory();
  if (!factory) return -666;
  ReleaseComponents();
  const int count = _zones ? _zones->GetNbDomains() : 0;
  // The trailing parentheses set the pointers to null, so ReleaseComponents can walk the array
  // even if filling it stops midway. At least one element is allocated, so zero domains still give
  // a non-null array with a count of 0.
  _components = new (std::nothrow) KVXIPolyMesh*[static_cast<std::size_t>(count > 0 ? count : 1)]();
  if (!_components) {
    factory->Release();
    return -666;
  }
  _nbComponents = count;
  bool ok = true;
  for (int i = 1; i <= count; ++i) {
    // Domains count from 1 and the array from 0, so domain 1 goes to _components[0]. An empty
    // domain keeps its new, unfilled mesh and makes the result 1, while the remaining domains are
    // still copied.
    _components[i - 1] = factory->NewMesh(0);
    const KVXRawCollint& triangles = _zones->GetTrianglesFromDomain(i);
    if (triangles.Size() == 0) {
      ok = false;
      continue;
    }
    KVXPolyMeshCopyOper copy;
    copy.ForceComputeVertexRange(true);
    if (!copy.Run(_PolyMesh, triangles, _components[i - 1])) ok = false;
  }
  factory->Release();
  return ok ? 0 : 1;
}

int KVXPolyTrimOper::CleanInputCurves() {
  // The cleaning works on a second list with references of its own, so a failure can drop that
  // list and leave _trimCurves with the entries it had.
  KVXListPtrKVXPolyMCurve cleaned;
  for (int i = 1; i <= _trimCurves.Size(); ++i) {
    KVXPolyMCurve* curve = _trimCurves[i];
    if (!curve) {
      ReleaseCurves(cleaned);
      return -666;
    }
    curve->AddRef();
    cleaned.Append(curve);
  }
  KVXPolyMCurveCleanOper clean;
  if (clean.Run(cleaned) < 0) {
    ReleaseCurves(cleaned);
    KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyMCurveCleanOper::Run(...)\n";
    return 1;
  }
  _curvesHaveBeenCleaned = clean.CurvesHaveBeenCleaned();
  ReleaseCurves(_trimCurves);
  // The references held by the cleaned list pass to _trimCurves, which is why there is no AddRef
  // here and no ReleaseCurves on cleaned; adding either one alone would unbalance the counts.
  for (int i = 1; i <= cleaned.Size(); ++i) _trimCurves.Append(cleaned[i]);
  return 0;
}
