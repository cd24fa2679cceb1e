/*
 * Takes 3D polylines into the network and moves their points to and from a stream; the crossings
 * themselves are computed by Run. An added curve goes to the end of _curves, its handle to the end
 * of _handles, and _newCurves marks it so that the next Run knows which pairs to intersect.
 * Removals and tolerance changes only leave positions and flags for Run to act on. What a Run
 * takes out of the network stays referenced in _history and _removedVertices, where the getters
 * read it until ClearRemoved empties both.
 */
#include "KVXPolyMCurveNetworkNoSupportOperatorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurve.h"

namespace {
// A set whose ends are closer than this (squared) is a closed curve.
constexpr double kClosingSquareDistance = 1e-6;
// Smallest curve record: Long count and Boolean closed.
constexpr std::size_t kMinCurveRecordBytes = 4 + 1;
}  // namespace

KVXPolyMCurveNetworkNoSupportOperatorImpl::KVXPolyMCurveNetworkNoSupportOperatorImpl(double iTolerance)
    : _tolerance(iTolerance), _squareTolerance(iTolerance * iTolerance) {}

KVXPolyMCurveNetworkNoSupportOperatorImpl::~KVXPolyMCurveNetworkNoSupportOperatorImpl() { ClearRemoved(); }

void KVXPolyMCurveNetworkNoSupportOperatorImpl::ClearRemoved() {
  for (const auto& record : _history)
    if (record._removed) record._removed->Release();
  // Clearing a std::set does not call its comparator, which would read the identifiers of edges
  // that were just released.
  _history.clear();
  for (int i = 1; i <= _removedVertices.Size(); ++i)
    if (KVXPolyMCNOPoint* p = _removedVertices.Storage()[i - 1]) p->Release();
  _removedVertices.RemoveAll();
}

void KVXPolyMCurveNetworkNoSupportOperatorImpl::AddToHistory(KVXPolyMCNOEdge* iEdge) {
  if (!iEdge) return;
  KVXPolyMCurveNetworkUtilities::RemovedMCNOEdge record;
  record._removed = iEdge;
  // No reference is taken here. If a record with the same identifier exists, insert leaves it as
  // it is, together with its _newEdges.
  _history.insert(record);
}

void KVXPolyMCurveNetworkNoSupportOperatorImpl::AddRemovedVertex(KVXPolyMCNOPoint* iVertex) {
  // One entry per vertex means one AddRef here for the one Release in ClearRemoved.
  if (!iVertex || _removedVertices.Locate(iVertex, 1)) return;
  iVertex->AddRef();
  _removedVertices.Append(iVertex);
}

bool KVXPolyMCurveNetworkNoSupportOperatorImpl::CheckPointSets(const KVXMathSetOfPoints* iCurves, int iCount) {
  for (int k = 0; k < iCount; ++k) {
    const KVXMathSetOfPoints& set = iCurves[k];
    if (set.GetNumberOfPoints() < 1) {
      KVXGMQOutput::GetOut() << "@@@@ KVXPolyMCurveNetworkNoSupportOperatorImpl::AddPolyCurves : courbe #" << k + 1
                             << " sans point\n";
      return false;
    }
    for (int i = 0; i < set.GetNumberOfPoints(); ++i) {
      const KVXMathPoint p = set.GetPoint(i);
      // A single NaN or infinite coordinate would spread through the lengths, boxes and averages
      // computed from it during Run.
      if (!std::isfinite(p.GetX()) || !std::isfinite(p.GetY()) || !std::isfinite(p.GetZ())) {
        KVXGMQOutput::GetOut() << "@@@@ KVXPolyMCurveNetworkNoSupportOperatorImpl::AddPolyCurves : courbe #" << k + 1
                               << " point #" << i + 1 << " non fini\n";
        return false;
      }
    }
  }
  return true;
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::AddPolyCurve(KVXPolyMCurve& iCurve, unsigned int* oHandle) {
  auto* curve = new (std::nothrow) KVXPolyMCNOCurve(iCurve);
  // The handle counter moves only after the allocation succeeded, so a failure here uses up no
  // handle.
  if (!curve) return -666;
  _curves.Append(curve);
  _newCurves.insert(curve);
  _handles.Append(++_handleCounter);
  if (oHandle) *oHandle = _handleCounter;
  _curvesAdded = 1;
  return 0;
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::AddPolyCurves(const KVXMathSetOfPoints* iCurves, int iCount,
                                                             unsigned int* oHandles) {
  if (!iCurves) return -666;
  if (iCount < 1) return 0;
  // All sets are checked before the first curve is created, so a bad set anywhere in the input
  // leaves the network as it was.
  if (!CheckPointSets(iCurves, iCount)) return 1;
  for (int k = 0; k < iCount; ++k) {
    const KVXMathSetOfPoints& set = iCurves[k];
    int n = set.GetNumberOfPoints();
    // The repeated end point of a closed curve is dropped and SetClosed stands for the closing
    // segment instead. With 4 points whose ends lie 0.0005 apart, the squared distance 2.5e-7 is
    // below 1e-6, so 3 points are kept and the curve is closed.
    const bool closed = n > 1 && set.GetPoint(0).SquareDistanceTo(set.GetPoint(n - 1)) < kClosingSquareDistance;
    if (closed) --n;
    ++_handleCounter;
    auto* curve = new (std::nothrow) KVXPolyMCNOCurve(_handleCounter);
    if (!curve) return -666;
    _curves.Append(curve);
    _newCurves.insert(curve);
    _handles.Append(_handleCounter);
    if (oHandles) oHandles[k] = _handleCounter;
    KVXMathPoint previous;
    for (int i = 0; i < n; ++i) {
      const KVXMathPoint p = set.GetPoint(i);
      // Only exact repeats of the last kept point are skipped, since they would make zero-length
      // segments. The test on i is needed because previous holds no point of the set on the first
      // pass.
      if (i > 0 && p.GetX() == previous.GetX() && p.GetY() == previous.GetY() && p.GetZ() == previous.GetZ())
        continue;
      curve->AddPoint(p, 1);
      previous = p;
    }
    if (closed) curve->SetClosed();
  }
  _curvesAdded = 1;
  return 0;
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::AddPolyCurvesWithHandles(int iCount, const KVXMathSetOfPoints* iCurves,
                                                                        const unsigned int* iHandles) {
  if (iCount < 1 || !iCurves || !iHandles) return 1;
  // AddPolyCurves appends its handles in input order, so curve k ends up at 1-based position first
  // + k, where the caller's handle then replaces the generated one.
  const int first = _handles.Size() + 1;
  const int rc = AddPolyCurves(iCurves, iCount, nullptr);
  if (rc != 0) return rc;
  unsigned int largest = 0;
  for (int k = 0; k < iCount; ++k) {
    _handles[first + k] = iHandles[k];
    largest = std::max(largest, iHandles[k]);
  }
  // Keeps later generated handles clear of the caller's. Adding handles 7 and 3 to an empty
  // network leaves the counter at 8, and the next AddPolyCurve, which increments before use,
  // returns 9.
  if (largest + 1 > _handleCounter) _handleCounter = largest + 1;
  return 0;
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::RemovePolyCurves(const unsigned int* iHandles, int iCount) {
  if (iCount >= 1 && !iHandles) return -666;
  for (int k = 0; k < iCount; ++k) {
    // Locate gives a 1-based position, and 0 for an unknown handle. The position is what gets
    // queued, not the handle.
    const int pos = _handles.Locate(iHandles[k], 1);
    if (!pos) return 1;
    _curvesToRemove.Append(pos);
  }
  _curvesRemoved = 1;
  return 0;
}

void KVXPolyMCurveNetworkNoSupportOperatorImpl::ChangeConfusionTolerance(double iTolerance) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(iTolerance > 0)) return;
  _tolerance = iTolerance;
  _squareTolerance = iTolerance * iTolerance;
  // Run answers this flag by resetting the network and intersecting every pair again, because
  // crossings found under the old tolerance may no longer hold.
  _toleranceChanged = 1;
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::GetNetworkVerticesRemovedDuringLastRun(
    KVXListPtrKVXPolyMCNOPoint& oVertices) const {
  oVertices = _removedVertices;
  return oVertices.Size();
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::GetNetworkEdgesRemovedDuringLastRun(
    KVXListPtrKVXPolyMCNOEdge& oEdges) const {
  // The edges come out in ascending identifier, which is the order of the set.
  for (const auto& record : _history) oEdges.Append(record._removed);
  return oEdges.Size();
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::GetNetworkEdgesRemovedDuringLastRun(History& oHistory) const {
  // A caller may pass the operator's own history, in which case there is nothing to copy.
  if (&oHistory == &_history) return static_cast<int>(_history.size());
  oHistory = _history;
  return static_cast<int>(oHistory.size());
}

void KVXPolyMCurveNetworkNoSupportOperatorImpl::Dump(KVXGMQOutput& ioOut) {
  ioOut << "NbCurves : " << _curves.Size() << "\n";
  for (int k = 1; k <= _curves.Size(); ++k) {
    const KVXPolyMCNOCurve* c = CurveAt(k);
    if (!c) {
      KVXGMQnull(__FILE__, __LINE__);
      continue;
    }
    ioOut << "\tCurve #" << k << " : " << (c->IsClosed() ? "Closed" : "Opened") << " \t " << c->GetNbPoints()
          << " points\n";
  }
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::StreamPolyCurves(KVXMathStream& ioStream) {
  // The leading 1 is the format byte that tells UnstreamPolyCurves a handle precedes each curve
  // record.
  KVXResult rc = ioStream.WriteUChar(1, "");
  if (rc == 0) rc = ioStream.WriteLong(_curves.Size(), "");
  for (int k = 1; rc == 0 && k <= _curves.Size(); ++k) {
    KVXPolyMCNOCurve* c = CurveAt(k);
    if (!c) {
      KVXGMQnull(__FILE__, __LINE__);
      continue;
    }
    rc = ioStream.WriteULong(k <= _handles.Size() ? _handles[k] : 0u, "");
    if (rc == 0) rc = c->Stream(ioStream);
  }
  return rc == 0 ? 0 : static_cast<int>(rc);
}

// The outputs are cleared first and filled only after the last curve was read, so a failure
// returns -666 with a zero count and null arrays. On success the caller owns both arrays, which
// come from new[]. oHandles stays null when there is no format byte or it is 0.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::UnstreamPolyCurves(KVXMathStream& ioStream, int& oCount,
                                                                  KVXMathSetOfPoints*& oCurves,
                                                                  unsigned int*& oHandles,
                                                                  unsigned char iWithFormatByte) {
  oCount = 0;
  oCurves = nullptr;
  oHandles = nullptr;
  bool withHandles = false;
  if (iWithFormatByte) {
    unsigned char format = 0;
    if (ioStream.ReadUChar(format, "") != 0) return -666;
    withHandles = format != 0;
  }
  std::int32_t n = 0;
  if (ioStream.ReadLong(n, "") != 0) return -666;
  if (n < 1) return 0;
  // Every curve takes at least its count and closed flag (and its handle):
  // a larger count than the stream can hold is a corrupt stream.
  const std::size_t perCurve = kMinCurveRecordBytes + (withHandles ? 4 : 0);
  // Dividing the remaining length, rather than multiplying the count, cannot overflow. With 20
  // bytes left, at most 4 curves are accepted without handles (5 bytes each) and 2 with them (9
  // bytes each).
  if (static_cast<std::size_t>(n) > ioStream.GetRemainingLength() / perCurve) return -666;
  std::unique_ptr<KVXMathSetOfPoints[]> curves(new (std::nothrow) KVXMathSetOfPoints[static_cast<std::size_t>(n)]);
  if (!curves) return -666;
  std::unique_ptr<unsigned int[]> handles;
  if (withHandles) {
    handles.reset(new (std::nothrow) unsigned int[static_cast<std::size_t>(n)]);
    if (!handles) return -666;
  }
  for (int k = 0; k < n; ++k) {
    if (withHandles) {
      std::uint32_t handle = 0;
      if (ioStream.ReadULong(handle, "") != 0) return -666;
      handles[static_cast<std::size_t>(k)] = handle;
    }
    if (KVXPolyMCNOCurve::Unstream(ioStream, curves[static_cast<std::size_t>(k)]) != 0) return -666;
  }
  oCount = n;
  oCurves = curves.release();
  oHandles = handles.release();
  return 0;
}
