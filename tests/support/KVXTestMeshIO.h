#pragma once
// Readers of the OFF, OBJ and STL mesh files used by the tests and benchmarks,
// and a writer of OFF for looking at a mesh. A malformed file gives a null
// mesh and the reason in ReadReport::error; no input makes a reader crash.
//
// Vertices keep the file's order (vertex k of the file is mesh vertex k + 1);
// polygons are cut into a fan of triangles from their first corner, also in
// file order. STL has no shared vertices: corners at exactly the same position
// become one vertex, in order of first appearance; mergeCoincidentVertices
// does the same to the vertices of OFF and OBJ files. A triangle that would use
// one vertex twice (a collapsed STL triangle, a repeated index in a polygon)
// cannot be a mesh triangle: it is skipped and counted, unless
// keepCollapsedTriangles is set, in which case each repeated corner gets a
// vertex of its own at the same position (a zero-area triangle).
#include <string>
#include <string_view>

#include "KVXTestMeshes.h"

namespace kvxtest {

struct ReadOptions {
  bool keepCollapsedTriangles = false;
  bool mergeCoincidentVertices = false;  // OFF and OBJ; STL always merges
};

struct ReadReport {
  int nbFileVertices = 0;     // vertices listed by the file (STL: corners)
  int nbFileFaces = 0;        // faces listed by the file
  int nbSkippedTriangles = 0; // triangles left out because a vertex repeats
  int nbSkippedFaces = 0;     // faces of fewer than three corners, left out
  std::string error;          // why the file was refused, "" otherwise
};

// KVX_TEST_DATA_DIR + "/" + iName: the path of a file of tests/data.
std::string DataPath(const std::string& iName);

MeshPtr ParseOFF(std::string_view iText, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});
MeshPtr ParseOBJ(std::string_view iText, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});
// ASCII ("solid ... endsolid") or binary; a binary file is recognised by its
// size (84 + 50 bytes per triangle), whatever its header says.
MeshPtr ParseSTL(std::string_view iBytes, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});

MeshPtr ReadOFF(const std::string& iPath, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});
MeshPtr ReadOBJ(const std::string& iPath, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});
MeshPtr ReadSTL(const std::string& iPath, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});
// Chooses the reader by the file's extension (.off, .obj, .stl, any case).
MeshPtr ReadMesh(const std::string& iPath, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});
// ReadMesh(DataPath(iName)).
MeshPtr ReadDataMesh(const std::string& iName, ReadReport* oReport = nullptr, const ReadOptions& iOptions = {});

// Writes the live vertices and triangles as OFF (renumbered densely, 17
// significant digits, so ReadOFF gives the positions back exactly).
bool WriteOFF(const KVXIPolyMesh& iMesh, const std::string& iPath);
std::string ToOFF(const KVXIPolyMesh& iMesh);

}  // namespace kvxtest
