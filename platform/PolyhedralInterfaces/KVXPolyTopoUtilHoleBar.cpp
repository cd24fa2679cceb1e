#include "KVXPolyTopoUtil.h"

namespace {

// Position (0 to 2) of iVertex among the corners, -1 when it is none of them.
int CornerOf(const int iCorners[3], int iVertex) {
  return iCorners[0] == iVertex ? 0 : (iCorners[1] == iVertex ? 1 : (iCorners[2] == iVertex ? 2 : -1));
}

}  // namespace

KVXResult KVXPolyTopoUtil::GetNextHoleBar(int& ioTriangle, int& ioFirst, int& ioSecond) const {
  if (!_mesh) return KVX_E_FAIL;
  const int v = ioSecond;
  int c[3] = {0, 0, 0};
  if (_mesh->GetTriangle(ioTriangle, c) < 0) return KVX_E_FAIL;
  int k = CornerOf(c, v);
  if (k < 0 || c[(k + 2) % 3] != ioFirst) return KVX_E_FAIL;

  // Turn around v: the side of the current triangle that leaves v is either
  // free (the answer) or shared with the triangle in which it runs back into v.
  int t = ioTriangle;
  int limit = -1;
  for (int steps = 0;; ++steps) {
    const int w = c[(k + 1) % 3];
    if (_mesh->IsBoundaryBar(v, w)) {
      ioTriangle = t;
      ioFirst = v;
      ioSecond = w;
      return KVX_S_OK;
    }
    if (limit < 0) {
      // Only vertices inside a fan get here; their valence bounds the turn.
      thread_local KVXRawCollint around;
      if (_mesh->GetTrianglesAroundVertex(v, around) < 0) break;
      limit = around.Size();
    }
    if (steps >= limit) break;
    int forward = 0, backward = 0;
    if (_mesh->GetBarTriangles(v, w, forward, backward) < 0 || !backward || backward == t) break;
    t = backward;
    if (_mesh->GetTriangle(t, c) < 0) break;
    k = CornerOf(c, v);
    if (k < 0 || c[(k + 2) % 3] != w) break;
    if (t == ioTriangle) break;
  }

  // The fan could not be turned: any free bar leaving v, preferring one that
  // does not go straight back.
  thread_local KVXRawCollint around;
  if (_mesh->GetTrianglesAroundVertex(v, around) < 0) return KVX_E_FAIL;
  int fallbackTriangle = 0, fallbackVertex = 0;
  for (int tri : around) {
    if (_mesh->GetTriangle(tri, c) < 0) continue;
    const int kk = CornerOf(c, v);
    if (kk < 0) continue;
    const int w = c[(kk + 1) % 3];
    if (!_mesh->IsBoundaryBar(v, w)) continue;
    if (w != ioFirst) {
      fallbackTriangle = tri, fallbackVertex = w;
      break;
    }
    if (!fallbackTriangle) fallbackTriangle = tri, fallbackVertex = w;
  }
  if (!fallbackTriangle) return KVX_E_FAIL;
  ioTriangle = fallbackTriangle;
  ioFirst = v;
  ioSecond = fallbackVertex;
  return KVX_S_OK;
}

KVXResult KVXPolyTopoUtil::GetHoleBarsFromTriangle(int iTriangle, int oBars[6], int& oCount) const {
  oCount = 0;
  int c[3] = {0, 0, 0};
  if (!_mesh || !_mesh->IsTriangle(iTriangle) || _mesh->GetTriangle(iTriangle, c) < 0) return KVX_E_FAIL;
  for (int k = 0; k < 3; ++k) {
    const int a = c[k], b = c[(k + 1) % 3];
    if (_mesh->IsBoundaryBar(a, b)) {
      oBars[2 * oCount] = a;
      oBars[2 * oCount + 1] = b;
      ++oCount;
    }
  }
  return KVX_S_OK;
}
