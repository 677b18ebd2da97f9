#pragma once
// A file system held in memory, for tests that must see what the table, index and work-area code
// does when the disk says no: the Nth write fails, a write stops after so many bytes, a lock is
// refused, or the machine stops and every write not yet synced is lost.
//
// Share modes and byte-range locks behave like the real ones: they belong to one open, and two
// opens in one process exclude each other. A waiting lock waits on a condition, so threads may
// play workstations.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/os/file.h"

namespace quiln::os {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  Result<std::unique_ptr<File>> open(const std::string& path, const OpenOptions& options) override;
  bool exists(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  std::string resolveNoCase(const std::string& path) override;

  // Faults. Counting starts when the fault is set.
  void failWrite(int nth);                // the nth write from now fails, writing nothing
  void failAfterBytes(uint64_t bytes);    // writes stop after so many more bytes (a full disk)
  void failSync(bool fail);               // every sync fails while set
  void refuseLocks(bool refuse);          // every byte-range lock is refused (Locked)
  void clearFaults();
  int writes() const;                     // writes attempted since construction

  // The machine stops: every file goes back to what its last sync made durable (a file never
  // synced comes back empty; names, as created, removed and renamed, stay), and every open is
  // dropped.
  void crash();

  // Test access to the bytes.
  std::optional<std::string> contents(const std::string& path) const;
  void setContents(const std::string& path, std::string bytes);  // durable at once
  std::vector<std::string> files() const;

 private:
  friend class MemoryFile;
  struct Node;
  struct Range {
    const void* owner;
    uint64_t offset, length;
    LockType type;
  };
  struct Node {
    std::string data;
    std::string durable;
    int shared = 0, exclusive = 0;  // share modes of the opens
    std::vector<Range> locks;
    bool dropped = false;  // gone with a crash or a remove
  };

  Status writeFault(const std::string& path, uint64_t offset, std::string& data, std::span<const char> bytes);
  bool conflicts(const Node& n, const void* owner, uint64_t offset, uint64_t length, LockType type) const;

  mutable std::mutex mutex_;
  std::condition_variable lockReleased_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  int writeCount_ = 0;
  int failAtWrite_ = 0;  // absolute write number that fails; 0 none
  std::optional<uint64_t> bytesLeft_;
  bool failSync_ = false;
  bool refuseLocks_ = false;
};

}  // namespace quiln::os
