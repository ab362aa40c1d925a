// Runs a program with socket() limited to some address families, as systemd's
// RestrictAddressFamilies= does for a unit: a socket of any other family fails with
// EAFNOSUPPORT. Lets the tests run the monitor service under its unit's restriction where no
// systemd runs.
// Usage: restrict-families FAMILY[,FAMILY...] PROGRAM [ARGS...]
//        FAMILY: AF_UNIX, AF_NETLINK, AF_INET or AF_INET6

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#if defined(__x86_64__)
constexpr unsigned Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned Arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned Arch = AUDIT_ARCH_ARM;
#else
#error "restrict-families knows no seccomp architecture for this machine"
#endif

namespace {

int Family(const std::string& Name) {
    if (Name == "AF_UNIX")
        return AF_UNIX;
    if (Name == "AF_NETLINK")
        return AF_NETLINK;
    if (Name == "AF_INET")
        return AF_INET;
    if (Name == "AF_INET6")
        return AF_INET6;
    return -1;
}

sock_filter Statement(unsigned short Code, unsigned K) {
    return BPF_STMT(Code, K);
}
sock_filter Jump(unsigned short Code, unsigned K, unsigned char True, unsigned char False) {
    return BPF_JUMP(Code, K, True, False);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: restrict-families FAMILY[,FAMILY...] PROGRAM [ARGS...]\n");
        return 2;
    }
    std::vector<int> Allowed;
    std::istringstream Names(argv[1]);
    for (std::string Name; std::getline(Names, Name, ',');) {
        const int F = Family(Name);
        if (F < 0) {
            std::fprintf(stderr, "restrict-families: unknown address family %s\n", Name.c_str());
            return 2;
        }
        Allowed.push_back(F);
    }

    const unsigned Allow = SECCOMP_RET_ALLOW;
    const unsigned Refuse = SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA);
    std::vector<sock_filter> Program = {
        // Another architecture's system call numbers mean other calls: refuse them all.
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
        Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0),
        Statement(BPF_RET | BPF_K, Allow),
        // The family, socket()'s first argument (the low half of the 64-bit slot).
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    };
    for (const int F : Allowed) {
        Program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(F), 0, 1));
        Program.push_back(Statement(BPF_RET | BPF_K, Allow));
    }
    Program.push_back(Statement(BPF_RET | BPF_K, Refuse));

    const sock_fprog Filter = {static_cast<unsigned short>(Program.size()), Program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) != 0) {
        std::fprintf(stderr, "restrict-families: cannot install the filter: %s\n",
                     std::strerror(errno));
        return 1;
    }
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "restrict-families: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
