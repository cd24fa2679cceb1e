/*
 * Answers where a point or a segment lies relative to the triangles, bars and vertices of an
 * operand mesh, and prints intersection records for diagnosis. The three local position functions
 * get their signs from the exact arithmetic held by the operand's vertex positions. The vertex
 * case builds on the bar case: it takes a starting answer at one bar, then flips it for each
 * triangle sector crossed on the way to the point. The bar and box tests compare local indices or
 * coordinates directly. Nothing is kept between calls.
 */
#include "KVXPolyBooleanUtils.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KVXPolyGeodesicIntersector.h"
#include "KVXPolyProjectOntoCartesianPlane.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXRawColl.h"

namespace {

bool ReadPosition(const KVXPolyGriddedMeshAndBarsConst& iOperand, int iVertex, KVXMathPoint& oPosition) {
  return iOperand.GetVertexPositions()->Get(iVertex, oPosition) >= 0;
}

// The triangle written from vertex iFirst in its own cyclic order; false when
// iFirst is none of its vertices.
bool RotateTo(const int iVertices[3], int iFirst, int oRotated[3]) {
  // Triangle (4, 7, 9) with iFirst 7 gives (7, 9, 4), so the triangle's orientation is preserved.
  // oRotated stays unwritten when the answer is false, so callers must test the result before
  // reading it.
  for (int i = 0; i < 3; ++i) {
    if (iVertices[i] != iFirst) continue;
    oRotated[0] = iVertices[i];
    oRotated[1] = iVertices[(i + 1) % 3];
    oRotated[2] = iVertices[(i + 2) % 3];
    return true;
  }
  return false;
}

int Sign(double iValue) { return iValue > 0.0 ? 1 : (iValue < 0.0 ? -1 : 0); }

bool Between(double iValue, double iA, double iB) {
  // The two ends may come in either order and both count as inside: 2 lies between 5 and 2. A NaN
  // value fails the comparisons and answers false.
  return iA <= iB ? (iA <= iValue && iValue <= iB) : (iB <= iValue && iValue <= iA);
}

void PrintLocation(KVXGMQOutput& ioOut, const KVXPolyIntersectionPoint& iPoint, int iElement,
                   const KVXIPolyMesh* iMesh) {
  if (iMesh == nullptr) {
    ioOut << " *** ";
    return;
  }
  const int t = iPoint.GetElement(iElement);
  const int local = iPoint.GetLocalIndex(iElement);
  // Starts at zero so that a failed GetTriangle cannot lead to printing uninitialised corners.
  int v[3] = {0, 0, 0};
  iMesh->GetTriangle(t, v);
  // Keeps the array index in range for records whose local index is not a corner number; the text
  // still shows the index as recorded.
  const int i = local >= 0 && local < 3 ? local : 0;
  switch (iPoint.GetKind(iElement)) {
    case KVXPolyIntersectionPoint::OnVertex:
      ioOut << "V" << local << " " << v[i] << " ";
      break;
    case KVXPolyIntersectionPoint::OnBar:
      ioOut << "B" << local << " " << v[i] << " " << v[(i + 1) % 3] << " ";
      break;
    case KVXPolyIntersectionPoint::InInterior:
      ioOut << "T " << t << " ";
      break;
    default:
      ioOut << " *** ";
      break;
  }
}

}  // namespace

int KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(KVXPolyGriddedMeshAndBarsConst& iOperand,
                                                             int iTriangle, const KVXMathPoint& iPoint) {
  int v[3];
  // Only the plane of the triangle is tested, not whether p projects inside it, so the answer has
  // meaning only for a point already known to be near this triangle.
  if (iOperand.GetMesh()->GetTriangle(iTriangle, v) < 0) return -2;
  KVXMathPoint p[3];
  for (int k = 0; k < 3; ++k)
    if (!ReadPosition(iOperand, v[k], p[k])) return -2;
  return -iOperand.GetVertexPositions()->GetExactArithmetic().Orientation3D(p[0], p[1], p[2], iPoint);
}

int KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(KVXPolyGriddedMeshAndBarsConst& iOperand, int iVertexA,
                                                        int iVertexB, const KVXMathPoint& iPoint) {
  const KVXIPolyMesh& mesh = *iOperand.GetMesh();
  const KVXPolyExactArithmetic& arith = iOperand.GetVertexPositions()->GetExactArithmetic();
  KVXRawCollint triangles;
  if (mesh.GetTrianglesAroundBar(iVertexA, iVertexB, triangles) < 0 || triangles.Size() < 2) return -2;
  KVXMathPoint a, b;
  if (!ReadPosition(iOperand, iVertexA, a) || !ReadPosition(iOperand, iVertexB, b)) return -2;

  // Third corners by triangle ordinal (entry k for the k-th triangle).
  const int n = triangles.Size();
  // The collection counts from 1, and slot 0 stays unused because 0 stands for p in the wedges.
  // This also leaves the sign of an entry free to carry the triangle's direction.
  std::vector<KVXMathPoint> third(static_cast<std::size_t>(n) + 1);
  // The half-planes sorted around the bar, p (entry 0) among them; +k for a
  // triangle running from a to b, -k for one running from b to a.
  std::vector<int> wedges{0};
  wedges.reserve(static_cast<std::size_t>(n) + 1);
  int r = -2;
  // Once p falls on a half-plane the answer is settled and the remaining triangles are not read.
  for (int k = 1; k <= n && r != 0; ++k) {
    int v[3], w[3];
    if (mesh.GetTriangle(triangles[k], v) < 0 || !RotateTo(v, iVertexA, w)) continue;
    int entry;
    int c;
    // With a rotated to the front, b in second place means the triangle runs from a to b and its
    // third corner is w[2]; b in last place means it runs from b to a and the third corner is
    // w[1].
    if (w[1] == iVertexB) {
      entry = k;
      c = w[2];
    } else if (w[2] == iVertexB) {
      entry = -k;
      c = w[1];
    } else {
      continue;
    }
    KVXMathPoint& ck = third[static_cast<std::size_t>(k)];
    if (!ReadPosition(iOperand, c, ck)) return -2;

    bool placed = false;
    for (std::size_t i = 0; i < wedges.size(); ++i) {
      const int q = wedges[i];
      const KVXMathPoint& point = q == 0 ? iPoint : third[static_cast<std::size_t>(q < 0 ? -q : q)];
      // The sign tells on which side of triangle k's plane the already placed entry lies. The new
      // half-plane goes before the first entry on the positive side, and after all of them when
      // none is found.
      const int o = arith.Orientation3D(a, b, ck, point);
      if (o > 0) {
        wedges.insert(wedges.begin() + static_cast<std::ptrdiff_t>(i), entry);
        placed = true;
        break;
      }
      if (o < 0) continue;
      KVXMathPoint2D a2, b2, c2, q2;
      // A zero orientation only says that the point is in the plane, which holds two half-planes
      // meeting at the bar. The 2D test separates them, and relies on the projection keeping ck on
      // the positive side of (a2, b2).
      const int code = KVXPolyTriangleUtil::ProjectTriangleTo2D(a, b, ck, a2, b2, c2);
      KVXPolyProjectOntoCartesianPlane(code, point, q2);
      // q on the other half of triangle k's plane.
      if (arith.Orientation2D(a2, b2, q2) < 0) continue;
      // Coincident half-planes have three outcomes: p itself lies on this one and the answer is 0;
      // an opposite triangle is erased and the new one dropped, so both vanish; or the directions
      // agree and the new one is dropped as a duplicate.
      if (q == 0)
        r = 0;
      else if ((q < 0) != (entry < 0))
        wedges.erase(wedges.begin() + static_cast<std::ptrdiff_t>(i));
      placed = true;
      break;
    }
    if (!placed) wedges.push_back(entry);
  }
  // Two entries or fewer mean p and at most one half-plane, for instance after opposite triangles
  // cancelled, which bounds no wedge; r is then still -2.
  if (r == 0 || wedges.size() <= 2) return r;
  std::size_t at = 0;
  while (wedges[at] != 0) ++at;
  const std::size_t m = wedges.size();
  // The order is circular, so the neighbours wrap around the ends. For wedges {1, -2, 0}, at is 2
  // and m is 3: pred is entry 1, which is -2, and succ is entry 0, which is 1, so the answer is 1.
  const int pred = wedges[(at + m - 1) % m];
  const int succ = wedges[(at + 1) % m];
  if (pred < 0 && succ > 0) return 1;
  if (pred > 0 && succ < 0) return -1;
  return -2;
}

int KVXPolyBooleanUtils::GetLocalPositionOfPointNearVertex(KVXPolyGriddedMeshAndBarsConst& iOperand, int iVertex,
                                                           const KVXMathPoint& iPoint) {
  const KVXIPolyMesh& mesh = *iOperand.GetMesh();
  KVXRawCollint triangles;
  if (mesh.GetTrianglesAroundVertex(iVertex, triangles) < 0 || triangles.Size() == 0) return -2;
  KVXMathPoint apex;
  if (!ReadPosition(iOperand, iVertex, apex)) return -2;

  int r = -2;
  int reference = 0;
  // An answer of 0 does not end the search: a bar's half-plane reaches beyond the sector its
  // triangle fills at the vertex, so p may lie on the one without touching the other.
  for (int k = 1; k <= triangles.Size() && (r == -2 || r == 0); ++k) {
    int v[3], w[3];
    if (mesh.GetTriangle(triangles[k], v) < 0 || !RotateTo(v, iVertex, w)) continue;
    reference = w[1];
    r = GetLocalPositionOfPointNearBar(iOperand, iVertex, reference, iPoint);
  }
  if (r != 1 && r != -1) return r;

  KVXMathPoint far;
  if (!ReadPosition(iOperand, reference, far)) return -2;
  // The crossings are judged around the apex, as the path from far to p against the far bar of
  // each triangle.
  KVXPolyGeodesicIntersector intersector(iOperand.GetVertexPositions()->GetExactArithmetic(), apex);
  for (int k = 1; k <= triangles.Size() && (r == 1 || r == -1); ++k) {
    int v[3], w[3];
    if (mesh.GetTriangle(triangles[k], v) < 0 || !RotateTo(v, iVertex, w)) continue;
    // The path starts at the reference vertex, so the triangles holding it are already accounted
    // for by the bar's answer and must not be counted again.
    if (w[1] == reference || w[2] == reference) continue;
    KVXMathPoint b, c;
    if (!ReadPosition(iOperand, w[1], b) || !ReadPosition(iOperand, w[2], c)) return -2;
    const int q = intersector.Intersect(far, iPoint, b, c);
    // A degenerate configuration gives no countable crossing; it matters only if p lies in the
    // sector itself, and then p is on the surface.
    if (intersector.IsDegenerate()) {
      if (intersector.IsPointWithinSector(b, c, iPoint)) r = 0;
    } else if (q == 1) {
      const int onPath = intersector.GetEndOfPath();
      const int onSegment = intersector.GetEndOfSegment();
      // The crossing at the path's end is p itself, hence on the surface. Any other crossing swaps
      // inside and outside.
      if (onPath == 1) {
        r = 0;
      } else if (onPath == 0 || onSegment == -1) {
        r = -r;
      } else {
        // At an end of (b, c): count it once, from the side of the other end.
        const KVXMathPoint& other = onSegment == 0 ? c : b;
        // The neighbouring triangle meets the path at the same vertex. If the two other ends lie
        // on opposite sides, exactly one of the triangles flips r; if they lie on the same side, r
        // flips twice or not at all, so a mere touch changes nothing.
        if (intersector.Determinant(far, iPoint, other) >= 1) r = -r;
      }
    } else if (q != 0) {
      // Leaving 1 and -1 also ends the loop, so an unclear crossing cannot be overwritten by later
      // triangles.
      r = -2;
    }
  }
  return r;
}

unsigned char KVXPolyBooleanUtils::IsSegmentOnBar(int iElement, const KVXPolyIntersectionPoint& iA,
                                                  const KVXPolyIntersectionPoint& iB, int& oBar, int& oDirection) {
  oBar = -1;
  oDirection = 0;
  if (iElement != 0 && iElement != 1) return 0;
  if (iA.GetElement(iElement) != iB.GetElement(iElement)) return 0;
  const int kindA = iA.GetKind(iElement), kindB = iB.GetKind(iElement);
  const int i = iA.GetLocalIndex(iElement), j = iB.GetLocalIndex(iElement);
  const int vertex = KVXPolyIntersectionPoint::OnVertex, bar = KVXPolyIntersectionPoint::OnBar;
  // Local bar i runs from corner i to corner (i + 1) % 3. From corner 0 to corner 2, j equals (i +
  // 2) % 3, so the segment runs against bar 2, which goes from 2 to 0. Two records on the same
  // corner match neither case and give no bar.
  if (kindA == vertex && kindB == vertex) {
    if (j == (i + 1) % 3) {
      oBar = i;
      oDirection = 1;
    } else if (j == (i + 2) % 3) {
      oBar = j;
      oDirection = -1;
    }
  } else if (kindA == vertex && kindB == bar) {
    // Only the two ends of bar j qualify; from the opposite corner the segment crosses the
    // triangle's interior.
    if (j == i) {
      oBar = j;
      oDirection = 1;
    } else if (i == (j + 1) % 3) {
      oBar = j;
      oDirection = -1;
    }
  } else if (kindA == bar && kindB == vertex) {
    if (j == (i + 1) % 3) {
      oBar = i;
      oDirection = 1;
    } else if (j == i) {
      oBar = i;
      oDirection = -1;
    }
  } else if (kindA == bar && kindB == bar && i == j) {
    oBar = i;
  }
  return oBar >= 0 ? 1 : 0;
}

unsigned char KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(const KVXMathPoint2D& iP, const KVXMathPoint2D& iA,
                                                            const KVXMathPoint2D& iB) {
  return Between(iP.GetX(), iA.GetX(), iB.GetX()) && Between(iP.GetY(), iA.GetY(), iB.GetY()) ? 1 : 0;
}

unsigned char KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                            const KVXMathPoint& iB) {
  for (int k = 0; k < 3; ++k)
    if (!Between(iP[k], iA[k], iB[k])) return 0;
  return 1;
}

unsigned char KVXPolyBooleanUtils::IsInsideBoundingBoxOfTriangle(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                                 const KVXMathPoint& iB, const KVXMathPoint& iC) {
  for (int k = 0; k < 3; ++k) {
    const double lo = std::min(iA[k], std::min(iB[k], iC[k]));
    const double hi = std::max(iA[k], std::max(iB[k], iC[k]));
    // Written as a negated test so that a NaN coordinate of p is rejected too.
    if (!(lo <= iP[k] && iP[k] <= hi)) return 0;
  }
  return 1;
}

unsigned char KVXPolyBooleanUtils::AreConsistentPoints(const KVXPolyExactArithmetic&, const KVXMathPoint& iP,
                                                       const KVXMathPoint& iQ, int iSx, int iSy, int iSz) {
  const int s[3] = {iSx, iSy, iSz};
  bool allAtLeast = true, allAtMost = true;
  for (int k = 0; k < 3; ++k) {
    // A zero on either side agrees with both directions. Difference signs (1, -1, 0) against (1,
    // -1, 1) give products 1, 1, 0 and are consistent; against (1, 1, 0) they give 1, -1, 0 and
    // are not. Swapping p and q negates the products and keeps the answer.
    const int product = Sign(iP[k] - iQ[k]) * s[k];
    allAtLeast = allAtLeast && product >= 0;
    allAtMost = allAtMost && product <= 0;
  }
  return allAtLeast || allAtMost ? 1 : 0;
}

unsigned char KVXPolyBooleanUtils::CompareMathPoints(const KVXPolyExactArithmetic&, const KVXMathPoint& iP,
                                                     const KVXMathPoint& iQ, int iK) {
  // The levels loosen as k falls. Points (1, 2, 3) and (1, 5, 3) share x and z, so they fail at 3
  // but match at 2 and 1.
  const int k = iK < 0 ? -iK : iK;
  const bool x = iP.GetX() == iQ.GetX(), y = iP.GetY() == iQ.GetY(), z = iP.GetZ() == iQ.GetZ();
  switch (k) {
    case 3:
      return x && y ? 1 : 0;
    case 2:
      return (z && x) || (x && y) ? 1 : 0;
    case 1:
      return (y && z) || (z && x) || (x && y) ? 1 : 0;
    default:
      return 0;
  }
}

void KVXPolyBooleanUtils::PrintIntersectionPoint(KVXGMQOutput& ioOut, const KVXPolyIntersectionPoint& iPoint,
                                                 const KVXIPolyMesh* iMesh0, const KVXIPolyMesh* iMesh1) {
  const KVXIPolyMesh* meshes[2] = {iMesh0, iMesh1};
  for (int e = 0; e < 2; ++e) {
    if (meshes[e] == nullptr) {
      ioOut << " No Triangle - ";
      continue;
    }
    const int t = iPoint.GetElement(e);
    int v[3] = {0, 0, 0};
    meshes[e]->GetTriangle(t, v);
    ioOut << t << " (" << v[0] << ", " << v[1] << ", " << v[2] << ") - ";
  }
  PrintLocation(ioOut, iPoint, 0, iMesh0);
  ioOut << "- ";
  PrintLocation(ioOut, iPoint, 1, iMesh1);
  ioOut << "\n";
}
