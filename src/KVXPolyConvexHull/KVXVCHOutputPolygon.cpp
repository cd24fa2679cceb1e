/*
 * Two sinks for the hull output: one packs vertices and triangles into 16-byte records on a
 * stream, the other hands them to a mesh. A caller adds vertices first and passes the returned
 * indices to AddTriangle.
 */
#include "KVXVCHOutputPolygon.h"

#include <cstdint>
#include <cstring>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "internal/KVXVCHRecordIO.h"

namespace {

// One 16-byte record in a single write.
void PutRecord(std::ostream& ioOut, std::int32_t iTag, const std::uint32_t iFields[3]) {
  char bytes[16];
  const std::uint32_t values[4] = {static_cast<std::uint32_t>(iTag), iFields[0], iFields[1], iFields[2]};
  // Shifting makes the bytes little-endian on any host: tag 5 is written as 05 00 00 00.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>((values[i] >> (8 * b)) & 0xFFu);
  ioOut.write(bytes, 16);
}

}  // namespace

int KVXVCHStreamOutputPolygon::AddVertex(const float iXYZ[3], int iComponentId) {
  if (iComponentId < 0 || !_stream || !iXYZ) return -1;
  std::uint32_t fields[3];
  // Copies the float bits unchanged: 1.0f becomes 0x3F800000.
  std::memcpy(fields, iXYZ, sizeof fields);
  PutRecord(*_stream, iComponentId + 2, fields);
  return _nbVertices++;
}

void KVXVCHStreamOutputPolygon::AddTriangle(const int iVertices[3], int iComponentId) {
  if (iComponentId < 0 || !_stream || !iVertices) return;
  if (iVertices[0] < 0 || iVertices[1] < 0 || iVertices[2] < 0) return;
  const std::uint32_t fields[3] = {static_cast<std::uint32_t>(iVertices[0]), static_cast<std::uint32_t>(iVertices[1]),
                                   static_cast<std::uint32_t>(iVertices[2])};
  // The sign tells the record kinds apart: component 3 gives tag 5 for a vertex and -5 for a
  // triangle.
  PutRecord(*_stream, -2 - iComponentId, fields);
}

KVXVCHMeshOutputPolygon::KVXVCHMeshOutputPolygon(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  // Balanced by Release in the destructor; a null mesh is accepted and makes both Add methods do
  // nothing.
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
