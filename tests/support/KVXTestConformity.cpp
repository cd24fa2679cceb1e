/*
 * Finds vertices that touch a bar without being one of its ends. CheckConforming gathers the bars
 * that have a single triangle, with their end vertices, then projects each gathered vertex onto
 * each bar and returns at the first hit.
 */
#include "KVXTestConformity.h"

#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "KVXRawCollint.h"

namespace kvxtest {

std::string CheckConforming(const KVXIPolyMesh& iMesh, double iTolerance) {
  std::vector<std::pair<int, int>> bars;
  std::set<int> onBorder;
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  for (int t : triangles) {
    int v[3] = {0, 0, 0};
    if (iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      if (iMesh.GetNbTrianglesAroundBar(a, b) != 1) continue;
      bars.emplace_back(a, b);
      onBorder.insert(a);
      onBorder.insert(b);
    }
  }
  for (const auto& [a, b] : bars) {
    KVXMathPoint pa, pb;
    iMesh.GetVertexPosition(a, pa);
    iMesh.GetVertexPosition(b, pb);
    const KVXMathVector ab = pb - pa;
    const double length2 = ab.Dot(ab);
    // Written as a negation so that a NaN length is skipped along with a zero one.
    if (!(length2 > 0.0)) continue;
    for (int v : onBorder) {
      if (v == a || v == b) continue;
      KVXMathPoint p;
      iMesh.GetVertexPosition(v, p);
      const KVXMathVector ap = p - pa;
      const double s = ap.Dot(ab) / length2;
      // s runs from 0 at a to 1 at b; vertices at or beyond either end are no hit.
      if (s <= iTolerance || s >= 1.0 - iTolerance) continue;
      const KVXMathVector off = ap - ab * s;
      if (off.Dot(off) <= iTolerance * iTolerance * length2) {
        std::ostringstream out;
        out << "vertex " << v << " inside bar (" << a << ", " << b << ")";
        return out.str();
      }
    }
  }
  return "";
}

}  // namespace kvxtest
