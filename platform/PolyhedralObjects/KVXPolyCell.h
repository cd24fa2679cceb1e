#pragma once
// Cells of a body (KVXPolyBody): vertices (dimension 0), edges (1) and faces
// (2). A face carries a surface, the mesh of that face. Cells belong to the
// body that made them and die with it; nobody else deletes them.
#include "KVXIPolySurface.h"

class KVXPolyBody;

class KVXPolyCell {
 public:
  KVXPolyCell(const KVXPolyCell&) = delete;
  KVXPolyCell& operator=(const KVXPolyCell&) = delete;

  // 0 for a vertex, 1 for an edge, 2 for a face.
  virtual int GetDimension() const = 0;
  // The body that made the cell.
  KVXPolyBody* GetBody() const { return _body; }

 protected:
  explicit KVXPolyCell(KVXPolyBody* iBody) : _body(iBody) {}
  virtual ~KVXPolyCell() = default;

 private:
  friend class KVXPolyBody;
  KVXPolyBody* _body;
};

class KVXPolyVertex : public KVXPolyCell {
 public:
  int GetDimension() const override { return 0; }

 private:
  friend class KVXPolyBody;
  explicit KVXPolyVertex(KVXPolyBody* iBody) : KVXPolyCell(iBody) {}
  ~KVXPolyVertex() override = default;
};

class KVXPolyEdge : public KVXPolyCell {
 public:
  int GetDimension() const override { return 1; }

 private:
  friend class KVXPolyBody;
  explicit KVXPolyEdge(KVXPolyBody* iBody) : KVXPolyCell(iBody) {}
  ~KVXPolyEdge() override = default;
};

class KVXPolyFace : public KVXPolyCell {
 public:
  int GetDimension() const override { return 2; }
  // The face's surface, without a new reference (the face holds one); null
  // when the face was made without one.
  KVXIPolySurface* GetSurface() const { return _surface; }
  // The body cell of each vertex of the face's surface, one reference to the
  // caller; null without a surface or when the surface has no such layer.
  KVXIPolySurfaceVertexCellConstLayer* GetSurfaceVertexCellLayer() const {
    return _surface ? _surface->GetVertexCellLayer() : nullptr;
  }

 private:
  friend class KVXPolyBody;
  KVXPolyFace(KVXPolyBody* iBody, KVXIPolySurface* iSurface) : KVXPolyCell(iBody), _surface(iSurface) {
    if (_surface) _surface->AddRef();
  }
  ~KVXPolyFace() override {
    if (_surface) _surface->Release();
  }
  KVXIPolySurface* _surface;
};
