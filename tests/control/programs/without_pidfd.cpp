// without-pidfd <program> [<argument>…]: runs the program where pidfd_open
// fails with ENOSYS, as on a kernel before 5.3 or in a sandbox whose system
// call filter does not know the call. The filter holds for the program and
// everything it starts. 125 when the filter cannot be put in place.
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: without-pidfd <program> [<argument>…]\n", stderr);
        return 125;
    }
    // The programs run here are of this machine's own architecture, so the
    // call's number alone tells it.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) {
        std::perror("without-pidfd: seccomp");
        return 125;
    }
    if (::syscall(SYS_pidfd_open, ::getpid(), 0) != -1 || errno != ENOSYS) {
        std::fputs("without-pidfd: pidfd_open still works\n", stderr);
        return 125;
    }
    ::execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
