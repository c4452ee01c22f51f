// Cancelling signals, the standard descriptors and the fault seam.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/dos.h"
#include "dos/fault.h"

namespace dos {

// ---- Cancelling ---------------------------------------------------------------------------

namespace {
// Volatile, as on_sigint() reads it between any two instructions of the program.
void (*volatile g_ctrl_c)() = nullptr;
volatile sig_atomic_t g_signal = 0;

extern "C" void on_sigint(int sig) {
  int saved = errno;
  // Read once, so that the pointer tested is the pointer called even if set_cancel_handler()
  // clears it.
  void (*h)() = g_ctrl_c;
  g_signal = sig;
  if (h != nullptr) h();
  g_signal = 0;
  errno = saved;
}

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

void cancel_signals(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : kCancelSignals) sigaddset(&set, sig);
}
}  // namespace

void set_cancel_handler(void (*handler)()) {
  // Stored before the signals are routed to on_sigint(), so the first one already finds its
  // handler. Null restores the default action, which ends the process.
  g_ctrl_c = handler;
  struct sigaction sa = {};
  sa.sa_handler = handler != nullptr ? on_sigint : SIG_DFL;
  // One cancelling signal at a time: a second one waits while the handler runs.
  cancel_signals(sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read ends at once with EINTR
  for (int sig : kCancelSignals) ::sigaction(sig, &sa, nullptr);
}

// Nonzero only while the handler runs; 0 at other times.
int cancelling_signal() {
  return g_signal;
}

// Signals that arrive during the hold stay pending and are delivered once the destructor restores
// the earlier mask. An inner hold restores a mask that still blocks them, so holds nest.
CancelHold::CancelHold() {
  static_assert(sizeof(sigset_t) <= sizeof saved_ && alignof(sigset_t) <= 8);
  sigset_t block;
  cancel_signals(block);
  ::sigprocmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(saved_));
}

CancelHold::~CancelHold() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

// ---- Process ------------------------------------------------------------------------------

void ignore_broken_pipes() {
  // A write to a pipe without a reader then fails with EPIPE instead of ending the process.
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

void ignore_file_size_limit() {
  // Likewise, a write past the size limit fails with EFBIG.
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGXFSZ, &sa, nullptr);
}

unsigned processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on: bound to 2 of 16, it gives 2. The online count
  // serves only when this call fails, and the result is at least 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

// Must run before other files are opened, or one of them could land on 0, 1 or 2 and receive
// output meant for the terminal.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: every lower one is open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

// Continues after short writes and EINTR, and gives up silently on any other error.
void signal_safe_write(int fd, const char* text) {
  if (text == nullptr) return;
  std::size_t len = 0;
  while (text[len] != '\0') ++len;
  std::size_t done = 0;
  while (done < len) {
    ssize_t w = ::write(fd, text + done, len - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (w == 0) return;
    done += static_cast<std::size_t>(w);
  }
}

void signal_safe_unlink(const char* host_path) {
  if (host_path != nullptr && host_path[0] != '\0') ::unlink(host_path);
}

// Skips atexit handlers and stdio flushing, which could deadlock or corrupt state inside a signal
// handler.
[[noreturn]] void signal_safe_exit(int status) {
  ::_exit(status);
}

// ---- Fault seam ---------------------------------------------------------------------------

namespace fault {
namespace {
// The number, from 1, of the operation to fail; 0 fails none, since the count is at least 1 when
// compared.
long g_target = 0;
long g_count = 0;
#ifdef KV_FAULT_SEAM_ENV
bool g_env_read = false;
#endif
}  // namespace

void arm(long k) {
#ifdef KV_FAULT_SEAM_ENV
  // An explicit call wins: the environment is not consulted afterwards.
  g_env_read = true;
#endif
  g_target = k > 0 ? k : 0;
  g_count = 0;
}

long operations() {
  return g_count;
}

namespace {
void read_env() {
#ifdef KV_FAULT_SEAM_ENV
  if (!g_env_read) {
    g_env_read = true;
    if (const char* v = std::getenv("KV_FAULT_AT")) {
      char* end = nullptr;
      long k = std::strtol(v, &end, 10);
      if (end != v && k > 0) arm(k);
    }
  }
#endif
}
}  // namespace

bool armed() {
  read_env();
  // True until the chosen operation has been reached.
  return g_target > g_count;
}

bool hit() {
  read_env();
  // Counts even when nothing is armed, so operations() can measure a run. After arm(3), calls 1
  // and 2 pass, the third fails with EIO, and the fourth passes again.
  if (++g_count == g_target) {
    errno = EIO;
    return true;
  }
  return false;
}

}  // namespace fault
}  // namespace dos
