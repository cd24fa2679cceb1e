/*
 * Counts a fatal error, writes it as one line, then calls the installed handler, if there is one.
 * The writer is swapped atomically, while the handler, a std::function, needs the mutex.
 */
#include "KVXFatalError.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>

namespace {
std::mutex gHandlerMutex;
KVXFatalErrorHandler gHandler;
std::atomic<long> gCount{0};

void WriteToStandardOutput(const std::string& iLine) { std::cout << iLine << std::flush; }
// Constant-initialised, so that it is valid whatever the order of the static
// initialisers of the platform.
std::atomic<KVXFatalErrorWriter> gWriter{&WriteToStandardOutput};
}  // namespace

void KVXFatalError(const char* iText, const char* iArg1, const char* iArg2, const char* iArg3,
                   const char* iFile, int iLine) {
  // Counted first, so an error whose handler throws is still included.
  ++gCount;
  std::string line = iText ? iText : "";
  for (const char* a : {iArg1, iArg2, iArg3})
    if (a) line.append(" ").append(a);
  line.append(" (").append(iFile ? iFile : "?").append(":").append(std::to_string(iLine)).append(")\n");
  gWriter.load()(line);
  // Copied under the lock but called after its release, so a handler may itself call
  // KVXSetFatalErrorHandler without deadlock.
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

KVXFatalErrorWriter KVXSetFatalErrorWriter(KVXFatalErrorWriter iWriter) {
  return gWriter.exchange(iWriter ? iWriter : &WriteToStandardOutput);
}

long KVXGetFatalErrorCount() { return gCount.load(); }
