#pragma once
// Per-vertex quadrics of the quadric decimation: one quadric of 10 doubles (the
// layout of KVXPolyQMetricOper) per vertex index from 1, in pages of 1024
// records. Reading an index outside the appended records raises the platform's
// KVXGMQIndexOutOfRangeError.
#include <cstddef>

#include "KVXPolyDecimatePagedRecords.h"

class KVXPolyDecimateVAttQMetric {
 public:
  struct Record {
    double q[10];
  };
  // Where an index error of the quadrics is said to be raised (also by the
  // quadric collapser, which keeps its quadrics beside the vertex records).
  static constexpr const char* IndexErrorFile = "KVXPolyDecimateOperators.m\\LocalInterfaces\\KVXPolyDecimateVAttQMetric";
  static constexpr int IndexErrorLine = 46;

  // iNbRecords zero quadrics (none for 0 or less). Throws std::bad_alloc when
  // memory runs out.
  explicit KVXPolyDecimateVAttQMetric(int iNbRecords);
  ~KVXPolyDecimateVAttQMetric() = default;
  KVXPolyDecimateVAttQMetric(const KVXPolyDecimateVAttQMetric&) = delete;
  KVXPolyDecimateVAttQMetric& operator=(const KVXPolyDecimateVAttQMetric&) = delete;

  int GetCount() const { return _records.GetCount(); }
  // The 10 doubles of vertex iVertex (1 <= iVertex <= GetCount()); raises
  // KVXGMQIndexOutOfRangeError(iVertex, 1, GetCount() + 1) otherwise.
  double* GetQuadric(int iVertex) { return _records.At(iVertex).q; }
  const double* GetQuadric(int iVertex) const { return _records.At(iVertex).q; }

  int AppendRecord(const Record& iRecord) { return _records.AppendRecord(iRecord); }
  void RemoveAllPages() { _records.RemoveAllPages(); }
  int GetPageTableSize() const { return _records.GetPageTableSize(); }
  // Bytes held by the pages and the page table.
  std::size_t GetMemorySize() const { return _records.GetMemorySize(); }

 private:
  KVXPolyDecimatePagedRecords<Record> _records;
};
