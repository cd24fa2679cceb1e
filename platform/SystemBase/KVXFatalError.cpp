#include "KVXFatalError.h"

#include <atomic>
#include <mutex>

#include "KVXGMQOutput.h"

namespace {
std::mutex gHandlerMutex;
KVXFatalErrorHandler gHandler;
std::atomic<long> gCount{0};
}  // namespace

void KVXFatalError(const char* iText, const char* iArg1, const char* iArg2, const char* iArg3,
                   const char* iFile, int iLine) {
  ++gCount;
  {
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    out << (iText ? iText : "");
    for (const char* a : {iArg1, iArg2, iArg3})
      if (a) out << " " << a;
    out << " (" << (iFile ? iFile : "?") << ":" << iLine << ")\n";
    out.flush();
  }
  KVXFatalErrorHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    handler = gHandler;
  }
  if (handler) handler(iText, iFile, iLine);
}

KVXFatalErrorHandler KVXSetFatalErrorHandler(KVXFatalErrorHandler iHandler) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  KVXFatalErrorHandler previous = std::move(gHandler);
  gHandler = std::move(iHandler);
  return previous;
}

long KVXGetFatalErrorCount() { return gCount.load(); }
