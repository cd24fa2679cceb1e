/*
 * Maintains a curve's ordered points, the reference it owns on each, and a cached box that every
 * change of the point list marks as stale. AddPoint creates points, InsertPoint adopts one,
 * ReplacePoint exchanges one for another, and the destructor releases those that remain. Stream
 * writes positions only, so Unstream gives back bare positions rather than a curve.
 */
#include "KVXPolyMCNOCurve.h"

#include <mutex>
#include <vector>

#include "KVXPolyMCNOIdentifiers.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurve.h"

namespace {
// Bytes of one point of a curve record: three doubles.
constexpr std::size_t kPointRecordBytes = 3 * 8;
}  // namespace

KVXPolyMCNOCurve::KVXPolyMCNOCurve() : _id(KVXPolyMCNOIdentifiers::NextCurveID()) {}

KVXPolyMCNOCurve::KVXPolyMCNOCurve(unsigned int iID) : _id(iID) {}

KVXPolyMCNOCurve::KVXPolyMCNOCurve(const KVXPolyMCurve& iCurve) : _id(KVXPolyMCNOIdentifiers::NextCurveID()) {
  int n = iCurve.GetNumPoints();
  // A mesh loop of 5 points whose last repeats the first gives 4 points here; _closed stands for
  // the step back to the first.
  if (iCurve.IsClosedLoop()) {
    _closed = 1;
    --n;
  }
  _points.Reserve(n);
  for (int i = 1; i <= n; ++i) {
    KVXPolyMPoint location;
    iCurve.GetMeshPoint(i, location);
    AddPoint(location, 1);
  }
}

KVXPolyMCNOCurve::~KVXPolyMCNOCurve() {
  for (void* p : _points)
    if (p) static_cast<KVXPolyMCNOPoint*>(p)->Release();
}

int KVXPolyMCNOCurve::GetPointIndex(const KVXPolyMCNOPoint* iPoint) const {
  return _points.Locate(const_cast<KVXPolyMCNOPoint*>(iPoint), 1);
}

void KVXPolyMCNOCurve::AddPoint(const KVXMathPoint& iPosition, unsigned char iAddCurveToPoint) {
  auto* point = new KVXPolyMCNOPoint(iPosition);
  if (iAddCurveToPoint) point->AddCurve(this);
  _points.Append(point);
  _boxValid = 0;
}

void KVXPolyMCNOCurve::AddPoint(const KVXPolyMPoint& iLocation, unsigned char iAddCurveToPoint) {
  auto* point = new KVXPolyMCNOPoint(iLocation);
  if (iAddCurveToPoint) point->AddCurve(this);
  _points.Append(point);
  _boxValid = 0;
}

void KVXPolyMCNOCurve::InsertPoint(int i, KVXPolyMCNOPoint* iPoint) {
  _boxValid = 0;
  if (iPoint) _points.InsertAt(i, iPoint);
}

// Without iRelease the curve's reference is not given back but passes to the caller, who must
// release the point or hand it to another curve.
int KVXPolyMCNOCurve::RemovePoint(int i, unsigned char iRelease) {
  if (iRelease) {
    if (auto* p = GetPoint(i)) p->Release();
  }
  _points.RemovePosition(i);
  _boxValid = 0;
  return 0;
}

int KVXPolyMCNOCurve::RemovePoint(KVXPolyMCNOPoint* iPoint, unsigned char iRelease) {
  if (!iPoint) return -666;
  const int pos = _points.RemoveValue(iPoint);
  // The curve owns no reference on a point it does not hold, so one that was not found must not be
  // released.
  if (pos && iRelease) iPoint->Release();
  _boxValid = 0;
  return 0;
}

unsigned char KVXPolyMCNOCurve::ReplacePoint(KVXPolyMCNOPoint* iOld, KVXPolyMCNOPoint* iNew) {
  if (iOld == iNew) return 0;
  _boxValid = 0;
  if (_points.Locate(iNew, 1)) return 0;
  const int pos = _points.Locate(iOld, 1);
  if (!pos) return 0;
  _points[pos] = iNew;
  if (iNew) iNew->AddRef();
  if (iOld) iOld->Release();
  return 1;
}

void KVXPolyMCNOCurve::ClearAllCurvesFromPoints() {
  for (void* p : _points) {
    if (!p) continue;
    auto* point = static_cast<KVXPolyMCNOPoint*>(p);
    // Emptying and refilling the list must happen under one hold of the lock. Otherwise two curves
    // sharing the point could both empty it and then both add themselves, leaving two entries.
    // With the lock, the last curve to take it is the one that remains.
    std::lock_guard<KVXPolyMCNOPointLock> lock(point->CurvesLock());
    point->RemoveAllCurves(0);
    point->AddCurve(this);
  }
}

const KVXMathOBB& KVXPolyMCNOCurve::GetOBB() {
  if (!_boxValid) {
    std::vector<KVXMathPoint> positions;
    positions.reserve(static_cast<std::size_t>(_points.Size()));
    for (void* p : _points)
      if (p) positions.push_back(static_cast<KVXPolyMCNOPoint*>(p)->GetPosition());
    _box.DefineElements(positions.data(), static_cast<int>(positions.size()));
    _box.ComputeBox(0.1);
    _boxValid = 1;
  }
  return _box;
}

int KVXPolyMCNOCurve::Stream(KVXMathStream& ioStream) {
  // Count, closed flag and coordinates must keep this order, since Unstream reads them the same
  // way and checks the count before it allocates.
  KVXResult rc = ioStream.WriteLong(_points.Size(), "");
  if (rc == 0) rc = ioStream.WriteBoolean(_closed != 0, "");
  for (int i = 1; rc == 0 && i <= _points.Size(); ++i) {
    const KVXPolyMCNOPoint* p = GetPoint(i);
    if (!p) return -666;
    const KVXMathPoint& xyz = p->GetPosition();
    rc = ioStream.WriteDouble(xyz.GetX(), "");
    if (rc == 0) rc = ioStream.WriteDouble(xyz.GetY(), "");
    if (rc == 0) rc = ioStream.WriteDouble(xyz.GetZ(), "");
  }
  return rc == 0 ? 0 : static_cast<int>(rc);
}

int KVXPolyMCNOCurve::Unstream(KVXMathStream& ioStream, KVXMathSetOfPoints& oPoints) {
  // Emptied before the first read, so a failure does not leave points from an earlier call.
  oPoints.SetNumberOfPoints(0);
  std::int32_t n = 0;
  bool closed = false;
  if (ioStream.ReadLong(n, "") != 0 || ioStream.ReadBoolean(closed, "") != 0) return -666;
  // The count comes from outside: it must fit in what the stream still holds
  // before anything is allocated for it.
  if (n < 0 || static_cast<std::size_t>(n) > ioStream.GetRemainingLength() / kPointRecordBytes) return -666;
  if (n == 0) return 0;
  std::vector<double> xyz(3 * static_cast<std::size_t>(n));
  // All coordinates go to a buffer first; oPoints is sized only once the read has succeeded.
  if (ioStream.ReadDouble(xyz.data(), 3 * n, "") != 0) return -666;
  // A closed record of 4 points gives 5: slots 0 to 3 are read and slot 4 repeats slot 0, the
  // reverse of what the constructor from a mesh curve drops.
  oPoints.SetNumberOfPoints(closed ? n + 1 : n);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = 3 * static_cast<std::size_t>(i);
    oPoints.SetPoint(KVXMathPoint(xyz[k], xyz[k + 1], xyz[k + 2]), i);
  }
  if (closed) oPoints.SetPoint(oPoints.GetPoint(0), n);
  return 0;
}
