#pragma once
// Point locations on a mesh, written the way the tests read them.
#include "KVXPolyMPointTopo.h"

namespace kvxtest {

inline KVXPolyMPointTopo AtVertex(int iVertex) {
  KVXPolyMPointTopo t;
  t.SetVertex(iVertex);
  return t;
}

inline KVXPolyMPointTopo OnBar(int iVertex1, int iVertex2) {
  KVXPolyMPointTopo t;
  t.SetBar(iVertex1, iVertex2);
  return t;
}

inline KVXPolyMPointTopo InTriangle(int iTriangle) {
  KVXPolyMPointTopo t;
  t.SetTriangle(iTriangle);
  return t;
}

}  // namespace kvxtest
