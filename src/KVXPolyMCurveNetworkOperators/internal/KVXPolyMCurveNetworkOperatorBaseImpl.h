#pragma once
// State and steps shared by the network implementations: the network itself
// (curves, vertices, edges, loops), the options and results both share, the
// cutting of curves into edges and the extraction of loops.
//
// Codes: 0 success, 1 a failed step the caller reports, -666 a missing object
// (null curve, point, edge, extremity or curve identifier), which ends a step
// at once with what was made so far kept.
#include <cstdint>
#include <vector>

#include "KVXLISTP_KVXPolyMCNOEdge.h"
#include "KVXLISTP_KVXPolyMCNOPoint.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXLISTP_KVXPolyMCurveNetworkIntersectionPoint.h"
#include "KVXMathPoint.h"
#include "KVXPolyDebugFactoryItf.h"
#include "KVXPolyMCurveNetworkUtilities.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyMCNOCurve;
class KVXPolyMCNOLoop;

class KVXPolyMCurveNetworkOperatorBaseImpl {
 public:
  using History = KVXPolyMCurveNetworkUtilities::RemovedMCNOEdgeHistory;

  KVXPolyMCurveNetworkOperatorBaseImpl() = default;
  KVXPolyMCurveNetworkOperatorBaseImpl(const KVXPolyMCurveNetworkOperatorBaseImpl&) = delete;
  KVXPolyMCurveNetworkOperatorBaseImpl& operator=(const KVXPolyMCurveNetworkOperatorBaseImpl&) = delete;
  virtual ~KVXPolyMCurveNetworkOperatorBaseImpl();

  void GetInputMCurves(const KVXListPtrKVXPolyMCurve*& oCurves) const { oCurves = &_inputCurves; }
  void GetIntersectionPoints(const KVXRawCollint*& oVertices) const { oVertices = &_intersectionVertices; }
  // Appends every non-null record with a new reference for the caller;
  // returns the number of entries of the base's own list.
  int GetNetworkIntersectionPoints(KVXListPtrKVXPolyMCurveNetworkIntersectionPoint& oRecords);
  int GetLastRunError() const { return _lastRunResult; }
  unsigned char IsRunDone() const { return _runDone; }
  unsigned char GetExtractCurvesIntersections() const { return _extractCurvesIntersections; }
  void SetVerbose() { _verbose = 1; }
  void SetExtractCurvesIntersections() { _extractCurvesIntersections = 1; }
  void SetCompareSameEdgesWithExtremityVertices() { _compareWithExtremities = 1; }
  // Stores the factory with a reference of the base's own; null does nothing.
  void SetDebugFactory(KVXPolyDebugFactoryItf* iFactory);

  // Cuts every network curve at its intersection points into edges, drops
  // duplicate edges, gives each new edge its support curve and, with a
  // non-empty history, relates the new edges to the removed ones. With
  // iInsertMiddlePoint a closed curve crossed once gets a second crossing half
  // its perimeter away. 0, -666, or the code of that insertion.
  int BuildEdgesNetwork(unsigned char iInsertMiddlePoint, History* ioHistory);
  // Makes the point of closed curve ioCurve half its perimeter away from its
  // one intersection point (at iFirst) a second one. 0; 1 when no point
  // qualifies or it is already an intersection point, or (after marking it)
  // when it has no mesh topology; -666 for a null point.
  int InsertIntersectionPointInMiddleOfCurve(KVXPolyMCNOCurve* ioCurve, int iFirst);
  // Walks the faces of the network graph into loops, turning at each vertex
  // to the edge before the arriving one in its ring; drops holes (loops of
  // free edges only), repeated loops and loops that run over a longer one.
  // 0, or -666 for a missing object or rings that do not close a walk.
  int RunLoopExtraction();

  bool IsSamePosition(const KVXMathPoint& iA, const KVXMathPoint& iB) const {
    return iA.GetX() == iB.GetX() && iA.GetY() == iB.GetY() && iA.GetZ() == iB.GetZ();
  }

  // Read access for the implementations' getters and for tests.
  const KVXRawCollPV& NetworkCurves() const { return _curves; }
  const KVXListPtrKVXPolyMCNOPoint& NetworkVertices() const { return _vertices; }
  const KVXListPtrKVXPolyMCNOEdge& NetworkEdges() const { return _edges; }
  const KVXRawCollPV& NetworkLoops() const { return _loops; }

 protected:
  KVXPolyMCNOCurve* CurveAt(int i) const { return static_cast<KVXPolyMCNOCurve*>(_curves[i]); }
  // The network curve with identifier iID, searched from the end; null when none.
  KVXPolyMCNOCurve* FindCurveByID(unsigned int iID) const;

  KVXPolyDebugFactoryItf* _debugFactory = nullptr;
  KVXListPtrKVXPolyMCurve _inputCurves;
  KVXRawCollPV _curves;
  KVXRawCollPV _loops;
  KVXListPtrKVXPolyMCNOPoint _vertices;
  KVXListPtrKVXPolyMCNOEdge _edges;
  int _lastRunResult = 0;
  KVXRawCollint _intersectionVertices;
  unsigned char _runDone = 0;
  unsigned char _extractCurvesIntersections = 0;
  unsigned char _verbose = 0;
  unsigned char _compareWithExtremities = 0;
  KVXListPtrKVXPolyMCurveNetworkIntersectionPoint _records;

 private:
  int CutCurves(unsigned char iInsertMiddlePoint, std::vector<KVXPolyMCNOEdge*>& oNewEdges);
  int RemoveDuplicateEdges();
  int SetSupportCurves(const std::vector<KVXPolyMCNOEdge*>& iNewEdges);
  int RelateToRemovedEdges(const std::vector<KVXPolyMCNOEdge*>& iNewEdges, History& ioHistory);
  int AddLoopUnique(KVXPolyMCNOLoop* iLoop);
};
