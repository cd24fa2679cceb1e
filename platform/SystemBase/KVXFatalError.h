#pragma once
// Fatal-error call of the platform. A failed assertion writes
// "AssertionFailed:<expression>" with the source file and line to the diagnostic
// stream (KVXGMQOutput, which installs itself as the writer below when the
// platform is loaded) and then calls the installed handler. The default
// handler returns, so the caller goes on: every bound check that uses
// KVX_ASSERT must leave memory untouched when the check fails.
#include <functional>
#include <string>

// Handler called after the assertion text has been written. Tests install one
// that throws to see that an assertion fired.
using KVXFatalErrorHandler = std::function<void(const char* iText, const char* iFile, int iLine)>;

// Reports a broken invariant. iText is the full message ("AssertionFailed:..."),
// iArg1 to iArg3 are optional texts (null is allowed), then the file and line.
void KVXFatalError(const char* iText, const char* iArg1, const char* iArg2, const char* iArg3,
                   const char* iFile, int iLine);

// Installs a handler and returns the previous one. An empty handler restores the default.
KVXFatalErrorHandler KVXSetFatalErrorHandler(KVXFatalErrorHandler iHandler);

// Writes one finished line (newline included) of the fatal-error call and flushes
// it. The platform's diagnostic stream installs its own; until then, and after
// a null writer is installed, lines go to standard output.
using KVXFatalErrorWriter = void (*)(const std::string& iLine);
// Installs a writer and returns the previous one.
KVXFatalErrorWriter KVXSetFatalErrorWriter(KVXFatalErrorWriter iWriter);

// Number of fatal errors reported since the process started.
long KVXGetFatalErrorCount();

#define KVX_ASSERT(expr)                                                                          \
  ((expr) ? true                                                                                  \
          : (KVXFatalError("AssertionFailed:" #expr, nullptr, nullptr, nullptr, __FILE__, __LINE__), \
             false))

// The same check, reported with the given text in place of the expression
// ("AssertionFailed:" followed by iText): the text a host knows for the check,
// whatever the local names are.
#define KVX_ASSERT_TEXT(expr, iText)                                                               \
  ((expr) ? true                                                                                  \
          : (KVXFatalError("AssertionFailed:" iText, nullptr, nullptr, nullptr, __FILE__, __LINE__), \
             false))
