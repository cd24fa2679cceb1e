#pragma once
// Keeps exceptions from crossing into the host: an operator's Run body goes
// through KVXPolyGuardedRun, which turns std::bad_alloc into KVX_E_OUTOFMEMORY
// and any other exception into KVX_E_FAIL, with a diagnostic line naming iWhere.
#include <exception>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXResult.h"

template <class F>
KVXResult KVXPolyGuardedRun(const char* iWhere, F&& iBody) noexcept {
  try {
    return iBody();
  } catch (const std::bad_alloc&) {
    try {
      KVXGMQOutput::GetOut() << iWhere << " : out of memory\n";
    } catch (...) {
    }
    return KVX_E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    try {
      KVXGMQOutput::GetOut() << iWhere << " : " << e.what() << "\n";
    } catch (...) {
    }
    return KVX_E_FAIL;
  } catch (...) {
    try {
      KVXGMQOutput::GetOut() << iWhere << " : unexpected exception\n";
    } catch (...) {
    }
    return KVX_E_FAIL;
  }
}
