#pragma once
// Network of 3D polylines that lie on no mesh.
//
// The caller adds curves (point sets, or curves on a mesh whose mesh points
// are kept), each receiving a handle; Run finds where the curves cross within
// the confusion tolerance, merges crossings within the tolerance of one
// another and cuts the curves into edges between crossings (the network's
// vertices). Curves can then be added or removed and Run called again: it
// updates the edges instead of rebuilding them and reports the edges and
// vertices it removed, each removed edge with the new edges that replace it.
//
// Codes: 0 success; 1 refused input (a set that is empty or holds a
// non-finite coordinate, bad handle arguments, an unknown handle); -666 a
// missing object, an allocation failure or, for the streams, a corrupt or
// truncated stream. Once a Run has failed every later Run returns its code and
// does nothing. Without an implementation (its making failed) every int
// method returns -666 and the others do nothing.
//
// Not safe to use from several threads at once.
#include <set>

#include "KVXGMQOutput.h"
#include "KVXLISTP_KVXPolyMCNOEdge.h"
#include "KVXLISTP_KVXPolyMCNOPoint.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathSetOfPoints.h"
#include "KVXMathStream.h"
#include "KVXPolyDebugFactoryItf.h"
#include "KVXPolyMCurveNetworkUtilities.h"
#include "KVXPolyRefCounted.h"

class KVXPolyMCurve;
class KVXPolyMCurveNetworkNoSupportOperatorImpl;

class KVXPolyMCurveNetworkNoSupportOperator : public KVXPolyRefCounted {
 public:
  using RemovedMCNOEdge = KVXPolyMCurveNetworkUtilities::RemovedMCNOEdge;
  using RemovedMCNOEdgeComparator = KVXPolyMCurveNetworkUtilities::RemovedMCNOEdgeComparator;
  using History = std::set<RemovedMCNOEdge, RemovedMCNOEdgeComparator>;

  // An operator with confusion tolerance iTolerance.
  explicit KVXPolyMCurveNetworkNoSupportOperator(double iTolerance);

  // Adds a curve made from the mesh points of iCurve; its handle goes to
  // *oHandle when given. 0 or -666.
  int AddPolyCurve(KVXPolyMCurve& iCurve, unsigned int* oHandle);
  // Adds iCount point sets as curves, each with a new handle (written to
  // oHandles[k] when given). A set whose last point lies within 1e-3 of its
  // first is a closed curve without that last point; a point exactly equal to
  // the one before it is dropped. -666 for a null array; 0 and nothing done
  // for a count below 1; 1 with a diagnostic line and nothing added when a set
  // is empty or holds a non-finite coordinate.
  int AddPolyCurves(const KVXMathSetOfPoints* iCurves, int iCount, unsigned int* oHandles);
  // As AddPolyCurves, then the new curves' handles become iHandles and the
  // handle counter passes the largest of them. 1 for a count below 1 or a
  // null array.
  int AddPolyCurvesWithHandles(int iCount, const KVXMathSetOfPoints* iCurves, const unsigned int* iHandles);
  // Requests the removal of the curves with these handles at the next Run
  // (only once the network is built). 1 at the first unknown handle, the
  // removal then not requested; else 0.
  int RemovePolyCurves(const unsigned int* iHandles, int iCount);
  // A tolerance above 0 replaces the current one and rebuilds the network at
  // the next Run; otherwise nothing changes. The second argument is unused.
  void ChangeConfusionTolerance(double iTolerance, unsigned char iUnused);

  // Builds or updates the network. 0 or the code of the failed step.
  int Run();

  int GetNbNetworkEdges() const;
  int GetNbNetworkVertices() const;
  // The list becomes a copy of the edge / vertex list (no references); returns its size.
  int GetNetworkEdges(KVXListPtrKVXPolyMCNOEdge& oEdges) const;
  int GetNetworkVertices(KVXListPtrKVXPolyMCNOPoint& oVertices) const;
  // What the last Run removed; valid until the next Run or the operator's end.
  int GetNetworkVerticesRemovedDuringLastRun(KVXListPtrKVXPolyMCNOPoint& oVertices) const;
  // Appends (without emptying the list) the removed edges in history order.
  int GetNetworkEdgesRemovedDuringLastRun(KVXListPtrKVXPolyMCNOEdge& oEdges) const;
  // The set becomes a copy of the history (removed edge, its new edges).
  int GetNetworkEdgesRemovedDuringLastRun(History& oHistory) const;
  void GetInputMCurves(const KVXListPtrKVXPolyMCurve*& oCurves) const;

  // Writes the number of curves, then one line per curve.
  void Dump(KVXGMQOutput& ioOut);
  void SetVerbose();
  void SetDebugFactory(KVXPolyDebugFactoryItf* iFactory);
  void SetCompareSameEdgesWithExtremityVertices();

  // Writes format byte 1, the number of curves, then each curve's handle and
  // curve record. 0 or the stream's failure code.
  int StreamPolyCurves(KVXMathStream& ioStream);
  // Reads curves back: oCount, a new[] array of oCount point sets and, when the
  // stream holds handles, a new[] array of handles (else null); the caller
  // deletes both with delete[]. 0 (with n = 0: no curve, null arrays). A
  // corrupt or truncated stream gives -666 with 0 and null arrays and nothing
  // left allocated. iWithFormatByte is clear for the earlier form without
  // format byte and handles.
  static int UnstreamPolyCurves(KVXMathStream& ioStream, int& oCount, KVXMathSetOfPoints*& oCurves,
                                unsigned int*& oHandles, unsigned char iWithFormatByte);

  KVXPolyMCurveNetworkNoSupportOperatorImpl* GetImpl() const { return _impl; }

 protected:
  ~KVXPolyMCurveNetworkNoSupportOperator() override;

 private:
  KVXPolyMCurveNetworkNoSupportOperatorImpl* _impl = nullptr;
};

// A new operator (released by the caller), or null when it cannot be made.
KVXPolyMCurveNetworkNoSupportOperator* KVXPolyCreateMCurveNetworkNoSupportOperator(double iTolerance);
