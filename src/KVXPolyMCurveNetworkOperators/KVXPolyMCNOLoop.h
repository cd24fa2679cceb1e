#pragma once
// A closed walk of network edges found by loop extraction. Each edge is walked
// from the point reached so far to its other extremity, so the start point and
// the edge order fix every edge's direction. Holds no references.
// Reference-counted: 1 at construction, destroyed by its last Release.
#include <cstdint>

#include "KVXPolyRefCounted.h"
#include "KVXRawCollPV.h"

class KVXPolyMCNOEdge;
class KVXPolyMCNOPoint;
class KVXPolyMCNOCurve;

class KVXPolyMCNOLoop : public KVXPolyRefCounted {
 public:
  // An empty loop starting at iStart, with a new identifier.
  explicit KVXPolyMCNOLoop(KVXPolyMCNOPoint* iStart);

  unsigned int GetID() const { return _id; }
  KVXPolyMCNOPoint* GetStartPoint() const { return _start; }
  const KVXRawCollPV& GetEdges() const { return _edges; }
  int GetNbEdges() const { return _edges.Size(); }
  KVXPolyMCNOEdge* GetEdge(int i) const { return static_cast<KVXPolyMCNOEdge*>(_edges[i]); }
  void AddEdge(KVXPolyMCNOEdge* iEdge) { _edges.Append(iEdge); }
  unsigned char IsHole() const { return _hole; }
  void SetHole(unsigned char iOn) { _hole = iOn ? 1 : 0; }

  // The same cyclic sequence of edges in the same direction, from any start.
  bool IsSameLoop(const KVXPolyMCNOLoop& iOther) const;
  // Two consecutive edges in common, entered at the same point.
  bool IsConfusedWith(const KVXPolyMCNOLoop& iOther) const;

 protected:
  ~KVXPolyMCNOLoop() override = default;

 private:
  // The point reached from the start after walking edges 1 to iCount; null
  // when an edge is null or does not continue the walk.
  KVXPolyMCNOPoint* PointAfter(int iCount) const;

  std::uint32_t _id;
  KVXPolyMCNOPoint* _start;
  KVXRawCollPV _edges;
  unsigned char _hole = 0;
};

// The network curves crossing one triangle (no references, no duplicates).
class KVXPolyMCNOTriangleAttribute : public KVXPolyRefCounted {
 public:
  KVXPolyMCNOTriangleAttribute() = default;
  // Appends the curve unless it is null or already present.
  void AddCurve(KVXPolyMCNOCurve* iCurve) {
    if (iCurve && !_curves.Locate(iCurve, 1)) _curves.Append(iCurve);
  }
  const KVXRawCollPV& GetCurves() const { return _curves; }
  int GetNbCurves() const { return _curves.Size(); }

 protected:
  ~KVXPolyMCNOTriangleAttribute() override = default;

 private:
  KVXRawCollPV _curves;
};
