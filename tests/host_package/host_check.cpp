// Builds a mesh of two triangles sharing a bar and reads its single shell.
#include <cstdio>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyMeshComponentOper.h"
#include "KVXPolyMeshImpl.h"

// The second triangle lists v[2], v[1] where the first runs v[1], v[2], so they cross the shared
// bar in opposite ways, both face +z, and one shell is expected.
int main() {
  KVXPolyMeshImpl* mesh = KVXPolyMeshImpl::New();
  int v[4], t;
  mesh->AddVertex(KVXMathPoint(0, 0, 0), v[0]);
  mesh->AddVertex(KVXMathPoint(1, 0, 0), v[1]);
  mesh->AddVertex(KVXMathPoint(0, 1, 0), v[2]);
  mesh->AddVertex(KVXMathPoint(1, 1, 0), v[3]);
  mesh->AddTriangle(v[0], v[1], v[2], t);
  mesh->AddTriangle(v[2], v[1], v[3], t);
  KVXPolyAttributeDomains* shells = new KVXPolyAttributeDomains(0);
  KVXPolyMeshComponentOper components;
  components.SetMesh(mesh);
  components.SetDomains(shells);
  const KVXResult rc = components.Run();
  const int nb = shells->GetNbDomains();
  // The count was read above because this drops the program's reference on the domains.
  shells->Release();
  mesh->Release();
  std::printf("rc=%d shells=%d\n", rc, nb);
  return rc == 0 && nb == 1 ? 0 : 1;
}
