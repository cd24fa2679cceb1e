#pragma once
// The intersection curves once their points are constructed: mesh points,
// each with its location on mesh 0, its location on mesh 1 and its position
// on the grid, and the directed segments between mesh points. A mesh point's
// index is its position in the three lists, from 1; the lists always have the
// same length. Filled with one mesh point per intersection point of a
// KVXPolyBooleanSegments1 (same index); the retriangulation then adds mesh
// points and edits the segments. Without mesh 1 (a planar section) the
// locations on it stay undefined.
#include <memory>

#include "KVXGMQOutput.h"
#include "KVXHTableOfOrderedIntInt.h"
#include "KVXIPolyMesh.h"
#include "KVXLISTV_KVXMathPoint.h"
#include "KVXLISTV_KVXPolyMPointTopo.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXRawColl.h"

class KVXPolyBooleanMap;

class KVXPolyBooleanSegments2 {
 public:
  // Meshes from the source (none without one); a segment table sized 2n when
  // the source has n > 0 intersection points, none otherwise. The source is
  // not owned.
  explicit KVXPolyBooleanSegments2(const KVXPolyBooleanSegments1* iSource);
  ~KVXPolyBooleanSegments2();
  KVXPolyBooleanSegments2(const KVXPolyBooleanSegments2&) = delete;
  KVXPolyBooleanSegments2& operator=(const KVXPolyBooleanSegments2&) = delete;

  // A mesh point with both locations undefined at (0, 0, 0); its index.
  int AddPoint();
  int AddPoint(const KVXPolyMPointTopo& iOn0, const KVXPolyMPointTopo& iOn1, const KVXMathPoint& iPosition);
  // AddPoint(), then that location on mesh iMesh (0 or 1; another value
  // leaves both undefined).
  int AddVertexPoint(int iMesh, int iVertex);
  int AddBarPoint(int iMesh, int iVertexA, int iVertexB);
  int AddTrianglePoint(int iMesh, int iTriangle);
  // Location of mesh point k on mesh iMesh (0 or 1; another value does
  // nothing).
  void SetVertex(int iMesh, int k, int iVertex);
  void SetBar(int iMesh, int k, int iVertexA, int iVertexB);
  void SetTriangle(int iMesh, int k, int iTriangle);
  // Location k on mesh 0 (iMesh 0) or mesh 1 (any other value).
  const KVXPolyMPointTopo& GetMeshPoint(int iMesh, int k) const { return GetMeshPoints(iMesh)[k]; }
  const KVXListValKVXPolyMPointTopo& GetMeshPoints(int iMesh) const { return iMesh == 0 ? _on0 : _on1; }
  int GetNbMeshPoints() const { return _positions.Size(); }
  const KVXListValKVXMathPoint& GetConstructedPoints() const { return _positions; }
  // Mesh 0 or 1; null for another index.
  const KVXIPolyMesh* GetMesh(int i) const;
  const KVXPolyBooleanSegments1* GetSource() const { return _source; }

  // Inserts (i, j); false without a table or when (i, j) is held.
  unsigned char AddSegment(int i, int j);
  unsigned char LocateSegment(int i, int j) const;
  unsigned char RemoveSegment(int i, int j);
  int GetNbSegments() const;
  // The segments' first and second indices in table order (appended);
  // returns 0.
  long GetSegments(KVXRawCollint& oFirsts, KVXRawCollint& oSeconds) const;
  KVXHTableOfOrderedIntInt* GetSegments() { return _segments.get(); }
  // Removes the segments that the map's merging of coincident points made
  // degenerate (both ends at one map point) or doubled back (an opposite
  // segment between the same two map points, removed with it), listing the
  // removed ones. 0, or KVX_E_FAIL without a table or a map.
  KVXResult RemoveOppositeSegments(const KVXPolyBooleanMap* iMap, KVXRawCollint& oFirsts, KVXRawCollint& oSeconds);
  const KVXHTableOfOrderedIntInt* GetSegmentTable() const { return _segments.get(); }

  void Print(KVXGMQOutput& ioOut) const;
  // "MESH POINTS:" with the source's points, then every mesh point's two
  // locations and position, at precision 20.
  void PrintMeshPoints(KVXGMQOutput& ioOut) const;
  // "CONSTRUCTED SEGMENTS: ", the count, one "Segment k: i j" line each.
  void PrintSegments(KVXGMQOutput& ioOut) const;

 private:
  KVXPolyMPointTopo* Location(int iMesh, int k);

  const KVXIPolyMesh* _mesh0 = nullptr;
  const KVXIPolyMesh* _mesh1 = nullptr;
  const KVXPolyBooleanSegments1* _source;
  KVXListValKVXPolyMPointTopo _on0;
  KVXListValKVXPolyMPointTopo _on1;
  KVXListValKVXMathPoint _positions;
  std::unique_ptr<KVXHTableOfOrderedIntInt> _segments;
};

class KVXPolyBooleanSegments2Iterator : public KVXPolyBooleanSegmentsWalk {
 public:
  explicit KVXPolyBooleanSegments2Iterator(const KVXPolyBooleanSegments2& iSegments)
      : KVXPolyBooleanSegmentsWalk(iSegments.GetSegmentTable()) {}
};
