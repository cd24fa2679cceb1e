#pragma once
// Polymorphic root of the typed pointer lists: a holder can delete any of them
// through this base. It has no state.
class KVXCollecRoot {
 public:
  virtual ~KVXCollecRoot() = default;

 protected:
  KVXCollecRoot() = default;
  KVXCollecRoot(const KVXCollecRoot&) = default;
  KVXCollecRoot& operator=(const KVXCollecRoot&) = default;
};
