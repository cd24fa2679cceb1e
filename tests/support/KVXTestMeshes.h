#pragma once
// Mesh generators shared by every test and benchmark. Each returns a new mesh
// held by a MeshPtr (one reference, released when the holder dies), or null
// when the arguments are out of range. Unless a generator's comment says
// otherwise, meshes are closed, manifold and consistently oriented outward,
// every vertex is referenced and indices are dense from 1. Generators are
// linear in the size of what they make, so they serve the benchmarks' million
// triangle meshes too.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestRefPtr.h"

namespace kvxtest {

using MeshPtr = RefPtr<KVXPolyMeshImpl>;

// A mesh of the given positions and triangles (vertex indices from 1), through
// KVXPolyMeshImpl::Build; null when Build refuses them.
MeshPtr MakeMesh(const std::vector<KVXMathPoint>& iPositions, const std::vector<std::array<int, 3>>& iTriangles);
// The same from flat arrays (3 doubles per vertex, 3 indices from 1 per triangle).
MeshPtr MakeMesh(const std::vector<double>& iPositions, const std::vector<int>& iTriangles);

// Smallest closed mesh: 4 vertices, 4 triangles, corners at the origin and the three unit points.
MeshPtr Tetrahedron();

// Axis-aligned cube: 8 vertices, 12 triangles.
MeshPtr Cube(const KVXMathPoint& iMin = {0, 0, 0}, const KVXMathPoint& iMax = {1, 1, 1});

// Loose vertices (no triangle) on the integer lattice {0..iN-1}^3, each point
// iCopies times in a row, shuffled by iSeed (0 keeps x-fastest order): a cloud
// full of exact distance ties and shared positions.
MeshPtr Lattice(int iN, int iCopies = 1, unsigned iSeed = 0);

// Box with its faces cut into nx by ny by nz cells (two triangles each): many
// coplanar triangles and sharp 90-degree edges; 4(nx ny + ny nz + nz nx) triangles.
MeshPtr Box(int iNx, int iNy, int iNz, const KVXMathPoint& iMin = {0, 0, 0}, const KVXMathPoint& iMax = {1, 1, 1});

// Geodesic sphere: an icosahedron split iLevel times (each triangle into four),
// vertices on the sphere. 20 * 4^level triangles, 10 * 4^level + 2 vertices
// (level 5: 20,480; 6: 81,920; 7: 327,680; 8: 1,310,720 triangles).
MeshPtr Icosphere(int iLevel, double iRadius = 1.0, const KVXMathPoint& iCenter = {0, 0, 0});

// Open square grid in the plane z = 0 over [0, iSize]^2: n by n quads, 2 n^2
// triangles, (n + 1)^2 vertices, normals +z; one boundary loop of 4n bars.
MeshPtr Grid(int iN, double iSize = 1.0);

// Closed torus of genus 1 around the z axis (Euler characteristic 0):
// iMajor * iMinor quads, two triangles each; both counts at least 3.
MeshPtr Torus(int iMajor, int iMinor, double iMajorRadius = 1.0, double iMinorRadius = 0.3);

// Open cone without its base: apex (0, 0, iHeight) above a ring of iSegments
// (at least 3) vertices at z = 0. One boundary loop (the ring); the apex is a
// vertex where iSegments triangles meet.
MeshPtr OpenCone(int iSegments, double iRadius = 1.0, double iHeight = 1.0);

// Two disjoint closed shells: the unit cube and the same cube moved by 3 along x.
MeshPtr TwoDisjointCubes();

// The vertices and triangles of both meshes in one mesh: the first's as they
// are (renumbered without gaps), then the second's.
MeshPtr Combined(const KVXIPolyMesh& iFirst, const KVXIPolyMesh& iSecond);

// Two tetrahedra that share one vertex (index 1, the origin) and nothing else:
// closed, every bar manifold, but the shared vertex is non-manifold (two fans).
MeshPtr PinchedVertex();

// Tetrahedron whose first triangle appears a second time (index 5, same
// vertices, same orientation): its three bars carry three triangles each.
MeshPtr DuplicateTriangle();

// Small open disk of four triangles in z = 0 whose triangle 2 has three
// collinear vertices (zero area) and shares each of its bars with another
// triangle.
MeshPtr ZeroAreaSliver();

// Three triangles hinged on one bar (vertices 1 and 2) like pages of a book:
// a non-manifold bar; the six other bars are boundary bars.
MeshPtr BarSharedByThree();

// Icosphere(iLevel) with iNbHoles triangles removed, no two of them sharing a
// vertex: iNbHoles separate boundary loops of three bars, all vertices still
// manifold. Null when the sphere has no room for that many.
MeshPtr SphereWithHoles(int iLevel, int iNbHoles);

// Grid(iN) with the two triangles of iNbHoles interior quads removed; the holes
// touch neither one another nor the outer boundary (square loops of 4 bars).
// Null when the grid has no room for that many.
MeshPtr GridWithHoles(int iN, int iNbHoles);

// One open cone per loop: the loop's points in order (a closed polygon, not
// necessarily flat) joined to an apex iHeight above the loop's centroid. Each
// cone's rim is a hole whose border is that loop; the cones share nothing.
// Null for a loop of fewer than 3 points.
MeshPtr ConesOverLoops(const std::vector<std::vector<KVXMathPoint>>& iLoops, double iHeight = 1.0);

// Long open strip of iN (at least 1) triangles, each sharing a bar with the
// next only: its dual graph is a path, so a recursive walk over neighbours
// goes iN deep.
MeshPtr Strip(int iN);

// Open cylinder of radius 1 and height iHeight about the z axis, cut open along
// the line at angle 0: iAround + 1 columns of iAlong + 1 vertices, column c at
// angle 2 pi c / iAround, so that the last column lies on the first one with
// its own vertex indices (vertex (c, r) is c (iAlong + 1) + r + 1). With
// iUnrolled the same mesh laid flat: vertex (c, r) at (2 pi c / iAround, r
// iHeight / iAlong, 0). Both have the same indices and triangles; the flat one
// has one hole, its outer boundary. Null for iAround < 3 or iAlong < 1.
MeshPtr CutCylinder(int iAround, int iAlong, double iHeight = 1.0, bool iUnrolled = false);

// A copy of iMesh whose vertex and triangle indices have gaps: every element
// of the source is followed by a removed one, so index i of the source becomes
// 2i - 1 and even indices are not vertices or triangles. Shows loops that
// assume dense indices.
MeshPtr WithIndexGaps(const KVXIPolyMesh& iMesh);

// iMesh with every triangle split iLevels times into four at the midpoints of
// its bars (flat: the shape does not change; a bar shared by two triangles
// gets one midpoint). 4^level times the triangles; indices dense from 1, the
// source's vertices first in their order. Null for a negative level.
MeshPtr Subdivided(const KVXIPolyMesh& iMesh, int iLevels);

// Terrains (height fields over the xy plane, z up). Every one is Grid(iN,
// iSize) with z set per vertex, so its triangles turn counter-clockwise seen
// from above and it has one border loop.
// z = iHeight(x, y) at every grid vertex.
MeshPtr HeightField(int iN, double iSize, const std::function<double(double, double)>& iHeight);
// Fractal terrain by midpoint displacement (diamond-square) on a grid of
// iCells by iCells cells of size 1 (2 iCells^2 triangles: 160 cells make
// 51,200, 320 make 204,800, 708 make 1,002,528). Heights start at iRoughness
// times the side and halve in amplitude at each level; the same seed gives
// the same terrain. With iJitter > 0, interior vertices are moved in x and y
// by up to iJitter times the cell size (below 0.25 keeps every triangle
// facing up).
MeshPtr FractalTerrain(int iCells, std::uint32_t iSeed, double iJitter = 0.0, double iRoughness = 0.25);
// A fan around one vertex: vertex 1 at iCenter, vertices 2 .. k + 1 at the
// ring positions, triangles (1, i, i + 1) in ring order, closed by (1, k + 1,
// 2) unless iOpen. A ring that turns counter-clockwise seen from above gives
// triangles facing up; vertex 1 is interior when the fan is closed.
MeshPtr VertexFan(const KVXMathPoint& iCenter, const std::vector<KVXMathPoint>& iRing, bool iOpen = false);
// VertexFan of k ring vertices on the unit circle around the origin (the
// first on +x, counter-clockwise) at the given heights, the center at height
// iCenterZ.
MeshPtr VertexFan(double iCenterZ, const std::vector<double>& iRingZ, bool iOpen = false);
// The vertex of HeightField / FractalTerrain at grid column i, row j.
inline int HeightFieldVertex(int iN, int i, int j) { return j * (iN + 1) + i + 1; }

// A copy of iMesh (indices made dense, in the source's order) whose every
// vertex moved by a pseudo-random offset of at most iAmplitude per
// coordinate, the same for a given seed. A near copy for distance measures.
MeshPtr Jittered(const KVXIPolyMesh& iMesh, double iAmplitude, unsigned iSeed = 1);

// iN separate triangles (3 iN vertices, none shared) of random shape and
// place inside [0, iSize]^3, the same for a given seed: open, no triangle
// touches another except by chance. Null for iN below 1.
MeshPtr TriangleSoup(int iN, double iSize = 1.0, unsigned iSeed = 1);

// A copy of iMesh (indices made dense as by Subdivided) with every position p
// replaced by iMap(p); the map may give any double, infinities and NaN included.
MeshPtr Transformed(const KVXIPolyMesh& iMesh, const std::function<KVXMathPoint(const KVXMathPoint&)>& iMap);
// Transformed by p -> iFactor p.
MeshPtr Scaled(const KVXIPolyMesh& iMesh, double iFactor);
// A copy of a mesh with dense indices whose vertex iVertex is moved to
// iPosition; null when iMesh has gaps or iVertex is no vertex.
MeshPtr WithVertexAt(const KVXIPolyMesh& iMesh, int iVertex, const KVXMathPoint& iPosition);
// Two open cones of iSegments triangles each whose apexes are one vertex (the
// origin), over rings of radius 1: the upper one, 0.5 high, opens upward, the
// lower one, 1 high, downward. Every bar is manifold; the apex is a
// non-manifold vertex (two fans).
MeshPtr ConesTouchingAtApex(int iSegments);
// A closed bipyramid: iEquator vertices (1 to iEquator, at least 3) on the
// unit circle, the poles iEquator + 1 at z = 1 and iEquator + 2 at z = -1, so
// that each pole's fan has iEquator triangles; normals outward.
MeshPtr Bipyramid(int iEquator);
// Grid(iN) (iN at least 2) with one more triangle standing on the interior
// bar from grid vertex (1, 1) to (1, 2): that bar carries three triangles, two
// of them running it the same way.
MeshPtr GridWithFin(int iN);

}  // namespace kvxtest
