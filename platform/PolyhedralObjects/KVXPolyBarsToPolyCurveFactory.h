#pragma once
// Makes polyline curves (KVXIPolyCurve) over a bar set: empty curves to fill by
// hand, or the chaining of every bar of the set into curves.
//
// Chaining: a chain runs through vertices where exactly two bars meet and ends
// at a vertex where one bar or three or more meet; bars that form a loop
// through such two-bar vertices only make closed curves. Every bar is in
// exactly one curve, walked in the direction of the chain (not necessarily the
// direction it was added in). Chains are started in bar order: an open chain
// from the end of its lowest-numbered end bar, a loop from the first vertex
// of its lowest-numbered bar, in that bar's direction. A chain from a branch
// vertex back to itself is a closed curve too.
//
// Flag bit 0 (value 1): closed curves repeat their first vertex at the end;
// without it a closed curve lists each of its vertices once. Other bits are
// kept but not read.
//
// The factory reads the bar set and the layer when it makes curves, and the
// curves read the layer (holding a reference on it): the bar set must outlive
// the factory.
#include <vector>

#include "KVXIPolyCurve.h"
#include "KVXPolyBars.h"

// Per-bar data of the curves' supports. No kind exists on this platform yet:
// it is only kept and handed back.
class KVXIPolyCurveBarSupportConstLayer;

class KVXPolyBarsToPolyCurveFactory {
 public:
  // The layer gets a reference for the factory's life; it may be null (the
  // curves then answer no positions).
  KVXPolyBarsToPolyCurveFactory(const KVXPolyBars& iBars, const KVXIPolyCurveVertexPositionConstLayer* iPositions,
                                const KVXIPolyCurveBarSupportConstLayer* iBarSupport, unsigned char iFlag);
  virtual ~KVXPolyBarsToPolyCurveFactory();
  KVXPolyBarsToPolyCurveFactory(const KVXPolyBarsToPolyCurveFactory&) = delete;
  KVXPolyBarsToPolyCurveFactory& operator=(const KVXPolyBarsToPolyCurveFactory&) = delete;

  // A new empty open curve on the factory's layer (one reference to the
  // caller). KVX_E_OUTOFMEMORY (null) when it cannot be made.
  KVXResult NewCurve(KVXIPolyCurve*& oCurve) const;

  // Appends the curves of every bar of the set to oCurves (one reference each
  // to the caller). KVX_S_FALSE when the set has no bar; KVX_E_OUTOFMEMORY when
  // memory runs out, with nothing appended.
  KVXResult MakeCurves(std::vector<KVXIPolyCurve*>& oCurves) const;

  unsigned char GetFlag() const { return _flag; }
  const KVXIPolyCurveBarSupportConstLayer* GetBarSupportLayer() const { return _barSupport; }
  const KVXIPolyCurveVertexPositionConstLayer* GetVertexPositionLayer() const { return _positions; }

 private:
  const KVXPolyBars& _bars;
  const KVXIPolyCurveVertexPositionConstLayer* _positions;
  const KVXIPolyCurveBarSupportConstLayer* _barSupport;
  unsigned char _flag;
};
