// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_shortage.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Works out whether memory or the number of processes kept something from starting. startFigures
// gathers the limits, the use made of them and the result of a trial mapping; shortageOf then
// judges from those figures alone, and shortageWords names the result. Both of the first two must
// be given the same byte count. A limit that cannot be read counts as no limit.
std::optional<uint64_t> limitOf(int resource) {
  rlimit r{};
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<uint64_t>(r.rlim_cur);
}

uint64_t addressSpaceUsed() {
  unsigned long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "re")) {
    // The first number in statm is the process's whole mapped size in pages; if it cannot be read,
    // the use counts as 0.
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The tasks (threads) of processes of this real user: what the kernel counts against the
// user's limit.
uint64_t tasksOfUser(uid_t uid) {
  uint64_t tasks = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    // Process directories are named by their number, so entries such as "self" and "meminfo" are
    // passed over.
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const std::string path = std::string("/proc/") + e->d_name + "/status";
    FILE* f = std::fopen(path.c_str(), "re");
    // A process may end between the listing and this opening; it is then left out of the count.
    if (!f) continue;
    char line[256];
    long long owner = -1, threads = 0;
    while (std::fgets(line, sizeof line, f)) {
      // The real user's id comes first on this line, and atoll stops at the end of it.
      if (std::strncmp(line, "Uid:", 4) == 0) owner = std::atoll(line + 4);
      if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoll(line + 8);
    }
    std::fclose(f);
    if (owner == static_cast<long long>(uid)) tasks += static_cast<uint64_t>(threads);
  }
  closedir(proc);
  return tasks;
}

}  // namespace

Shortage shortageOf(const StartFigures& f, uint64_t needed) {
  const bool memory = f.mappingRefused || (f.addressSpaceLimit && f.addressSpaceUsed + needed > *f.addressSpaceLimit);
  const bool processes = f.taskLimit && f.tasks >= *f.taskLimit;
  // Both signs or neither leave the cause open. With a limit of 100 MiB, 95 used and 8 needed,
  // memory is short; if the user also has 50 tasks of 50 allowed, the answer becomes either.
  if (memory == processes) return Shortage::either;
  return memory ? Shortage::memory : Shortage::processes;
}

StartFigures startFigures(uint64_t needed) {
  StartFigures f;
  f.addressSpaceLimit = limitOf(RLIMIT_AS);
  f.addressSpaceUsed = addressSpaceUsed();
  // The use was read before this trial, so the mapping is not counted in it.
  void* p = mmap(nullptr, needed, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  f.mappingRefused = p == MAP_FAILED;
  if (p != MAP_FAILED) munmap(p, needed);
  // The superuser's tasks are not held to the limit.
  if (getuid() != 0) {
    f.taskLimit = limitOf(RLIMIT_NPROC);
    if (f.taskLimit) f.tasks = tasksOfUser(getuid());
  }
  return f;
}

uint64_t threadStackBytes() {
  // The C library's default: the stack limit when there is one, else 8 MiB.
  return limitOf(RLIMIT_STACK).value_or(uint64_t{8} << 20);
}

std::string shortageWords(Shortage s) {
  switch (s) {
    case Shortage::memory: return "out of memory (ulimit -v)";
    case Shortage::processes: return "too many processes (ulimit -u)";
    case Shortage::either: break;
  }
  return "out of memory or too many processes? (ulimit -v, ulimit -u)";
}
