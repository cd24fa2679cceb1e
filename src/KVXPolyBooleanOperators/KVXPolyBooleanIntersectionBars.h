#pragma once
// The bars along the intersection curves, recorded in the first operand's bar
// set, with the boolean observer told of each. While the tracker lives it
// watches the operand's mesh: a bar of the set that is no intersection bar
// and loses its last triangle leaves the set; intersection bars stay.
#include "KVXIPolyMesh.h"
#include "KVXPolyBitSet.h"
#include "KVXPolyBooleanObserver.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXResult.h"

class KVXPolyBooleanIntersectionBarsMeshObserver;

class KVXPolyBooleanIntersectionBars {
 public:
  // Registers its mesh observer with the operand's mesh. Nothing is owned;
  // the observer may be null.
  KVXPolyBooleanIntersectionBars(KVXPolyGriddedMeshAndBars* iOperand, KVXIPolyMesh* iOther,
                                 KVXPolyBooleanObserver* iObserver);
  ~KVXPolyBooleanIntersectionBars();
  KVXPolyBooleanIntersectionBars(const KVXPolyBooleanIntersectionBars&) = delete;
  KVXPolyBooleanIntersectionBars& operator=(const KVXPolyBooleanIntersectionBars&) = delete;

  // One bar per constructed segment of mesh iOperand (0 or 1), whose ends
  // must be vertices there: found in the bar set or added, marked, and told
  // to the observer with the other mesh's triangle holding the segment.
  // KVX_E_FAIL (and stop) at a segment whose ends are not vertices; 0 when
  // there is no segment; else the last code.
  KVXResult Run(KVXPolyBooleanSegments2& ioSegments, int iOperand);

  // Whether bar iBar was recorded as an intersection bar.
  bool IsIntersectionBar(int iBar) const {
    return iBar > 0 && static_cast<std::size_t>(iBar) < _marks.Size() && _marks.Test(static_cast<std::size_t>(iBar));
  }

 private:
  KVXPolyGriddedMeshAndBars* _operand;
  KVXIPolyMesh* _other;
  KVXPolyBooleanObserver* _observer;
  KVXPolyBitSet _marks;
  KVXPolyBooleanIntersectionBarsMeshObserver* _meshObserver;
};
