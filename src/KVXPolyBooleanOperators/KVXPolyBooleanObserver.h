#pragma once
// What a boolean on gridded operands tells its caller about its edits: the
// operands refined, the vertices and triangles copied from the second operand
// into the first, and the bars made along the intersection curves (one per
// constructed segment, with the second operand's triangle that holds it).
// Every notification returns 0 and does nothing by default; the boolean does
// not read the answers. A caller derives from the class and overrides what it
// follows.
#include "KVXIPolyMesh.h"
#include "KVXPolyBars.h"

class KVXPolyBooleanObserver {
 public:
  virtual long PrepareToRefineOperand(const KVXPolyBars&) { return 0; }
  virtual long PrepareToRefineOperand(const KVXIPolyMesh&) { return 0; }
  virtual long ReactToRefineOperand(const KVXPolyBars&) { return 0; }
  virtual long ReactToRefineOperand(const KVXIPolyMesh&) { return 0; }
  virtual long ReactToCopyTriangle(int, const KVXIPolyMesh&, int, const KVXIPolyMesh&) { return 0; }
  virtual long ReactToCopyVertex(int, const KVXIPolyMesh&, int, const KVXIPolyMesh&) { return 0; }
  // Bar iBar of the first operand's bar set runs along an intersection curve,
  // inside triangle iTriangle of the second operand.
  virtual long ReactToDefineIntersectionBar(KVXPolyBars&, int, int) { return 0; }

 protected:
  // Not deleted through this class.
  ~KVXPolyBooleanObserver() = default;
};
