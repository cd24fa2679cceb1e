/*
 * Generates meshes with known shapes, defects and numberings. Most functions fill a flat array of
 * coordinates and one of corner indices from 1, often through a Builder, and end in MakeMesh,
 * which creates the mesh and reports failure as null. Those that start from another mesh usually
 * renumber its live vertices without gaps; a few move vertices of a finished mesh instead. Vertex
 * order follows from the order of the AddVertex calls, and the index formulas rely on it, so
 * reordering loops changes the meshes. Arguments out of range give null.
 */
#include "KVXTestMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <array>
#include <cstdint>
#include <numbers>
#include <random>
#include <unordered_map>

namespace kvxtest {

namespace {

// Edge-midpoint cache of the sphere subdivision: open addressing on the
// unordered vertex pair, sized once per level, so a level costs one pass.
class MidpointCache {
 public:
  // The capacity is a power of two, so masking replaces a modulo: 30 expected pairs give 64 slots.
  // The table does not grow, and a search for a new pair needs a free slot to stop at.
  explicit MidpointCache(std::size_t iExpected) {
    std::size_t capacity = 16;
    while (capacity < 2 * iExpected) capacity <<= 1;
    _keys.assign(capacity, 0);
    _values.assign(capacity, 0);
    _mask = capacity - 1;
  }
  // The slot of the pair; *oFound tells whether it holds a value already.
  int& Find(int iA, int iB, bool& oFound) {
    // Sorting makes (7, 3) and (3, 7) one key, so both triangles at an edge find the same
    // midpoint.
    if (iA > iB) std::swap(iA, iB);
    const std::uint64_t key = (static_cast<std::uint64_t>(iA) << 32) | static_cast<std::uint32_t>(iB);
    std::uint64_t h = key * 0x9E3779B97F4A7C15ULL;
    std::size_t i = static_cast<std::size_t>(h >> 20) & _mask;
    while (_keys[i] != 0 && _keys[i] != key) i = (i + 1) & _mask;
    oFound = _keys[i] == key;
    // Claims the slot even when nothing was found. The caller must then store a value through the
    // returned reference, or the next search would report the pair as present with 0. The
    // reference stays valid because the arrays are never resized after construction.
    _keys[i] = key;
    return _values[i];
  }

 private:
  std::vector<std::uint64_t> _keys;  // 0 is free: vertex indices start at 1
  std::vector<int> _values;
  std::size_t _mask;
};

// Gathers the two arrays of a mesh under construction. AddVertex returns the index, from 1, that
// the triangles must use; nothing is checked until Make passes the arrays to MakeMesh.
struct Builder {
  std::vector<double> positions;
  std::vector<int> triangles;
  int AddVertex(double iX, double iY, double iZ) {
    positions.push_back(iX);
    positions.push_back(iY);
    positions.push_back(iZ);
    return static_cast<int>(positions.size() / 3);
  }
  int AddVertex(const KVXMathPoint& iP) { return AddVertex(iP.GetX(), iP.GetY(), iP.GetZ()); }
  void AddTriangle(int iA, int iB, int iC) {
    triangles.push_back(iA);
    triangles.push_back(iB);
    triangles.push_back(iC);
  }
  // Quad a, b, c, d counter-clockwise seen from the side its normal points to.
  void AddQuad(int iA, int iB, int iC, int iD) {
    // Cuts along the diagonal a-c. The two triangles run it in opposite directions, so both keep
    // the quad's orientation.
    AddTriangle(iA, iB, iC);
    AddTriangle(iA, iC, iD);
  }
  MeshPtr Make() const { return MakeMesh(positions, triangles); }
};

// The (n + 1)^2 grid points, row by row; they must be the builder's first vertices.
void AddGrid(Builder& ioB, int iN, double iSize) {
  for (int j = 0; j <= iN; ++j)
    for (int i = 0; i <= iN; ++i) ioB.AddVertex(iSize * i / iN, iSize * j / iN, 0.0);
}

// Vertices per row are iN + 1: for iN = 3, column 2 of row 1 is 1 * 4 + 2 + 1 = 7.
int GridVertex(int iN, int iI, int iJ) { return iJ * (iN + 1) + iI + 1; }

// Four vertices and four triangles, with normals pointing out: (o, y, x) faces -z. Callers rely on
// the order too, as the corner iO comes first and gets index 1 in an empty builder.
void AddTetrahedron(Builder& ioB, const KVXMathPoint& iO, double iScale) {
  const int o = ioB.AddVertex(iO);
  const int x = ioB.AddVertex(iO.GetX() + iScale, iO.GetY(), iO.GetZ());
  const int y = ioB.AddVertex(iO.GetX(), iO.GetY() + iScale, iO.GetZ());
  const int z = ioB.AddVertex(iO.GetX(), iO.GetY(), iO.GetZ() + iScale);
  ioB.AddTriangle(o, y, x);
  ioB.AddTriangle(o, x, z);
  ioB.AddTriangle(o, z, y);
  ioB.AddTriangle(x, y, z);
}

// Walks the six faces cell by cell and looks each corner up by its lattice position, so faces
// share the vertices along their common edges and the surface closes.
void AddBox(Builder& ioB, int iNx, int iNy, int iNz, const KVXMathPoint& iMin, const KVXMathPoint& iMax) {
  const int n[3] = {iNx, iNy, iNz};
  // Lattice points of the box surface, numbered on first use.
  std::unordered_map<std::uint64_t, int> index;
  // The number of lattice points on the surface: a 1 x 1 x 1 box gives 2 * 3 + 2 = 8.
  index.reserve(static_cast<std::size_t>(2 * (iNx * iNy + iNy * iNz + iNz * iNx) + 2));
  auto vertex = [&](const int ijk[3]) {
    // Reads (i, j, k) as digits with bases iNy + 1 and iNz + 1, so different points get different
    // keys. In a unit box (1, 1, 0) gives (1 * 2 + 1) * 2 + 0 = 6.
    const std::uint64_t key = (static_cast<std::uint64_t>(ijk[0]) * (iNy + 1) + ijk[1]) * (iNz + 1) + ijk[2];
    auto [it, added] = index.try_emplace(key, 0);
    if (added) {
      double p[3];
      for (int a = 0; a < 3; ++a) p[a] = iMin[a] + (iMax[a] - iMin[a]) * ijk[a] / n[a];
      it->second = ioB.AddVertex(p[0], p[1], p[2]);
    }
    return it->second;
  };
  // Per face: the fixed axis, its side, and (u, v) axes with u x v outward.
  struct Face {
    // For example {0, 1, 1, 2} is the face at maximum x with u = y and v = z, and y x z = +x. Its
    // opposite swaps u and v to point to -x.
    int axis, side, u, v;
  } faces[6] = {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 0, 0, 2}, {1, 1, 2, 0}, {2, 0, 1, 0}, {2, 1, 0, 1}};
  for (const Face& f : faces) {
    for (int b = 0; b < n[f.v]; ++b)
      for (int a = 0; a < n[f.u]; ++a) {
        int c[4][3];
        // Offsets of the corners going round the cell: (0, 0), (1, 0), (1, 1), (0, 1) in (u, v),
        // the order AddQuad expects.
        const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
          c[k][f.axis] = f.side ? n[f.axis] : 0;
          c[k][f.u] = a + du[k];
          c[k][f.v] = b + dv[k];
        }
        // Numbered last corner first, named one by one so that every compiler
        // numbers the box alike (argument evaluation order is unspecified).
        const int v3 = vertex(c[3]), v2 = vertex(c[2]), v1 = vertex(c[1]), v0 = vertex(c[0]);
        ioB.AddQuad(v0, v1, v2, v3);
      }
  }
}

// Starts from an icosahedron and cuts each triangle into four per level, pushing every new
// midpoint out to the unit sphere. New vertices are appended, so the vertices of one level keep
// their numbers at the next.
void IcosphereArrays(int iLevel, double iRadius, const KVXMathPoint& iCenter, std::vector<double>& oPositions,
                     std::vector<int>& oTriangles) {
  // The golden ratio; with it the twelve points below are the corners of a regular icosahedron.
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  const double base[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                            {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  // Closed forms used for reserving: level 0 has 12 vertices and 20 triangles, level 1 has 42 and
  // 80.
  const std::size_t nbV = 10 * (std::size_t(1) << (2 * iLevel)) + 2;
  const std::size_t nbT = 20 * (std::size_t(1) << (2 * iLevel));
  // Unit-sphere directions first; scaled and moved at the end.
  std::vector<double> dir;
  dir.reserve(3 * nbV);
  for (const auto& p : base) {
    const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (double c : p) dir.push_back(c / len);
  }
  std::vector<int> tris;
  tris.reserve(3 * nbT);
  for (const auto& f : faces)
    for (int k : f) tris.push_back(k + 1);
  std::vector<int> next;
  for (int level = 0; level < iLevel; ++level) {
    const std::size_t nbTri = tris.size() / 3;
    // On a closed surface each edge belongs to two triangles, so T triangles have exactly 3 T / 2
    // edges, 30 for the first level.
    MidpointCache cache(nbTri * 3 / 2);
    next.clear();
    next.reserve(12 * nbTri);
    auto midpoint = [&](int a, int b) {
      bool found = false;
      // Refers into the cache, not into dir, so the pushes to dir below cannot invalidate it.
      int& slot = cache.Find(a, b, found);
      if (!found) {
        // The sum of two unit vectors points to the middle of the edge, and dividing by its length
        // puts it on the sphere, so no halving is needed.
        double m[3], len = 0.0;
        for (int c = 0; c < 3; ++c) {
          m[c] = dir[3 * (a - 1) + c] + dir[3 * (b - 1) + c];
          len += m[c] * m[c];
        }
        len = std::sqrt(len);
        for (double c : m) dir.push_back(c / len);
        slot = static_cast<int>(dir.size() / 3);
      }
      return slot;
    };
    for (std::size_t i = 0; i < nbTri; ++i) {
      const int a = tris[3 * i], b = tris[3 * i + 1], c = tris[3 * i + 2];
      // Three separate declarators are evaluated left to right, which fixes the numbering of the
      // new vertices.
      const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      // Three corner triangles and the middle one, each in the orientation of (a, b, c).
      for (int v : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca}) next.push_back(v);
    }
    tris.swap(next);
  }
  // Scaling waits until here because the midpoint step needs directions of length 1 measured from
  // the origin.
  oPositions.resize(dir.size());
  for (std::size_t i = 0; i < dir.size(); i += 3)
    for (int c = 0; c < 3; ++c) oPositions[i + c] = iCenter[c] + iRadius * dir[i + c];
  oTriangles.swap(tris);
}

}  // namespace

// The common last step of the array-based generators. Sizes that are not multiples of three are
// refused first, since the divisions below would drop the remainder unnoticed; a Build that
// reports failure also gives null.
MeshPtr MakeMesh(const std::vector<double>& iPositions, const std::vector<int>& iTriangles) {
  if (iPositions.size() % 3 != 0 || iTriangles.size() % 3 != 0) return nullptr;
  MeshPtr mesh(KVXPolyMeshImpl::New());
  if (!mesh) return nullptr;
  const KVXResult r = mesh->Build(iPositions.data(), static_cast<int>(iPositions.size() / 3), iTriangles.data(),
                                  static_cast<int>(iTriangles.size() / 3));
  if (KVXFailed(r)) return nullptr;
  return mesh;
}

// Flattens both lists and passes them to the array version, so the indices count from 1 here as
// well.
MeshPtr MakeMesh(const std::vector<KVXMathPoint>& iPositions, const std::vector<std::array<int, 3>>& iTriangles) {
  std::vector<double> positions;
  positions.reserve(3 * iPositions.size());
  for (const KVXMathPoint& p : iPositions)
    for (int c = 0; c < 3; ++c) positions.push_back(p[c]);
  std::vector<int> triangles;
  triangles.reserve(3 * iTriangles.size());
  for (const auto& t : iTriangles)
    for (int v : t) triangles.push_back(v);
  return MakeMesh(positions, triangles);
}

// Gives iN^3 points with integer coordinates, each repeated iCopies times, and no triangles: iN =
// 2 with 3 copies makes 24 vertices at 8 places.
MeshPtr Lattice(int iN, int iCopies, unsigned iSeed) {
  if (iN < 1 || iCopies < 1) return nullptr;
  std::vector<std::array<double, 3>> points;
  for (int z = 0; z < iN; ++z)
    for (int y = 0; y < iN; ++y)
      for (int x = 0; x < iN; ++x)
        for (int k = 0; k < iCopies; ++k) points.push_back({double(x), double(y), double(z)});
  // Seed 0 keeps the copies next to each other. For other seeds the order can differ between
  // standard libraries, as std::shuffle does not fix how it uses the generator.
  if (iSeed != 0) std::shuffle(points.begin(), points.end(), std::mt19937(iSeed));
  std::vector<double> positions;
  for (const auto& p : points) positions.insert(positions.end(), p.begin(), p.end());
  return MakeMesh(positions, {});
}

MeshPtr Tetrahedron() {
  Builder b;
  AddTetrahedron(b, {0, 0, 0}, 1.0);
  return b.Make();
}

MeshPtr Cube(const KVXMathPoint& iMin, const KVXMathPoint& iMax) { return Box(1, 1, 1, iMin, iMax); }

MeshPtr Box(int iNx, int iNy, int iNz, const KVXMathPoint& iMin, const KVXMathPoint& iMax) {
  if (iNx < 1 || iNy < 1 || iNz < 1) return nullptr;
  Builder b;
  AddBox(b, iNx, iNy, iNz, iMin, iMax);
  return b.Make();
}

MeshPtr Icosphere(int iLevel, double iRadius, const KVXMathPoint& iCenter) {
  // Level 10 already has 20 * 4^10 = 20971520 triangles, and each further level would multiply
  // that by four.
  if (iLevel < 0 || iLevel > 10) return nullptr;
  std::vector<double> positions;
  std::vector<int> triangles;
  IcosphereArrays(iLevel, iRadius, iCenter, positions, triangles);
  return MakeMesh(positions, triangles);
}

// A flat square with 2 iN^2 triangles, normals along +z, and the row-by-row numbering of
// GridVertex.
MeshPtr Grid(int iN, double iSize) {
  if (iN < 1) return nullptr;
  Builder b;
  AddGrid(b, iN, iSize);
  for (int j = 0; j < iN; ++j)
    for (int i = 0; i < iN; ++i)
      b.AddQuad(GridVertex(iN, i, j), GridVertex(iN, i + 1, j), GridVertex(iN, i + 1, j + 1), GridVertex(iN, i, j + 1));
  return b.Make();
}

// Goes round the z axis with theta and round the tube with phi, giving iMajor * iMinor vertices
// and no border. Fewer than three steps in a direction would make neighbouring quads use the same
// vertices twice.
MeshPtr Torus(int iMajor, int iMinor, double iMajorRadius, double iMinorRadius) {
  if (iMajor < 3 || iMinor < 3) return nullptr;
  Builder b;
  const double twoPi = 2.0 * std::numbers::pi;
  for (int i = 0; i < iMajor; ++i) {
    const double theta = twoPi * i / iMajor;
    for (int j = 0; j < iMinor; ++j) {
      const double phi = twoPi * j / iMinor;
      const double ring = iMajorRadius + iMinorRadius * std::cos(phi);
      b.AddVertex(ring * std::cos(theta), ring * std::sin(theta), iMinorRadius * std::sin(phi));
    }
  }
  // The modulo joins the last ring to the first. With 4 rings of 3, v(3, 2) is 12 and v(4, 3)
  // wraps to 1.
  auto v = [&](int i, int j) { return (i % iMajor) * iMinor + (j % iMinor) + 1; };
  // Increasing theta then increasing phi turns counter-clockwise seen from outside.
  for (int i = 0; i < iMajor; ++i)
    for (int j = 0; j < iMinor; ++j) b.AddQuad(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
  return b.Make();
}

// A cylinder of radius 1 slit along one line: columns 0 and iAround lie at the same place but have
// separate vertices, so the mesh stays open there. The unrolled form has the same numbering and
// triangles laid flat, with the angle as x, so vertices of the two can be compared by index.
MeshPtr CutCylinder(int iAround, int iAlong, double iHeight, bool iUnrolled) {
  if (iAround < 3 || iAlong < 1) return nullptr;
  Builder b;
  const double twoPi = 2.0 * std::numbers::pi;
  for (int c = 0; c <= iAround; ++c) {
    const double angle = twoPi * c / iAround;
    for (int r = 0; r <= iAlong; ++r) {
      const double z = iHeight * r / iAlong;
      // The last column is written as exactly (1, 0), because the computed sine of 2 pi is not
      // quite 0 and the two sides of the slit would differ.
      if (iUnrolled)
        b.AddVertex(angle, z, 0.0);
      else if (c == iAround)
        b.AddVertex(1.0, 0.0, z);
      else
        b.AddVertex(std::cos(angle), std::sin(angle), z);
    }
  }
  // Numbered column by column: with iAlong = 2 a column has 3 vertices, and v(1, 0) is 4.
  auto v = [&](int c, int r) { return c * (iAlong + 1) + r + 1; };
  for (int c = 0; c < iAround; ++c)
    for (int r = 0; r < iAlong; ++r) b.AddQuad(v(c, r), v(c + 1, r), v(c + 1, r + 1), v(c, r + 1));
  return b.Make();
}

// The apex is vertex 1 and the rim is 2 to iSegments + 1. There is no base, so the rim is a
// border.
MeshPtr OpenCone(int iSegments, double iRadius, double iHeight) {
  if (iSegments < 3) return nullptr;
  Builder b;
  const int apex = b.AddVertex(0.0, 0.0, iHeight);
  for (int i = 0; i < iSegments; ++i) {
    const double a = 2.0 * std::numbers::pi * i / iSegments;
    b.AddVertex(iRadius * std::cos(a), iRadius * std::sin(a), 0.0);
  }
  // The modulo closes the rim: with 4 segments the last triangle is (5, 2, 1).
  for (int i = 0; i < iSegments; ++i) b.AddTriangle(2 + i, 2 + (i + 1) % iSegments, apex);
  return b.Make();
}

// Puts the live parts of both meshes into one, the second numbered after the first. Coincident
// vertices are not merged and triangle tags are not carried over.
MeshPtr Combined(const KVXIPolyMesh& iFirst, const KVXIPolyMesh& iSecond) {
  std::vector<KVXMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (const KVXIPolyMesh* mesh : {&iFirst, &iSecond}) {
    std::vector<int> renumbered(static_cast<std::size_t>(mesh->GetMaxVertexIndex()) + 1, 0);
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      if (!mesh->IsVertex(v) || mesh->GetVertexPosition(v, p) < 0) continue;
      positions.push_back(p);
      // The size after the push is the new index from 1. If the first mesh has 8 live vertices,
      // the first live one of the second gets 9.
      renumbered[static_cast<std::size_t>(v)] = static_cast<int>(positions.size());
    }
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
      int v[3];
      if (!mesh->IsTriangle(t) || mesh->GetTriangle(t, v) < 0) continue;
      triangles.push_back({renumbered[static_cast<std::size_t>(v[0])], renumbered[static_cast<std::size_t>(v[1])],
                           renumbered[static_cast<std::size_t>(v[2])]});
    }
  }
  return MakeMesh(positions, triangles);
}

// The cubes span x from 0 to 1 and from 3 to 4, which leaves a gap of 2 between the components.
MeshPtr TwoDisjointCubes() {
  Builder b;
  AddBox(b, 1, 1, 1, {0, 0, 0}, {1, 1, 1});
  AddBox(b, 1, 1, 1, {3, 0, 0}, {4, 1, 1});
  return b.Make();
}

// Two closed tetrahedra share vertex 1 and no edge, so the triangles around it form two separate
// fans of three.
MeshPtr PinchedVertex() {
  Builder b;
  AddTetrahedron(b, {0, 0, 0}, 1.0);
  // The second tetrahedron is the first mirrored through the origin, reusing
  // vertex 1; mirroring flips orientation, so its triangles are written reversed.
  const int x = b.AddVertex(-1, 0, 0), y = b.AddVertex(0, -1, 0), z = b.AddVertex(0, 0, -1);
  b.AddTriangle(1, x, y);
  b.AddTriangle(1, z, x);
  b.AddTriangle(1, y, z);
  b.AddTriangle(x, z, y);
  return b.Make();
}

// Repeats the first triangle with the same corner order. Each of its three edges then belongs to
// three triangles.
MeshPtr DuplicateTriangle() {
  Builder b;
  AddTetrahedron(b, {0, 0, 0}, 1.0);
  b.AddTriangle(b.triangles[0], b.triangles[1], b.triangles[2]);
  return b.Make();
}

// The flat triangle (c, a, m) links the long edge a-c of the upper triangle to the edges a-m and
// m-c of the two lower ones. Shared edges are run in opposite directions, so the orientation is
// consistent although one triangle has no normal.
MeshPtr ZeroAreaSliver() {
  Builder b;
  const int a = b.AddVertex(0, 0, 0), m = b.AddVertex(1, 0, 0), c = b.AddVertex(2, 0, 0);
  const int top = b.AddVertex(1, 1, 0), bottom = b.AddVertex(1, -1, 0);
  b.AddTriangle(a, c, top);
  b.AddTriangle(c, a, m);  // a, m, c are collinear
  b.AddTriangle(a, bottom, m);
  b.AddTriangle(m, bottom, c);
  return b.Make();
}

// Three triangles stand 120 degrees apart around the bar a-h. Two of them run it from a to h and
// one from h to a, so they cannot all agree in orientation.
MeshPtr BarSharedByThree() {
  Builder b;
  const int a = b.AddVertex(0, 0, 0), h = b.AddVertex(0, 0, 1);
  const double s = std::sqrt(3.0) / 2.0;
  const int p1 = b.AddVertex(1, 0, 0.5), p2 = b.AddVertex(-0.5, s, 0.5), p3 = b.AddVertex(-0.5, -s, 0.5);
  b.AddTriangle(a, h, p1);
  b.AddTriangle(h, a, p2);
  b.AddTriangle(a, h, p3);
  return b.Make();
}

MeshPtr SphereWithHoles(int iLevel, int iNbHoles) {
  if (iLevel < 0 || iLevel > 10 || iNbHoles < 0) return nullptr;
  std::vector<double> positions;
  std::vector<int> triangles;
  IcosphereArrays(iLevel, 1.0, {0, 0, 0}, positions, triangles);
  const std::size_t nbT = triangles.size() / 3;
  // vertexUsed is indexed by vertex number from 1, hence the extra entry; removed is indexed by
  // triangle from 0.
  std::vector<char> vertexUsed(positions.size() / 3 + 1, 0), removed(nbT, 0);
  // Spread the holes over the index range; each takes the first triangle at or
  // after its place that touches no earlier hole.
  int made = 0;
  for (int h = 0; h < iNbHoles; ++h) {
    // For 80 triangles and 4 holes the searches start at 0, 20, 40 and 60. With no holes the loop
    // does not run, so there is no division by zero.
    const std::size_t start = nbT * static_cast<std::size_t>(h) / static_cast<std::size_t>(iNbHoles);
    for (std::size_t k = 0; k < nbT; ++k) {
      const std::size_t t = (start + k) % nbT;
      const int* v = &triangles[3 * t];
      // Sharing even one vertex is refused, so each hole keeps a border of three edges of its own.
      if (removed[t] || vertexUsed[v[0]] || vertexUsed[v[1]] || vertexUsed[v[2]]) continue;
      removed[t] = 1;
      for (int i = 0; i < 3; ++i) vertexUsed[v[i]] = 1;
      ++made;
      break;
    }
  }
  // Null instead of a sphere with fewer holes than asked for.
  if (made != iNbHoles) return nullptr;
  std::vector<int> kept;
  kept.reserve(triangles.size());
  for (std::size_t t = 0; t < nbT; ++t)
    if (!removed[t]) kept.insert(kept.end(), triangles.begin() + 3 * t, triangles.begin() + 3 * t + 3);
  // The positions are passed on whole. A vertex has at least five triangles and loses at most one,
  // so none is left unused and the numbering matches Icosphere.
  return MakeMesh(positions, kept);
}

MeshPtr GridWithHoles(int iN, int iNbHoles) {
  if (iN < 1 || iNbHoles < 0) return nullptr;
  // Interior quads (i, j) with i, j = 1, 4, 7, ... and i + 1 < n: their corners
  // are off the border and two of them are never neighbours.
  std::vector<char> hole(static_cast<std::size_t>(iN) * iN, 0);
  int made = 0;
  // Both loops stop once enough holes are placed. iN = 5 has room for one hole, iN = 6 for four,
  // at i and j of 1 and 4.
  for (int j = 1; j + 1 < iN && made < iNbHoles; j += 3)
    for (int i = 1; i + 1 < iN && made < iNbHoles; i += 3) {
      // Indexes quads, iN to a row, not vertices, which have iN + 1 to a row.
      hole[static_cast<std::size_t>(j) * iN + i] = 1;
      ++made;
    }
  if (made != iNbHoles) return nullptr;
  Builder b;
  AddGrid(b, iN, 1.0);
  for (int j = 0; j < iN; ++j)
    for (int i = 0; i < iN; ++i)
      if (!hole[static_cast<std::size_t>(j) * iN + i])
        b.AddQuad(GridVertex(iN, i, j), GridVertex(iN, i + 1, j), GridVertex(iN, i + 1, j + 1),
                  GridVertex(iN, i, j + 1));
  return b.Make();
}

// Each loop becomes a separate cone whose apex is the mean of its points raised by iHeight along
// z. The triangles follow the loop in the direction given.
MeshPtr ConesOverLoops(const std::vector<std::vector<KVXMathPoint>>& iLoops, double iHeight) {
  Builder b;
  for (const std::vector<KVXMathPoint>& loop : iLoops) {
    if (loop.size() < 3) return nullptr;
    double cx = 0, cy = 0, cz = 0;
    for (const KVXMathPoint& p : loop) {
      cx += p.GetX();
      cy += p.GetY();
      cz += p.GetZ();
    }
    const double n = static_cast<double>(loop.size());
    const int apex = b.AddVertex(cx / n, cy / n, cz / n + iHeight);
    // Numbering is apex, then loop, for each cone: loops of 4 and 3 points give apexes 1 and 6,
    // with rims 2 to 5 and 7 to 9.
    const int first = b.AddVertex(loop[0].GetX(), loop[0].GetY(), loop[0].GetZ());
    for (std::size_t i = 1; i < loop.size(); ++i) b.AddVertex(loop[i].GetX(), loop[i].GetY(), loop[i].GetZ());
    const int m = static_cast<int>(loop.size());
    for (int i = 0; i < m; ++i) b.AddTriangle(first + i, first + (i + 1) % m, apex);
  }
  return b.Make();
}

MeshPtr Strip(int iN) {
  if (iN < 1) return nullptr;
  Builder b;
  // Vertex k is on the lower row for even k, on the upper row for odd k.
  for (int k = 0; k < iN + 2; ++k) b.AddVertex(0.5 * k, k % 2, 0.0);
  for (int i = 0; i < iN; ++i) {
    // Moving along the strip, the free vertex changes rows, so every second triangle swaps two
    // corners to keep all normals along +z. The first two are (1, 3, 2) and (2, 3, 4).
    if (i % 2 == 0)
      b.AddTriangle(i + 1, i + 3, i + 2);
    else
      b.AddTriangle(i + 1, i + 2, i + 3);
  }
  return b.Make();
}

// Copies a mesh so that its live indices have holes between them: a spare is added after each
// vertex and each triangle, and the spares are removed at the end. Triangle tags are kept.
MeshPtr WithIndexGaps(const KVXIPolyMesh& iMesh) {
  MeshPtr mesh(KVXPolyMeshImpl::New());
  if (!mesh) return nullptr;
  const int maxV = iMesh.GetMaxVertexIndex(), maxT = iMesh.GetMaxTriangleIndex();
  std::vector<int> vertexMap(static_cast<std::size_t>(maxV) + 1, 0);
  std::vector<int> spare;
  for (int v = 1; v <= maxV; ++v) {
    if (!iMesh.IsVertex(v)) continue;
    KVXMathPoint p;
    int added = 0, gap = 0;
    if (KVXFailed(iMesh.GetVertexPosition(v, p)) || KVXFailed(mesh->AddVertex(p, added)) ||
        KVXFailed(mesh->AddVertex(p, gap)))
      return nullptr;
    // Uses the index the mesh reports, so the copy does not depend on how numbers are handed out.
    vertexMap[static_cast<std::size_t>(v)] = added;
    spare.push_back(gap);
  }
  std::vector<int> spareTriangles;
  for (int t = 1; t <= maxT; ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    int v[3] = {0, 0, 0}, added = 0, gap = 0;
    // The spare triangles all use the first three spare vertices, so a mesh with triangles must
    // have at least three live vertices.
    if (KVXFailed(iMesh.GetTriangle(t, v)) || spare.size() < 3) return nullptr;
    for (int& x : v) x = vertexMap[static_cast<std::size_t>(x)];
    if (KVXFailed(mesh->AddTriangleWithTag(v[0], v[1], v[2], iMesh.GetTriangleTag(t), added)) ||
        KVXFailed(mesh->AddTriangle(spare[0], spare[1], spare[2], gap)))
      return nullptr;
    spareTriangles.push_back(gap);
  }
  // Triangles go before vertices because the spare triangles still use spare vertices.
  for (int t : spareTriangles)
    if (KVXFailed(mesh->RemoveTriangle(t, 0))) return nullptr;
  for (int v : spare)
    if (KVXFailed(mesh->RemoveVertex(v))) return nullptr;
  return mesh;
}

// Splits each triangle into four per level at straight midpoints, so the shape does not change.
// With 0 levels it is a copy with gap-free numbering, which is how Transformed and WithVertexAt
// use it. Tags are not copied.
MeshPtr Subdivided(const KVXIPolyMesh& iMesh, int iLevels) {
  if (iLevels < 0) return nullptr;
  const int maxV = iMesh.GetMaxVertexIndex(), maxT = iMesh.GetMaxTriangleIndex();
  std::vector<int> vertexMap(static_cast<std::size_t>(maxV) + 1, 0);
  Builder b;
  for (int v = 1; v <= maxV; ++v) {
    if (!iMesh.IsVertex(v)) continue;
    KVXMathPoint p;
    if (KVXFailed(iMesh.GetVertexPosition(v, p))) return nullptr;
    vertexMap[static_cast<std::size_t>(v)] = b.AddVertex(p);
  }
  for (int t = 1; t <= maxT; ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    int v[3] = {0, 0, 0};
    if (KVXFailed(iMesh.GetTriangle(t, v))) return nullptr;
    b.AddTriangle(vertexMap[static_cast<std::size_t>(v[0])], vertexMap[static_cast<std::size_t>(v[1])],
                  vertexMap[static_cast<std::size_t>(v[2])]);
  }
  std::vector<int> next;
  for (int level = 0; level < iLevels; ++level) {
    const std::size_t nbTri = b.triangles.size() / 3;
    MidpointCache cache(nbTri * 3 / 2);
    auto midpoint = [&](int iA, int iB) {
      bool found = false;
      int& slot = cache.Find(iA, iB, found);
      if (!found) {
        // Offsets of the two end points in the flat array. The averages are computed before
        // AddVertex pushes, so growth of the array does no harm.
        const std::size_t a = 3 * static_cast<std::size_t>(iA - 1), c = 3 * static_cast<std::size_t>(iB - 1);
        slot = b.AddVertex(0.5 * (b.positions[a] + b.positions[c]), 0.5 * (b.positions[a + 1] + b.positions[c + 1]),
                           0.5 * (b.positions[a + 2] + b.positions[c + 2]));
      }
      return slot;
    };
    next.clear();
    next.reserve(12 * nbTri);
    for (std::size_t i = 0; i < nbTri; ++i) {
      const int x = b.triangles[3 * i], y = b.triangles[3 * i + 1], z = b.triangles[3 * i + 2];
      const int xy = midpoint(x, y), yz = midpoint(y, z), zx = midpoint(z, x);
      for (int v : {x, xy, zx, y, yz, xy, z, zx, yz, xy, yz, zx}) next.push_back(v);
    }
    // The old list is read to its end before the swap; its storage serves as the buffer of the
    // next level.
    b.triangles.swap(next);
  }
  return b.Make();
}

// Builds the flat grid first, then replaces z by iHeight(x, y) at each vertex. x, y, the numbering
// and the triangles stay those of Grid.
MeshPtr HeightField(int iN, double iSize, const std::function<double(double, double)>& iHeight) {
  MeshPtr mesh = Grid(iN, iSize);
  if (!mesh) return nullptr;
  KVXMathPoint p;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    mesh->GetVertexPosition(v, p);
    p.SetZ(iHeight(p.GetX(), p.GetY()));
    mesh->SetVertexPosition(v, p);
  }
  return mesh;
}

// Fills a square of heights by repeated halving (diamond-square), then lifts a grid of iCells x
// iCells unit cells onto it. The numbers are drawn in loop order from one state, so changing the
// order of the loops changes the terrain for a given seed.
MeshPtr FractalTerrain(int iCells, std::uint32_t iSeed, double iJitter, double iRoughness) {
  if (iCells < 1 || iCells > 4096) return nullptr;
  // Halving needs a power of two. For 5 cells n is 8: a 9 x 9 field is computed and its first 6 x
  // 6 heights are used.
  int n = 1;
  while (n < iCells) n *= 2;
  const std::size_t side = static_cast<std::size_t>(n) + 1;
  std::vector<double> z(side * side, 0.0);
  std::uint64_t state = iSeed * 0x9E3779B97F4A7C15ull + 1;
  auto uniform = [&state]() {  // [-1, 1), splitmix64
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t x = state;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The top 53 bits divided by 2^52 lie in [0, 2); subtracting 1 centres them on 0.
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
  };
  auto at = [&](int i, int j) -> double& { return z[static_cast<std::size_t>(j) * side + i]; };
  // Halved together with step, so the noise at each level is iRoughness * step. The four outer
  // corners are never written and stay at 0.
  double amplitude = iRoughness * n;
  for (int step = n; step > 1; step /= 2, amplitude *= 0.5) {
    const int h = step / 2;
    // First the centre of each square, from its four corners. The edge pass below reads these
    // centres, so it has to come second.
    for (int j = h; j < n; j += step)
      for (int i = h; i < n; i += step)
        at(i, j) = 0.25 * (at(i - h, j - h) + at(i + h, j - h) + at(i - h, j + h) + at(i + h, j + h)) +
                   amplitude * uniform();
    // Then the edge midpoints, which alternate from row to row. For n = 4 and h = 2 that is i = 2
    // in rows 0 and 4, and i = 0 and 4 in row 2.
    for (int j = 0; j <= n; j += h)
      for (int i = (j / h) % 2 == 0 ? h : 0; i <= n; i += step) {
        double sum = 0.0;
        // Border points have three neighbours and inner ones four, so the mean is taken over those
        // that exist.
        int count = 0;
        if (i >= h) sum += at(i - h, j), ++count;
        if (i + h <= n) sum += at(i + h, j), ++count;
        if (j >= h) sum += at(i, j - h), ++count;
        if (j + h <= n) sum += at(i, j + h), ++count;
        at(i, j) = sum / count + amplitude * uniform();
      }
  }
  const int m = iCells;
  MeshPtr mesh = Grid(m, static_cast<double>(m));
  if (!mesh) return nullptr;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= m; ++i) {
      double x = i, y = j;
      // Border vertices are not shifted sideways, which keeps the outline a square. The shifts are
      // drawn after all the heights, so a seed gives the same heights with or without jitter.
      if (iJitter > 0.0 && i > 0 && j > 0 && i < m && j < m) {
        x += iJitter * uniform();
        y += iJitter * uniform();
      }
      mesh->SetVertexPosition(HeightFieldVertex(m, i, j), KVXMathPoint(x, y, at(i, j)));
    }
  return mesh;
}

// The centre is vertex 1 and the ring is 2 to k + 1. Four ring points give (1, 2, 3), (1, 3, 4),
// (1, 4, 5), and a closed fan adds (1, 5, 2).
MeshPtr VertexFan(const KVXMathPoint& iCenter, const std::vector<KVXMathPoint>& iRing, bool iOpen) {
  const int k = static_cast<int>(iRing.size());
  if (k < 2 || (!iOpen && k < 3)) return nullptr;
  std::vector<KVXMathPoint> positions{iCenter};
  positions.insert(positions.end(), iRing.begin(), iRing.end());
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i + 1 < k; ++i) triangles.push_back({1, i + 2, i + 3});
  if (!iOpen) triangles.push_back({1, k + 1, 2});
  return MakeMesh(positions, triangles);
}

// Places the ring on the unit circle in steps of 2 pi / k, open or not; an open fan of 4 points
// therefore covers three quarters of the turn.
MeshPtr VertexFan(double iCenterZ, const std::vector<double>& iRingZ, bool iOpen) {
  std::vector<KVXMathPoint> ring;
  const int k = static_cast<int>(iRingZ.size());
  for (int i = 0; i < k; ++i) {
    const double a = 2.0 * std::numbers::pi * i / k;
    ring.emplace_back(std::cos(a), std::sin(a), iRingZ[static_cast<std::size_t>(i)]);
  }
  return VertexFan(KVXMathPoint(0, 0, iCenterZ), ring, iOpen);
}

namespace {
// A small deterministic generator (64-bit linear congruential, top bits):
// the same numbers on every platform, unlike the standard distributions.
class Lcg {
 public:
  explicit Lcg(unsigned iSeed) : _state(0x9E3779B97F4A7C15ull ^ iSeed) {}
  // Uniform in [0, 1).
  double Next() {
    // Unsigned arithmetic wraps modulo 2^64, which is the modulus of the generator.
    _state = _state * 6364136223846793005ull + 1442695040888963407ull;
    // 53 bits times 2^-53: each value is exact in a double, and the largest stays below 1.
    return static_cast<double>(_state >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t _state;
};
}  // namespace

// Moves each coordinate by an offset in [-iAmplitude, iAmplitude). Only live vertices draw
// numbers, three each in x, y, z order, and they are renumbered without gaps.
MeshPtr Jittered(const KVXIPolyMesh& iMesh, double iAmplitude, unsigned iSeed) {
  Lcg random(iSeed);
  std::vector<double> positions;
  std::vector<int> triangles;
  std::vector<int> dense(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, 0);
  int next = 0;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) != KVX_S_OK) continue;
    dense[static_cast<std::size_t>(v)] = ++next;
    for (int a = 0; a < 3; ++a) positions.push_back(p[a] + iAmplitude * (2.0 * random.Next() - 1.0));
  }
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3] = {0, 0, 0};
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, v) != KVX_S_OK) continue;
    for (const int w : v) triangles.push_back(dense[static_cast<std::size_t>(w)]);
  }
  return MakeMesh(positions, triangles);
}

// iN separate triangles with three vertices of their own, so vertex and triangle numbers are tied:
// triangle t, from 0, uses 3 t + 1 to 3 t + 3.
MeshPtr TriangleSoup(int iN, double iSize, unsigned iSeed) {
  if (iN < 1) return nullptr;
  Lcg random(iSeed);
  std::vector<double> positions;
  std::vector<int> triangles;
  positions.reserve(static_cast<std::size_t>(iN) * 9);
  triangles.reserve(static_cast<std::size_t>(iN) * 3);
  // The edge of one cell if the cube were divided evenly among the triangles: 1000 triangles in a
  // cube of side 10 give 1. Corners lie up to half of it from the centre on each axis, so some can
  // fall outside the cube.
  const double extent = iSize / std::cbrt(static_cast<double>(iN));
  for (int t = 0; t < iN; ++t) {
    // The values in a braced list are evaluated left to right, which keeps the sequence of draws
    // fixed.
    const double c[3] = {random.Next() * iSize, random.Next() * iSize, random.Next() * iSize};
    for (int k = 0; k < 3; ++k) {
      for (int a = 0; a < 3; ++a) positions.push_back(c[a] + extent * (random.Next() - 0.5));
      triangles.push_back(3 * t + k + 1);
    }
  }
  return MakeMesh(positions, triangles);
}

// Works on a gap-free copy and leaves iMesh alone. The corner order is not touched, so a map that
// mirrors turns a closed mesh inside out.
MeshPtr Transformed(const KVXIPolyMesh& iMesh, const std::function<KVXMathPoint(const KVXMathPoint&)>& iMap) {
  MeshPtr mesh = Subdivided(iMesh, 0);
  if (!mesh) return nullptr;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (KVXFailed(mesh->GetVertexPosition(v, p)) || KVXFailed(mesh->SetVertexPosition(v, iMap(p)))) return nullptr;
  }
  return mesh;
}

MeshPtr Scaled(const KVXIPolyMesh& iMesh, double iFactor) {
  return Transformed(iMesh, [iFactor](const KVXMathPoint& p) {
    return KVXMathPoint(iFactor * p.GetX(), iFactor * p.GetY(), iFactor * p.GetZ());
  });
}

MeshPtr WithVertexAt(const KVXIPolyMesh& iMesh, int iVertex, const KVXMathPoint& iPosition) {
  MeshPtr mesh = Subdivided(iMesh, 0);
  // Equal maximum indices mean that the source has no gaps, so iVertex names the same vertex in
  // the copy. Otherwise the result is null.
  if (!mesh || iMesh.GetMaxVertexIndex() != mesh->GetMaxVertexIndex() ||
      KVXFailed(mesh->SetVertexPosition(iVertex, iPosition)))
    return nullptr;
  return mesh;
}

// Two cones without bases share only vertex 1, one opening upward to z = 0.5 and the other
// downward to z = -1.
MeshPtr ConesTouchingAtApex(int iSegments) {
  if (iSegments < 3) return nullptr;
  Builder b;
  const int apex = b.AddVertex(0.0, 0.0, 0.0);
  for (int side = 0; side < 2; ++side) {
    const double z = side == 0 ? 0.5 : -1.0;
    const int first = b.AddVertex(1.0, 0.0, z);
    for (int i = 1; i < iSegments; ++i) {
      const double a = 2.0 * std::numbers::pi * i / iSegments;
      b.AddVertex(std::cos(a), std::sin(a), z);
    }
    for (int i = 0; i < iSegments; ++i) {
      // Each rim has its own first index, 2 and then 2 + iSegments, and wraps back to it.
      const int u = first + i, w = first + (i + 1) % iSegments;
      // Both open away from the apex, normals outward.
      if (side == 0)
        b.AddTriangle(w, u, apex);
      else
        b.AddTriangle(u, w, apex);
    }
  }
  return b.Make();
}

// The equator is 1 to iEquator, then come top and bottom. The poles have iEquator triangles each,
// the equator vertices four.
MeshPtr Bipyramid(int iEquator) {
  if (iEquator < 3) return nullptr;
  Builder b;
  for (int i = 0; i < iEquator; ++i) {
    const double a = 2.0 * std::numbers::pi * i / iEquator;
    b.AddVertex(std::cos(a), std::sin(a), 0.0);
  }
  const int top = b.AddVertex(0.0, 0.0, 1.0), bottom = b.AddVertex(0.0, 0.0, -1.0);
  // i % iEquator + 1 is the next equator vertex: with 5, vertex 4 is followed by 5 and 5 by 1. The
  // lower half swaps the two so that its normals point out as well.
  for (int i = 1; i <= iEquator; ++i) b.AddTriangle(i, i % iEquator + 1, top);
  for (int i = 1; i <= iEquator; ++i) b.AddTriangle(i % iEquator + 1, i, bottom);
  return b.Make();
}

MeshPtr GridWithFin(int iN) {
  // The bar needs a quad on both sides, so at least two columns; the fin then makes it a bar of
  // three triangles.
  if (iN < 2) return nullptr;
  Builder b;
  AddGrid(b, iN, 1.0);
  for (int j = 0; j < iN; ++j)
    for (int i = 0; i < iN; ++i)
      b.AddQuad(GridVertex(iN, i, j), GridVertex(iN, i + 1, j), GridVertex(iN, i + 1, j + 1), GridVertex(iN, i, j + 1));
  // The fin stands on the bar from (1, 1) to (1, 2) in grid steps, which the
  // quad on its left runs upward: the fin runs it upward too.
  const double h = 1.0 / iN;
  const int top = b.AddVertex(1.0 * h, 1.5 * h, h);
  b.AddTriangle(GridVertex(iN, 1, 1), GridVertex(iN, 1, 2), top);
  return b.Make();
}

}  // namespace kvxtest
