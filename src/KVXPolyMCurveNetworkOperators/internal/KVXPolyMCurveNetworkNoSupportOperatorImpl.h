#pragma once
// Implementation of the network of 3D polylines (see the facade's header for
// the contract). Inputs and streams live in KVXPolyMCurveNetworkNoSupportOperatorImpl.cpp,
// Run with the intersections in KVXPolyMCurveNetworkNoSupportRun.cpp, the
// incremental updates in KVXPolyMCurveNetworkNoSupportUpdates.cpp.
#include <unordered_set>
#include <vector>

#include "KVXLISTP_KVXPolyMCNOPoint.h"
#include "KVXMathBox.h"
#include "KVXMathSetOfPoints.h"
#include "KVXMathStream.h"
#include "KVXPolyMCurveNetworkOperatorBaseImpl.h"
#include "KVXRawCollKVXULONG32.h"
#include "KVXRawCollint.h"

class KVXGMQOutput;
class KVXPolyMCNOCurve;
class KVXPolyMCNOPoint;
class KVXPolyMCurve;

// Result of one segment-segment test; cleared before every test.
struct KVXPolyMCNOSegmentIntersection {
  double _t1 = 0;
  double _t2 = 0;
  double _length1 = 0;
  double _length2 = 0;
  double _squareDistance = 0;
  unsigned char _found = 0;
};

// Segment flags: the segment may be extended before its start / after its end.
inline constexpr unsigned char kKVXPolyMCNOExtendBefore = 1;
inline constexpr unsigned char kKVXPolyMCNOExtendAfter = 16;

class KVXPolyMCurveNetworkNoSupportOperatorImpl : public KVXPolyMCurveNetworkOperatorBaseImpl {
 public:
  explicit KVXPolyMCurveNetworkNoSupportOperatorImpl(double iTolerance);
  ~KVXPolyMCurveNetworkNoSupportOperatorImpl() override;

  int AddPolyCurve(KVXPolyMCurve& iCurve, unsigned int* oHandle);
  int AddPolyCurves(const KVXMathSetOfPoints* iCurves, int iCount, unsigned int* oHandles);
  int AddPolyCurvesWithHandles(int iCount, const KVXMathSetOfPoints* iCurves, const unsigned int* iHandles);
  int RemovePolyCurves(const unsigned int* iHandles, int iCount);
  void ChangeConfusionTolerance(double iTolerance);
  int Run();

  int GetNetworkVerticesRemovedDuringLastRun(KVXListPtrKVXPolyMCNOPoint& oVertices) const;
  int GetNetworkEdgesRemovedDuringLastRun(KVXListPtrKVXPolyMCNOEdge& oEdges) const;
  int GetNetworkEdgesRemovedDuringLastRun(History& oHistory) const;
  void Dump(KVXGMQOutput& ioOut);
  int StreamPolyCurves(KVXMathStream& ioStream);
  static int UnstreamPolyCurves(KVXMathStream& ioStream, int& oCount, KVXMathSetOfPoints*& oCurves,
                                unsigned int*& oHandles, unsigned char iWithFormatByte);

  // Steps of Run, public for tests.
  int ResetNetwork();
  int ComputeIntersectionPoints();
  int MergeClosedIntersectionPoints();
  int ComputeIntersectionBetween3DSegments(const KVXPolyMCNOPoint* iA, const KVXPolyMCNOPoint* iB,
                                           unsigned char iFlags1, const KVXPolyMCNOPoint* iC,
                                           const KVXPolyMCNOPoint* iD, unsigned char iFlags2,
                                           KVXPolyMCNOSegmentIntersection& oResult) const;
  int UpdateExistingNetworkWhenRemovingCurves();
  int UpdateExistingNetworkWhenAddingCurves(const KVXRawCollPV& iTouchedCurves, KVXListPtrKVXPolyMCNOPoint* iNewPoints);

  const KVXRawCollKVXULONG32& Handles() const { return _handles; }
  unsigned int HandleCounter() const { return _handleCounter; }
  unsigned char IsBuilt() const { return _built; }
  // Box tests that skip curve pairs and segment pairs which cannot cross
  // (on by default); off, every pair is walked. Both give the same network.
  void SetUseBoxFilters(bool iOn) { _useBoxFilters = iOn; }

 private:
  // Enters iEdge in the history (once); the edge list's reference passes to it.
  void AddToHistory(KVXPolyMCNOEdge* iEdge);
  // Releases what the history and the removed vertices hold and empties them.
  void ClearRemoved();
  // Adds iVertex to the removed vertices (once, with a reference).
  void AddRemovedVertex(KVXPolyMCNOPoint* iVertex);
  // Takes iEdge out of the edge list and its extremities' rings, writing its line.
  int DetachEdge(KVXPolyMCNOEdge* iEdge);
  // Intersects every segment of ci with every segment of cj (see the Run file).
  int IntersectPair(KVXPolyMCNOCurve* iCi, KVXPolyMCNOCurve* iCj, bool& oFound,
                    KVXListPtrKVXPolyMCNOPoint& ioNewPoints);
  // Checks the sets (non-empty, finite): false with a diagnostic line.
  static bool CheckPointSets(const KVXMathSetOfPoints* iCurves, int iCount);

  double _tolerance;
  double _squareTolerance;
  unsigned char _built = 0;
  unsigned char _curvesAdded = 0;
  unsigned char _curvesRemoved = 0;
  unsigned char _toleranceChanged = 0;
  int _curvesAtLastRun = 0;
  int _verticesAtLastRun = 0;
  int _edgesAtLastRun = 0;
  KVXRawCollKVXULONG32 _handles;
  unsigned int _handleCounter = 0;
  unsigned int _handleCounterAtLastRun = 0;
  KVXRawCollint _curvesToRemove;
  KVXListPtrKVXPolyMCNOPoint _removedVertices;
  History _history;

  // Curves added since the last successful Run: only pairs with one of them
  // are intersected in an update.
  std::unordered_set<const KVXPolyMCNOCurve*> _newCurves;
  bool _useBoxFilters = true;
  // Vertex membership, kept in step with _vertices during ComputeIntersectionPoints.
  std::unordered_set<const KVXPolyMCNOPoint*> _vertexSet;
};
