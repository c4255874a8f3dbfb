/*
 * Installs a seccomp BPF filter that loads the system call number, compares it with each listed
 * number, and on a match kills the whole process before the call runs; every other call is
 * allowed. The filter cannot be removed.
 */
#include "tests/support/kill_switch.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <vector>

namespace trelvo::testing {
namespace {

bool DieAtTheNextCallOf(const std::vector<unsigned>& calls) {
  std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  // Call i jumps over the calls after it and the allow to the kill.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The jump skips the comparisons after i plus the allow: with 3 calls, i=0 skips 3 and i=2
    // skips 1, each landing on the kill.
    const auto over = static_cast<unsigned char>(calls.size() - i);
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], over, 0));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without no_new_privs, an unprivileged process may not install a filter.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

bool DieAtTheNextRename() {
  return DieAtTheNextCallOf({
#ifdef __NR_rename
      __NR_rename,
#endif
      __NR_renameat, __NR_renameat2});
}

bool DieAtTheNextUnlink() {
  return DieAtTheNextCallOf({
#ifdef __NR_unlink
      __NR_unlink,
#endif
      __NR_unlinkat});
}

}  // namespace trelvo::testing
