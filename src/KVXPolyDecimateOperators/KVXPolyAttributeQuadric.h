#pragma once
// Quadrics of vertex positions with normals and texture coordinates carried
// beside them, for the attribute-aware quadric collapser: a collapsed vertex
// gets the position that minimises the plane quadric, then the normal and
// texture coordinates that fit its triangles best at that position.

// The values of one vertex: x, y, z, then nx, ny, nz when normals are carried,
// then u, v when texture coordinates are carried. The values live inside the
// object (no allocation), so vectors are cheap to make and copy.
class KVXPolyVertexAttributeVector {
 public:
  // All values 0; the size is 3, 5 (texture), 6 (normals) or 8 (both).
  explicit KVXPolyVertexAttributeVector(bool iHasNormals = false, bool iHasTexture = false);
  virtual ~KVXPolyVertexAttributeVector() = default;
  KVXPolyVertexAttributeVector(const KVXPolyVertexAttributeVector&) = default;
  KVXPolyVertexAttributeVector& operator=(const KVXPolyVertexAttributeVector&) = default;

  int GetSize() const { return _size; }
  // 3 when normals are carried, else 0.
  int GetNormalOffset() const { return _normalOffset; }
  // 6 with normals and texture, 3 with texture alone, else 0.
  int GetTextureOffset() const { return _textureOffset; }
  bool HasNormals() const { return _hasNormals != 0; }
  bool HasTexture() const { return _hasTexture != 0; }

  // The GetSize() values, in the order above.
  double* GetValues() { return _values; }
  const double* GetValues() const { return _values; }

  void SetPosition(double iX, double iY, double iZ);
  // Both do nothing when the vector does not carry the attribute.
  void SetNormal(double iNx, double iNy, double iNz);
  void SetTexture(double iU, double iV);

 private:
  static constexpr int MaxSize = 8;
  double _values[MaxSize];
  int _size;
  int _normalOffset;
  int _textureOffset;
  unsigned char _hasNormals;
  unsigned char _hasTexture;
};

// The quadric of one vertex: five blocks, always all present.
//   G  (10): symmetric 3x3 A packed a00 a10 a11 a20 a21 a22, vector b, constant c;
//            x'Ax + 2b.x + c is the summed squared distance of x to the planes.
//   T   (5): symmetric 2x2 packed t00 t10 t11, vector bt (u, v).
//   TP  (6): row u then row v, each the coefficients of x, y, z.
//   N   (9): symmetric 3x3 packed N00 N10 N11 N20 N21 N22, vector bn.
//   NP  (9): rows nx, ny, nz, each the coefficients of x, y, z.
// The packed index of (i, j), i >= j, is i(i+1)/2 + j.
class KVXPolyAttributeQuadric {
 public:
  static constexpr int GeometryLength = 10;
  static constexpr int TextureLength = 5;
  static constexpr int TexturePositionLength = 6;
  static constexpr int NormalLength = 9;
  static constexpr int NormalPositionLength = 9;

  // All zeros.
  KVXPolyAttributeQuadric();
  virtual ~KVXPolyAttributeQuadric() = default;
  KVXPolyAttributeQuadric(const KVXPolyAttributeQuadric&) = default;
  KVXPolyAttributeQuadric& operator=(const KVXPolyAttributeQuadric&) = default;

  // All five blocks to 0.
  void Reset();
  // Element-wise sum of all five blocks.
  void Add(const KVXPolyAttributeQuadric& iOther);

  // Adds the quadric of triangle (P, Q, R): P is the vertex whose quadric is
  // built, Q and R follow in the triangle's order. Every triangle counts once
  // (no area or angle weight). Nothing is added when Q is on P or R on the
  // line PQ (within the default tolerance's squared-length epsilon), nor when
  // a position is not finite. The texture and normal blocks are fed only when
  // all three vectors carry that attribute.
  void AddTriangle(const KVXPolyVertexAttributeVector& iP, const KVXPolyVertexAttributeVector& iQ,
                   const KVXPolyVertexAttributeVector& iR);

  // The geometric error x'Ax + 2b.x + c at the position of iX (block G only:
  // attributes never enter the cost).
  double Evaluate(const KVXPolyVertexAttributeVector& iX) const;

  // Writes into ioX the position minimising G, then (with that position held)
  // the minimising texture coordinates and the minimising normal (not
  // normalised), for the attributes ioX carries. False when a system is
  // singular (|det| not above the default tolerance's determinant epsilon):
  // a singular A leaves ioX unchanged; a singular texture or normal system
  // leaves the position (and the texture coordinates solved before the
  // normal) written.
  bool Solve(KVXPolyVertexAttributeVector& ioX) const;

  // Solves m x = r for the symmetric m packed m00 m10 m11 m20 m21 m22 by
  // cofactors; false (x untouched) when |det| is not above the default
  // tolerance's determinant epsilon.
  static bool SolveSymmetric3(const double iM[6], const double iR[3], double oX[3]);

  const double* GetGeometry() const { return _g; }
  const double* GetTexture() const { return _t; }
  const double* GetTexturePosition() const { return _tp; }
  const double* GetNormal() const { return _n; }
  const double* GetNormalPosition() const { return _np; }
  int GetGeometryLength() const { return _gLength; }
  int GetTextureLength() const { return _tLength; }
  int GetTexturePositionLength() const { return _tpLength; }
  int GetNormalLength() const { return _nLength; }
  int GetNormalPositionLength() const { return _npLength; }

 private:
  double _g[GeometryLength];
  int _gLength = GeometryLength;
  double _t[TextureLength];
  int _tLength = TextureLength;
  double _tp[TexturePositionLength];
  int _tpLength = TexturePositionLength;
  double _n[NormalLength];
  int _nLength = NormalLength;
  double _np[NormalPositionLength];
  int _npLength = NormalPositionLength;
};
