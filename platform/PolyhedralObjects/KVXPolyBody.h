#pragma once
// A body: a cell complex of faces, edges and vertices (KVXPolyCell.h), each
// face with its own surface mesh. Reference-counted; the body owns its cells.
// Cells are numbered from 1 per kind, in the order they were made.
#include <memory>

#include "KVXPolyCell.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXPolyCompactSurfaceVertexLine;
class KVXPolySurfaceVertex;

// Attributes a body carries; the default kind records the dimensions of the
// domain the body bounds or covers (1 wire, 2 surface, 3 solid), any number of
// them at once.
class KVXPolyBodyAttributes {
 public:
  virtual ~KVXPolyBodyAttributes() = default;
};

class KVXPolyBodyDefaultAttributes : public KVXPolyBodyAttributes {
 public:
  // iAttributes as default attributes, or null when they are of another kind.
  static KVXPolyBodyDefaultAttributes* Cast(KVXPolyBodyAttributes* iAttributes) {
    return dynamic_cast<KVXPolyBodyDefaultAttributes*>(iAttributes);
  }
  // Dimensions 0 to 3; KVX_E_INVALIDARG for others.
  KVXResult SetDomainDimension(int iDimension, bool iOn) {
    if (iDimension < 0 || iDimension > 3) return KVX_E_INVALIDARG;
    const unsigned bit = 1u << iDimension;
    _dimensions = iOn ? (_dimensions | bit) : (_dimensions & ~bit);
    return KVX_S_OK;
  }
  bool HasDomainDimension(int iDimension) const {
    return iDimension >= 0 && iDimension <= 3 && (_dimensions & (1u << iDimension)) != 0;
  }

 private:
  unsigned _dimensions = 0;
};

class KVXPolyBody : public KVXPolyRefCounted {
 public:
  // A new empty body with one reference for the caller; null when memory runs out.
  static KVXPolyBody* NewNative();

  KVXPolyBody(const KVXPolyBody&) = delete;
  KVXPolyBody& operator=(const KVXPolyBody&) = delete;

  // Makes a face on iSurface (which the face holds with a reference; null is
  // allowed and gives a face without a mesh). KVX_E_OUTOFMEMORY (oFace null)
  // when it cannot be made.
  KVXResult MakeFace(KVXIPolySurface* iSurface, KVXPolyFace*& oFace);
  // Makes an edge or a vertex cell that nothing joins yet.
  KVXResult MakeEdge(KVXPolyEdge*& oEdge);
  KVXResult MakeVertex(KVXPolyVertex*& oVertex);

  // Body edits that tie cells to the meshes of faces (KVXPolyCompactMesh; on
  // another kind of surface the cells are made but the mesh cannot tell them).
  // Each fails with KVX_E_INVALIDARG for a null argument, a face of another
  // body, or a surface vertex or line that is not on the face's surface.
  //
  // A new body vertex at iSurfaceVertex of iFace.
  KVXResult MakeFaceVertex(KVXPolyFace* iFace, const KVXPolySurfaceVertex* iSurfaceVertex, KVXPolyVertex*& oVertex);
  // iVertex also lies at iSurfaceVertex of iFace (a corner shared by faces).
  KVXResult FaceAddVertex(KVXPolyFace* iFace, KVXPolyVertex* iVertex, const KVXPolySurfaceVertex* iSurfaceVertex);
  // A new body edge from iStart to iEnd along iLine on iFace (at least two
  // positions; the inner ones are marked as lying on the edge), after iPrevious
  // and before iNext on the face's border (either may be null). The line
  // gives the edge its direction.
  KVXResult MakeFaceEdge(KVXPolyFace* iFace, KVXPolyVertex* iStart, KVXPolyEdge* iPrevious, KVXPolyVertex* iEnd,
                         KVXPolyEdge* iNext, const KVXPolyCompactSurfaceVertexLine* iLine, KVXPolyEdge*& oEdge);
  // iEdge also borders iFace along iLine, which runs along the face's own
  // border: against the edge's direction (the second face of an edge sees it
  // backwards). The side keeps the line in the edge's direction, so that
  // position k of every side is the same point. KVX_E_INVALIDARG too when the
  // line's length differs from the edge's first side.
  KVXResult FaceAddEdge(KVXPolyFace* iFace, KVXPolyEdge* iPrevious, KVXPolyEdge* iEdge, KVXPolyEdge* iNext,
                        const KVXPolyCompactSurfaceVertexLine* iLine);

  // The body's attributes (default attributes for a native body); never null.
  KVXPolyBodyAttributes* GetAttributes() const;

  // Number of cells of a dimension (0 vertices, 1 edges, 2 faces; 0 for any
  // other dimension).
  int GetNbCells(int iDimension) const;
  int GetNbFaces() const { return GetNbCells(2); }
  int GetNbEdges() const { return GetNbCells(1); }
  int GetNbVertices() const { return GetNbCells(0); }
  // Cell iIndex (from 1) of a kind; null outside 1..count.
  KVXPolyFace* GetFace(int iIndex) const;
  KVXPolyEdge* GetEdge(int iIndex) const;
  KVXPolyVertex* GetVertex(int iIndex) const;

 protected:
  ~KVXPolyBody() override;

 private:
  KVXPolyBody();
  struct Storage;
  std::unique_ptr<Storage> _s;
};
