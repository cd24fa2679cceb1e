/*
 * Copies a planar polygon graph into a mesh in three steps: triangulate the polygon if some face
 * is not a triangle, add a mesh vertex for each polygon vertex, then add a triangle for each face.
 * A map from polygon vertex pointers to mesh vertex numbers links the last two steps. The form
 * without a position layer forwards to the other with a null one.
 */
#include "KVXPolyPolygonToMeshOper2D.h"

#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyRegularizeOper2D.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTriangulateOper2D.h"

KVXPolyPolygonToMeshOper2D::KVXPolyPolygonToMeshOper2D(const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic) {}

KVXPolyPolygonToMeshOper2D::~KVXPolyPolygonToMeshOper2D() { _arithmetic = nullptr; }

KVXResult KVXPolyPolygonToMeshOper2D::Run(KVXPolyPolygon2D& ioPolygon, KVXIPolyMesh& ioMesh,
                                          KVXMapOfPtrToInt* ioVertexMap) {
  return Run(ioPolygon, nullptr, ioMesh, ioVertexMap);
}

KVXResult KVXPolyPolygonToMeshOper2D::Run(KVXPolyPolygon2D& ioPolygon,
                                          const KVXPolyPolygonVertex3DPositionLayer* iPositions, KVXIPolyMesh& ioMesh,
                                          KVXMapOfPtrToInt* ioVertexMap) {
  return KVXPolyGuardedRun("KVXPolyPolygonToMeshOper2D::Run", [&]() -> KVXResult {
    KVXMapOfPtrToInt ownMap;
    // The face loop needs the map even when the caller does not want it, so a local one stands in.
    KVXMapOfPtrToInt& map = ioVertexMap ? *ioVertexMap : ownMap;
    map.RemoveAll();

    if (!KVXPolyPolygonTools2D::IsTriangular(ioPolygon)) {
      KVXPolyRegularizeOper2D regularize(*_arithmetic);
      KVXPolyTriangulateOper2D triangulate(*_arithmetic);
      // The triangulation is given the address of regularize, which is declared first and
      // therefore destroyed last.
      triangulate.SetRegularizeOperator(&regularize);
      triangulate.IgnoreFreeVertices(1);
      if (triangulate.Run(ioPolygon) < 0) return KVX_E_FAIL;
    }

    // Vertices are read only after the triangulation, which works on the polygon in place.
    const KVXPolyPolygonVertex2DPositionLayerImpl planePositions(ioPolygon);
    KVXPolyVertexIter2D vertices(ioPolygon);
    for (KVXPolyVertex2D* v = vertices.Next(); v; v = vertices.Next()) {
      KVXMathPoint position;
      const KVXResult read = iPositions ? iPositions->Get(v, position) : planePositions.Get(v, position);
      if (read < 0) return KVX_E_FAIL;
      int meshVertex = 0;
      const KVXResult added = ioMesh.AddVertex(position, meshVertex);
      if (added < 0) return added;
      map.Insert(v, meshVertex);
    }

    // Faces come after all vertices, because each corner must already be in the map to be
    // translated.
    KVXPolyFaceIter2D faces(ioPolygon, 1);
    for (KVXPolyFace2D* f = faces.Next(); f; f = faces.Next()) {
      KVXPolyVertex2D* corners[3] = {nullptr, nullptr, nullptr};
      const KVXResult read = KVXPolyPolygonTools2D::GetTriangularFace(f, corners);
      if (read < 0) return static_cast<KVXResult>(read);
      int meshVertices[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        if (!map.Locate(corners[k], meshVertices[k])) return KVX_E_FAIL;
      int triangle = 0;
      if (ioMesh.AddTriangle(meshVertices[0], meshVertices[1], meshVertices[2], triangle) < 0) return KVX_E_FAIL;
    }
    return KVX_S_OK;
  });
}
