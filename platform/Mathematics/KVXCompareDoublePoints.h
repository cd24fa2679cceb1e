#pragma once
// Comparator of coordinate triples: two triples are one point when they lie
// within the comparator's tolerance of each other (Euclidean distance). A
// derived comparator may judge more finely, but never calls equal two triples
// farther apart than GetTolerance(): sets of triples rely on that to look only
// near a triple. Tolerance 0 asks for exact equality.
class KVXCompareDoublePoints {
 public:
  explicit KVXCompareDoublePoints(double iTolerance = 0.0) : _tolerance(iTolerance > 0.0 ? iTolerance : 0.0) {}
  virtual ~KVXCompareDoublePoints() = default;

  double GetTolerance() const { return _tolerance; }
  virtual bool AreEqual(const double iA[3], const double iB[3]) const {
    const double dx = iA[0] - iB[0], dy = iA[1] - iB[1], dz = iA[2] - iB[2];
    return dx * dx + dy * dy + dz * dz <= _tolerance * _tolerance;
  }

 private:
  double _tolerance;
};
