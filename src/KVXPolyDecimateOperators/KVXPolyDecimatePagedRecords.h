#pragma once
// Per-vertex records of the decimation, indexed from 1, kept in pages of 1024
// records behind a page table. Records never move once appended (growing the
// table copies page pointers only), and a record is reached by a shift and a
// mask. An index outside the appended records raises the platform's
// KVXGMQIndexOutOfRangeError (a C++ exception: the decimation runs under a
// guard that turns it into a result code).
//
// Record must be trivially copyable; new pages are zeroed.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "KVXGMQIndexOutOfRangeError.h"

template <class Record>
class KVXPolyDecimatePagedRecords {
  static_assert(std::is_trivially_copyable_v<Record>, "records are copied as bytes");

 public:
  static constexpr int RecordsPerPage = 1024;
  static constexpr int InitialPageTableSize = 100;
  static constexpr int PageTableGrowth = 100;
  static constexpr int Shift = 10;
  static constexpr int Mask = RecordsPerPage - 1;

  // iFile and iLine name the array in the index-out-of-range reports.
  KVXPolyDecimatePagedRecords(const char* iFile, int iLine) : _file(iFile), _line(iLine) {}
  ~KVXPolyDecimatePagedRecords() { RemoveAllPages(); }
  KVXPolyDecimatePagedRecords(const KVXPolyDecimatePagedRecords&) = delete;
  KVXPolyDecimatePagedRecords& operator=(const KVXPolyDecimatePagedRecords&) = delete;

  // Number of records appended.
  int GetCount() const { return _count; }
  int GetPageTableSize() const { return _pageTableSize; }

  // Appends a copy of iRecord and returns its index (the new count). Throws
  // std::bad_alloc when memory runs out (nothing is appended then).
  int AppendRecord(const Record& iRecord) {
    if (!_pageTable) {
      RemoveAllPages();
      _pageTable = new Record*[InitialPageTableSize]();
      _pageTableSize = InitialPageTableSize;
    }
    const int index = _count + 1;
    const int page = (index - 1) >> Shift;
    while (page >= _pageTableSize) {
      Record** table = new Record*[static_cast<std::size_t>(_pageTableSize + PageTableGrowth)]();
      std::memcpy(table, _pageTable, sizeof(Record*) * static_cast<std::size_t>(_pageTableSize));
      delete[] _pageTable;
      _pageTable = table;
      _pageTableSize += PageTableGrowth;
    }
    if (!_pageTable[page]) _pageTable[page] = new Record[RecordsPerPage]();
    std::memcpy(&_pageTable[page][(index - 1) & Mask], &iRecord, sizeof(Record));
    _count = index;
    return _count;
  }

  // Frees every page and the page table; the count goes back to 0.
  void RemoveAllPages() {
    if (_pageTable) {
      for (int p = 0; p < _pageTableSize; ++p) delete[] _pageTable[p];
      delete[] _pageTable;
    }
    _pageTable = nullptr;
    _pageTableSize = 0;
    _count = 0;
  }

  // Bytes held: the page table plus every page made.
  std::size_t GetMemorySize() const {
    std::size_t bytes = sizeof(Record*) * static_cast<std::size_t>(_pageTableSize);
    for (int p = 0; p < _pageTableSize; ++p)
      if (_pageTable[p]) bytes += sizeof(Record) * RecordsPerPage;
    return bytes;
  }

  // Record i (1 <= i <= GetCount()); raises KVXGMQIndexOutOfRangeError(i, 1,
  // count + 1) otherwise.
  Record& At(int i) {
    if (i < 1 || i > _count) KVXGMQIndexOutOfRangeError(i, 1, _count + 1).Throw(_file, _line);
    return _pageTable[(i - 1) >> Shift][(i - 1) & Mask];
  }
  const Record& At(int i) const { return const_cast<KVXPolyDecimatePagedRecords*>(this)->At(i); }

 private:
  const char* _file;
  int _line;
  int _count = 0;
  int _pageTableSize = 0;
  Record** _pageTable = nullptr;
};
