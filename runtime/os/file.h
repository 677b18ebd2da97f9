#pragma once
// The operating system behind one small interface: file bytes, the share lock of an open and
// byte-range locks that belong to the open file (not to the process), so two opens of one file in
// one process exclude each other exactly like two workstations.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/base/status.h"

namespace quiln::os {

enum class ShareMode { None, Shared, Exclusive };
enum class LockType { Read, Write };

struct OpenOptions {
  bool write = true;
  bool create = false;    // create when missing
  bool truncate = false;  // empty an existing file
  ShareMode share = ShareMode::None;
};

class File {
 public:
  virtual ~File() = default;
  virtual const std::string& path() const = 0;
  // Reads up to out.size() bytes at offset; fewer only at end of file.
  virtual Result<size_t> read(uint64_t offset, std::span<char> out) = 0;
  virtual Status write(uint64_t offset, std::span<const char> data) = 0;
  virtual Result<uint64_t> size() = 0;
  virtual Status truncate(uint64_t size) = 0;
  virtual Status sync() = 0;
  // Asks for bytes written so far to start for the disk now, so that a later sync() waits less; a
  // hint only, nothing is promised.
  virtual void startWriteback(uint64_t offset, uint64_t length) {
    (void)offset;
    (void)length;
  }
  // One try (wait = false) or wait until granted. Returns Locked when refused.
  virtual Status lock(uint64_t offset, uint64_t length, LockType type, bool wait) = 0;
  virtual Status unlock(uint64_t offset, uint64_t length) = 0;
  // The file's first `bytes` mapped into memory, shared: reads and writes there are what read()
  // and write() of every other open see at once (a local disk's page cache). nullptr where that
  // does not hold (network mounts) or is not offered; then use read() and write(). Writable only
  // when the file was opened for writing; valid while the file is open. The file must keep those
  // bytes: a header that no sharing program ever shortens.
  virtual char* mapHead(size_t bytes) {
    (void)bytes;
    return nullptr;
  }
  // Reads bytes the file is known to hold (as this open last saw its size, or wrote or read them)
  // from memory mapped from it, where mapHead's coherence holds: no system call. false when that
  // is not offered or the bytes lie beyond what is known; then use read(). A byte that cannot be
  // had (the file shortened by another program, a disk error) is an Io error, not a crash; one in
  // the file's last page that was cut away reads as zero, as a mapping shows it.
  virtual Result<bool> readInPlace(uint64_t offset, std::span<char> out) {
    (void)offset;
    (void)out;
    return false;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Sharing when the share lock is refused; NotFound when missing and not created.
  virtual Result<std::unique_ptr<File>> open(const std::string& path, const OpenOptions& options) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Replaces to when it exists. NotFound when from is missing.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // The existing file whose name matches path without regard to case (os::resolveNoCase on this
  // machine's disk by default).
  virtual std::string resolveNoCase(const std::string& path);
};

// The real file system of this machine.
FileSystem& localFileSystem();

}  // namespace quiln::os
