#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/os/file.h"
#include "runtime/os/path.h"

namespace quiln::os {

namespace {

std::string errorText(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Where the share mode of an open lives on a network mount: one byte past every record-lock
// scheme's range (the highest ends at 2^32 - 1), taken as an OFD byte-range lock, read for a shared
// open and write for an exclusive one. No program reads or writes there, so the mandatory
// byte-range locks of an SMB share stop no one's I/O.
constexpr off_t kShareByte = off_t{1} << 32;

bool rangeShareLocks(int fd) {
  if (const char* forced = std::getenv("QUILN_SHARE_LOCKS"); forced && *forced) {
    if (std::strcmp(forced, "range") == 0) return true;
    if (std::strcmp(forced, "flock") == 0) return false;
  }
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xFF534D42UL:  // cifs
    case 0xFE534D42UL:  // smb3
    case 0x517BUL:      // smbfs
    case 0x6969UL:      // nfs
      return true;
    default:
      return false;
  }
}

// Whether memory mapped from the file shows other processes' writes at once and theirs ours: a
// local file system's page cache. Not on network mounts, and not where the share modes are forced
// to the network scheme (tests of it).
bool coherentMapping(int fd) {
  if (const char* forced = std::getenv("QUILN_SHARE_LOCKS"); forced && std::strcmp(forced, "range") == 0) return false;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xFF534D42UL:  // cifs
    case 0xFE534D42UL:  // smb3
    case 0x517BUL:      // smbfs
    case 0x6969UL:      // nfs
    case 0x65735546UL:  // fuse
    case 0x01021997UL:  // 9p
    case 0x00C36400UL:  // ceph
    case 0x5346414FUL:  // afs
    case 0x564CUL:      // ncp
      return false;
    default:
      return true;
  }
}

// A copy from a file mapping meets a bus fault where the bytes cannot be had: a page past
// the file's end (another program shortened it) or one the disk cannot read. Such a copy runs
// under this guard and reports the fault instead of ending the program; any other bus fault goes
// to whatever handled it before.
thread_local sigjmp_buf* volatile tFaultJump = nullptr;
struct sigaction gEarlierBusAction {};

void onBusFault(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = tFaultJump) {
    tFaultJump = nullptr;
    siglongjmp(*jump, 1);  // SA_NODEFER left the signal unblocked: no mask to restore
  }
  const struct sigaction& earlier = gEarlierBusAction;
  if ((earlier.sa_flags & SA_SIGINFO) && earlier.sa_sigaction) {
    earlier.sa_sigaction(sig, info, context);
    return;
  }
  if (!(earlier.sa_flags & SA_SIGINFO) && earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
    earlier.sa_handler(sig);
    return;
  }
  // The default action: the faulting access runs again and ends the program as it would have.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &dfl, nullptr);
}

void installBusGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBusFault;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &gEarlierBusAction);
  });
}

// false when the copy met a bus fault. The jump buffer keeps no signal mask: saving one would
// cost the system call the mapping is there to save.
bool guardedCopy(void* to, const void* from, size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  tFaultJump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tFaultJump = nullptr;
  return true;
}

// Address room for a whole table file: every lock scheme's records end below 4 GiB. Pages are
// mapped only when touched.
constexpr uint64_t kBodyMapBytes = sizeof(void*) >= 8 ? uint64_t{1} << 32 : 0;

// Takes the share mode of an open: Sharing when another open's mode excludes it.
Status takeShareMode(int fd, ShareMode share, const std::string& path) {
  if (share == ShareMode::None) return {};
  if (rangeShareLocks(fd)) {
    struct flock fl {};
    fl.l_type = share == ShareMode::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareByte;
    fl.l_len = 1;
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return {};
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EACCES) return Status(ErrorCode::Sharing, "file is in use: " + path);
      return Status(ErrorCode::Io, errorText("cannot take the share lock of", path, err));
    }
  }
  // Share modes as xBase programs on Linux emulate them on a local disk: flock on the whole file.
  const int op = (share == ShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (::flock(fd, op) == 0) return {};
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) return Status(ErrorCode::Sharing, "file is in use: " + path);
    return Status(ErrorCode::Io, errorText("cannot take the share lock of", path, err));
  }
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable)
      : fd_(fd), path_(std::move(path)), writable_(writable), coherent_(coherentMapping(fd)) {}
  ~PosixFile() override {
    if (head_) ::munmap(head_, headBytes_);
    if (body_) ::munmap(body_, kBodyMapBytes);
    ::close(fd_);  // drops the share lock and every OFD lock of this open
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  const std::string& path() const override { return path_; }

  Result<size_t> read(uint64_t offset, std::span<char> out) override {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status(ErrorCode::Io, errorText("cannot read", path_, errno));
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    known_ = std::max(known_, offset + done);
    return done;
  }

  Status write(uint64_t offset, std::span<const char> data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status(ErrorCode::Io, errorText("cannot write", path_, errno));
      }
      done += static_cast<size_t>(n);
    }
    known_ = std::max(known_, offset + data.size());
    return {};
  }

  Result<uint64_t> size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status(ErrorCode::Io, errorText("cannot stat", path_, errno));
    known_ = static_cast<uint64_t>(st.st_size);
    return known_;
  }

  Status truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      return Status(ErrorCode::Io, errorText("cannot truncate", path_, errno));
    known_ = size;
    return {};
  }

  void startWriteback(uint64_t offset, uint64_t length) override {
#ifdef __linux__
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
  }

  Status sync() override {
    if (::fdatasync(fd_) != 0) return Status(ErrorCode::Io, errorText("cannot sync", path_, errno));
    return {};
  }

  Status lock(uint64_t offset, uint64_t length, LockType type, bool wait) override {
    struct flock fl {};
    fl.l_type = type == LockType::Read ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    for (;;) {
      if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return {};
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return Status(ErrorCode::Locked, "locked: " + path_);
      return Status(ErrorCode::Io, errorText("cannot lock", path_, errno));
    }
  }

  Status unlock(uint64_t offset, uint64_t length) override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return Status(ErrorCode::Io, errorText("cannot unlock", path_, errno));
    return {};
  }

  char* mapHead(size_t bytes) override {
    if (head_) return bytes <= headBytes_ ? static_cast<char*>(head_) : nullptr;
    if (bytes == 0 || !coherent_) return nullptr;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < bytes) return nullptr;
    void* p = ::mmap(nullptr, bytes, writable_ ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    head_ = p;
    headBytes_ = bytes;
    return static_cast<char*>(head_);
  }

  Result<bool> readInPlace(uint64_t offset, std::span<char> out) override {
    char* base = body(offset, out.size());
    if (!base) return false;
    if (!guardedCopy(out.data(), base + offset, out.size())) return faultAt(offset);
    return true;
  }

 private:
  // The mapping of the whole file when [offset, offset + n) lies in what the file is known to
  // hold; mapped at the first such use.
  char* body(uint64_t offset, size_t n) {
    if (offset + n > known_ || offset + n > kBodyMapBytes) return nullptr;
    if (!body_) {
      if (bodyTried_ || !coherent_ || kBodyMapBytes == 0) return nullptr;
      bodyTried_ = true;
      void* p = ::mmap(nullptr, kBodyMapBytes, PROT_READ, MAP_SHARED | MAP_NORESERVE, fd_, 0);
      if (p == MAP_FAILED) return nullptr;
      installBusGuard();
      body_ = static_cast<char*>(p);
    }
    return body_;
  }

  Status faultAt(uint64_t offset) {
    known_ = 0;  // ask the file again before the next byte in place
    return Status(ErrorCode::Io, "cannot read " + path_ + " at byte " + std::to_string(offset) +
                                     ": the file is shorter than it was or the disk cannot read it");
  }

  int fd_;
  std::string path_;
  bool writable_;
  bool coherent_;
  void* head_ = nullptr;
  size_t headBytes_ = 0;
  uint64_t known_ = 0;  // bytes the file has had for certain (it only grows while shared)
  char* body_ = nullptr;
  bool bodyTried_ = false;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, const OpenOptions& o) override {
    int flags = (o.write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (o.create) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      int err = errno;
      // Only a share lock refused is "in use"; a permission or a read-only disk is not, and
      // trying again would wait for ever.
      ErrorCode code = err == ENOENT ? ErrorCode::NotFound
                       : (err == EACCES || err == EPERM || err == EROFS) ? ErrorCode::Denied
                                                                          : ErrorCode::Io;
      return Status(code, errorText("cannot open", path, err));
    }
    if (Status st = takeShareMode(fd, o.share, path); !st) {
      ::close(fd);
      return st;
    }
    if (o.truncate && ::ftruncate(fd, 0) != 0) {
      int err = errno;
      ::close(fd);
      return Status(ErrorCode::Io, errorText("cannot truncate", path, err));
    }
    return std::unique_ptr<File>(new PosixFile(fd, path, o.write));
  }

  bool exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Status(ErrorCode::Io, errorText("cannot remove", path, errno));
    return {};
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0)
      return Status(errno == ENOENT ? ErrorCode::NotFound : ErrorCode::Io, errorText("cannot rename", from, errno));
    return {};
  }
};

}  // namespace

std::string FileSystem::resolveNoCase(const std::string& path) { return os::resolveNoCase(path); }

FileSystem& localFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace quiln::os
