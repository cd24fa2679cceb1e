/*
 * Runs a function in a forked child and turns its text, or the way the child ended, into one
 * string. RunForked opens a pipe and forks; the child enters RunChild, which sets the limits, runs
 * the body and writes its report. The parent reads to end of file, reaps the child, then judges
 * signal, exit status and report in that order.
 */
#include "KVXTestForked.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace kvxtest {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A pipe may take only part of the text, so the loop goes on from what was written; an error other
// than EINTR drops the rest.
void WriteAll(int iFd, const std::string& iText) {
  std::size_t done = 0;
  while (done < iText.size()) {
    const ssize_t n = write(iFd, iText.data() + done, iText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void RunChild(int iFd, const std::function<std::string()>& iBody, const ForkedLimits& iLimits) {
  // The default action of SIGALRM ends the child: the parent sees the signal.
  signal(SIGALRM, SIG_DFL);
  alarm(static_cast<unsigned>(iLimits.seconds));
  if (iLimits.megabytes > 0 && !kUnderAddressSanitizer) {
    const rlim_t bytes = static_cast<rlim_t>(iLimits.megabytes) * 1024 * 1024;
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  }
  std::string report;
  try {
    report = iBody();
  } catch (const std::exception& e) {
    report = std::string("exception: ") + e.what();
  } catch (...) {
    report = "unknown exception";
  }
  // "ok" first tells a body that returned "" from a child that died early.
  WriteAll(iFd, "ok" + report);
  close(iFd);
  // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
  // otherwise run or be printed twice.
  _exit(0);
}

}  // namespace

std::string RunForked(const std::function<std::string()>& iBody, const ForkedLimits& iLimits) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return "fork failed";
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], iBody, iLimits);
  }
  // While the parent held a write end open, its read would never see end of file.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child with a report larger than the pipe holds would block in
  // write and never exit.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGALRM) return "timed out after " + std::to_string(iLimits.seconds) + " s";
    return "killed by signal " + std::to_string(WTERMSIG(status));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (text.rfind("ok", 0) != 0) return "no report from the child";
  return text.substr(2);
}

}  // namespace kvxtest
