#include "KVXVCHOutputPolygon.h"

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "internal/KVXVCHRecordIO.h"

int KVXVCHStreamOutputPolygon::AddVertex(const float iXYZ[3], int iComponentId) {
  if (iComponentId < 0 || !_stream || !iXYZ) return -1;
  kvxvch::PutI32(*_stream, iComponentId + 2);
  for (int k = 0; k < 3; ++k) kvxvch::PutF32(*_stream, iXYZ[k]);
  return _nbVertices++;
}

void KVXVCHStreamOutputPolygon::AddTriangle(const int iVertices[3], int iComponentId) {
  if (iComponentId < 0 || !_stream || !iVertices) return;
  if (iVertices[0] < 0 || iVertices[1] < 0 || iVertices[2] < 0) return;
  kvxvch::PutI32(*_stream, -2 - iComponentId);
  for (int k = 0; k < 3; ++k) kvxvch::PutI32(*_stream, iVertices[k]);
}

KVXVCHMeshOutputPolygon::KVXVCHMeshOutputPolygon(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (_mesh) _mesh->AddRef();
}

KVXVCHMeshOutputPolygon::~KVXVCHMeshOutputPolygon() {
  if (_mesh) _mesh->Release();
}

int KVXVCHMeshOutputPolygon::AddVertex(const float iXYZ[3], int) {
  if (!_mesh || !iXYZ) return -1;
  int vertex = -1;
  _mesh->AddVertex(KVXMathPoint(iXYZ[0], iXYZ[1], iXYZ[2]), vertex);
  return vertex;
}

void KVXVCHMeshOutputPolygon::AddTriangle(const int iVertices[3], int) {
  if (!_mesh || !iVertices) return;
  int triangle = -1;
  _mesh->AddTriangle(iVertices[0], iVertices[1], iVertices[2], triangle);
}
