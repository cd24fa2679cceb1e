#pragma once
// Turns a planar polygon graph (KVXPolyPolygon2D) into vertices and triangles
// of a mesh, triangulating its faces first when they are not all triangles.
//
// Every polygon vertex becomes a new mesh vertex, in the vertex iterator's
// order; every face becomes a triangle over those vertices, in the face
// iterator's order and in the orientation the polygon tools list the face's
// vertices. The mesh grows by what each run adds: a run that fails keeps what
// it added before the failure. The polygon itself is triangulated in place.
#include "KVXIPolyMesh.h"
#include "KVXMapOfPtrToInt.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyPolygonVertexPositionLayers.h"

class KVXPolyExactArithmetic;

class KVXPolyPolygonToMeshOper2D {
 public:
  // The arithmetic is kept by pointer (not owned) and handed to the
  // triangulation; it must outlive the runs.
  explicit KVXPolyPolygonToMeshOper2D(const KVXPolyExactArithmetic& iArithmetic);
  ~KVXPolyPolygonToMeshOper2D();
  KVXPolyPolygonToMeshOper2D(const KVXPolyPolygonToMeshOper2D&) = default;
  KVXPolyPolygonToMeshOper2D& operator=(const KVXPolyPolygonToMeshOper2D&) = default;

  // As below, the vertices placed at their plane coordinates with z = 0.
  KVXResult Run(KVXPolyPolygon2D& ioPolygon, KVXIPolyMesh& ioMesh, KVXMapOfPtrToInt* ioVertexMap);

  // Places the mesh vertices at iPositions' points (at the plane coordinates
  // with z = 0 when iPositions is null). ioVertexMap, when given, is emptied
  // and then receives, for every polygon vertex, its mesh vertex.
  // 0 on success; KVX_E_FAIL when the triangulation fails (nothing added),
  // when a vertex has no position, when a face's vertices are not all mapped
  // or a triangle cannot be added; the mesh's code when a vertex cannot be
  // added (no triangle is made then); KVX_E_OUTOFMEMORY.
  KVXResult Run(KVXPolyPolygon2D& ioPolygon, const KVXPolyPolygonVertex3DPositionLayer* iPositions,
                KVXIPolyMesh& ioMesh, KVXMapOfPtrToInt* ioVertexMap);

 private:
  const KVXPolyExactArithmetic* _arithmetic;
};
