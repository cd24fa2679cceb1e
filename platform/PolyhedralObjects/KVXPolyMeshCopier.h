#pragma once
// Copies the vertices (positions and the layers both meshes have) and
// triangles (with tags) of one mesh into another.
#include "KVXIPolyMesh.h"
#include "KVXMapOfIntToInt.h"
#include "KVXRawCollint.h"

class KVXPolyMeshCopier {
 public:
  // Appends a copy of iSource to ioTarget. When given, oVertexMap and
  // oTriangleMap are sized to the source's maximum index; position i holds the
  // target index of source element i (0 where the source has a gap).
  static KVXResult Copy(const KVXIPolyMesh& iSource, KVXIPolyMesh& ioTarget, KVXRawCollint* oVertexMap = nullptr,
                        KVXRawCollint* oTriangleMap = nullptr);
  // The same, the maps as tables from each source index to its target index
  // (source gaps have no entry); both tables are emptied first.
  static KVXResult Copy(const KVXIPolyMesh& iSource, KVXIPolyMesh& ioTarget, KVXMapOfIntToInt& oVertexMap,
                        KVXMapOfIntToInt& oTriangleMap);
};
