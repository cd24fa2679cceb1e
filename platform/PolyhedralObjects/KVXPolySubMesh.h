#pragma once
// A mesh made of chosen triangles of a parent mesh. Each added parent triangle
// becomes a triangle of this mesh (with the parent's tag); its vertices are
// added once, at the parent's positions at the time they are added. The
// sub-mesh remembers where each of its triangles and vertices came from and
// holds a reference on the parent. It is an ordinary mesh otherwise: editing
// it never touches the parent (the parent numbers of edited elements are then
// the caller's concern).
#include <vector>

#include "KVXHTableOfIntToInt.h"
#include "KVXPolyMeshImpl.h"

class KVXPolySubMesh : public KVXPolyMeshImpl {
 public:
  // An empty sub-mesh of iParent with a reference count of 1.
  static KVXPolySubMesh* New(KVXIPolyMesh& iParent);

  KVXIPolyMesh& GetParent() const { return *_parent; }
  // Adds parent triangle iParentTriangle. Returns 0, or 1 when it was already
  // added (nothing done); KVX_E_INVALIDARG when it is not a parent triangle; a
  // failing mesh call's code.
  KVXResult AddParentTriangle(int iParentTriangle);
  // The parent number of one of this mesh's triangles or vertices, 0 when
  // there is none (not from the parent, or out of range).
  int GetParentTriangle(int iTriangle) const;
  int GetParentVertex(int iVertex) const;

 protected:
  explicit KVXPolySubMesh(KVXIPolyMesh& iParent);
  ~KVXPolySubMesh() override;

 private:
  KVXResult GetOwnVertex(int iParentVertex, int& oVertex);

  KVXIPolyMesh* _parent;
  std::vector<int> _vertexOfParent;   // indexed by parent vertex number, 0 when not added
  KVXHTableOfIntToInt _triangleOfParent;
  std::vector<int> _parentVertices;   // indexed by own vertex number
  std::vector<int> _parentTriangles;  // indexed by own triangle number
};
