#pragma once
// Numbers the triangles of a mesh into zones separated by curves that lie in
// the mesh as vertex paths: a flood fill over triangle neighbours that never
// crosses a bar joining two consecutive vertices of a curve. Zones are numbered
// from 1 in the order the mesh's triangle iterator first meets them. On request
// it also lists the vertices where two or more curves meet.
//
// The mesh is only read. Linear in the number of triangles plus curve points.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBitSet.h"
#include "KVXRawCollint.h"

class KVXPolyMeshExtractZonesOperator {
 public:
  // Takes a reference on the mesh, released by the destructor.
  explicit KVXPolyMeshExtractZonesOperator(KVXIPolyMesh& iMesh);
  ~KVXPolyMeshExtractZonesOperator();
  KVXPolyMeshExtractZonesOperator(const KVXPolyMeshExtractZonesOperator&) = delete;
  KVXPolyMeshExtractZonesOperator& operator=(const KVXPolyMeshExtractZonesOperator&) = delete;

  // Fills the zones. 0 on success; 1 for an empty curve list (line "@@@@ Erreur
  // dans le nombre de mesh curves (n)"), a triangle that cannot be put in its
  // zone, triangles left outside every zone, or, with the intersections asked
  // for, a curve that is not a vertex path; -666 for a null curve or when the
  // zones or the triangle iterator cannot be had. The error keeps the result.
  // A bar is on a curve when its two ends follow each other on the curve (a
  // closed curve's last point repeats its first, so its closing bar counts;
  // an open curve's ends are not joined).
  int Run(const KVXListPtrKVXPolyMCurve& iCurves);
  // The zones with a new reference for the caller; null after a failure or
  // before a run.
  KVXPolyAttributeDomains* GetAllDomains();
  // The vertices met by two or more curves, each once; null after a failure.
  const KVXRawCollint* GetCurvesIntersections() const { return _error != 0 ? nullptr : &_curveIntersections; }
  void SetExtractCurvesIntersections() { _extractCurvesIntersections = true; }
  int SetError(int iError) { return _error = iError; }

 private:
  // Whether the bar (iU, iV) joins two consecutive vertices of a curve.
  bool IsBarOnMeshCurve(int iU, int iV, const KVXPolyBitSet& iCurveVertices) const;
  int ComputeCurvesIntersections(const KVXListPtrKVXPolyMCurve& iCurves);
  static std::uint64_t BarKey(int iU, int iV);

  int _error = 0;
  KVXIPolyMesh* _mesh;
  int _nbCurves = 0;
  std::vector<KVXRawCollint> _vertexPaths;
  KVXPolyAttributeDomains* _zones = nullptr;
  std::vector<bool> _closedFlags;
  bool _extractCurvesIntersections = false;
  KVXRawCollint _curveIntersections;
  // Unordered pairs of consecutive vertices over every curve.
  std::unordered_set<std::uint64_t> _curveBars;
};
