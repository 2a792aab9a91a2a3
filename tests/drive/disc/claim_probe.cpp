// The burn's claim on a real drive node, as another program sees it: run in
// a guest by qemu_burn_claim_test.sh.
//
// usage: claim_probe            the checks below, one line each
//        claim_probe --hold N   opens the drive 0:0:0's node with O_EXCL as
//                               other burners do, says "held", keeps it N s
//        claim_probe --lock N   takes an F_SETLK write lock on it instead
//        claim_probe --as UID PROGRAM ARGS...
//                               runs PROGRAM as that user (and group)
//
// Output of the checks ("other" is a second open of the node, with O_EXCL,
// as another burner makes it; "lock" a write lock from another process):
//   node PATH
//   listed other=ok|ERRNO-NAME          the listing handle takes no claim
//   claim ok|REASON
//   claimed other=... lock=... inquiry=ok|failed
//   released other=...
//   held-by-other claim=ok|REASON inquiry=ok|failed
//   locked-by-other claim=ok|REASON
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drive/CDROM.h"
#include "drive/Mmc.h"

using namespace zarn;

namespace {

const TDeviceAddress kDrive{0, 0, 0};

std::string ErrnoName(int error) {
  switch (error) {
    case 0:
      return "ok";
    case EBUSY:
      return "EBUSY";
    case EAGAIN:
      return "EAGAIN";
    case EACCES:
      return "EACCES";
    default:
      return std::to_string(error);
  }
}

// A second O_EXCL open of the node, closed again.
std::string OtherOpen(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) return ErrnoName(errno);
  ::close(fd);
  return "ok";
}

// The node opened for writing (as a write lock needs) and write-locked
// whole: 0, or errno (100 when it could not be opened).
int WriteLock(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 100;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

// A write lock tried from another process (locks are per process).
std::string OtherLock(const std::string& node) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(WriteLock(node));
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? ErrnoName(WEXITSTATUS(status)) : "killed";
}

std::string Inquiry(TCDROM& cdrom) {
  uint8_t data[36] = {};
  return cdrom.Send(kDrive, {mmc::kInquiry, 0, 0, 0, sizeof data, 0}, data, sizeof data, TDataDirection::In) ? "ok"
                                                                                                             : "failed";
}

std::string ClaimText(const std::string& why) { return why.empty() ? "ok" : why; }

int Hold(const std::string& node, bool lock, int seconds) {
  if (lock) {
    if (const int error = WriteLock(node); error != 0) {
      std::fprintf(stderr, "%s: cannot lock (%d)\n", node.c_str(), error);
      return 1;
    }
  } else if (::open(node.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC) < 0) {
    std::perror(node.c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  ::sleep(unsigned(seconds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--as") {
    const auto uid = uid_t(std::strtoul(argv[2], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
      std::perror("setuid");
      return 1;
    }
    ::execv(argv[3], argv + 3);
    std::perror(argv[3]);
    return 1;
  }
  TCDROM cdrom;
  cdrom.TimeOut_ExecSCSICommand = 60000;  // an emulated drive under TCG is slow
  const std::string node = cdrom.DevicePath(kDrive);
  if (node.empty()) {
    std::printf("no drive at 0:0:0\n");
    return 1;
  }
  if (argc == 3) return Hold(node, std::string(argv[1]) == "--lock", std::atoi(argv[2]));

  std::printf("node %s\n", node.c_str());
  std::printf("listed other=%s\n", OtherOpen(node).c_str());
  const std::string claim = cdrom.ClaimDevice(kDrive);
  std::printf("claim %s\n", ClaimText(claim).c_str());
  std::printf("claimed other=%s lock=%s inquiry=%s\n", OtherOpen(node).c_str(), OtherLock(node).c_str(),
              Inquiry(cdrom).c_str());
  cdrom.ReleaseDevice(kDrive);
  std::printf("released other=%s\n", OtherOpen(node).c_str());

  {
    const int holder = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
    const std::string why = cdrom.ClaimDevice(kDrive);
    if (why.empty()) cdrom.ReleaseDevice(kDrive);
    std::printf("held-by-other claim=%s inquiry=%s\n", ClaimText(why).c_str(), Inquiry(cdrom).c_str());
    if (holder >= 0) ::close(holder);
  }
  {
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      const char answer = WriteLock(node) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    char answer = 0;
    if (::read(ready[0], &answer, 1) != 1) answer = 'n';
    const std::string why = answer == 'y' ? cdrom.ClaimDevice(kDrive) : std::string("no lock taken");
    if (why.empty()) cdrom.ReleaseDevice(kDrive);
    std::printf("locked-by-other claim=%s\n", ClaimText(why).c_str());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return 0;
}
