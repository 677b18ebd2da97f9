#include "runtime/os/testing/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "runtime/text/casefold.h"

namespace quiln::os {

class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Node> node, std::string path, bool write,
             ShareMode share)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)), write_(write), share_(share) {}

  ~MemoryFile() override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    auto& locks = node_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(), [&](const auto& r) { return r.owner == this; }),
                locks.end());
    if (!node_->dropped) {
      if (share_ == ShareMode::Shared) --node_->shared;
      if (share_ == ShareMode::Exclusive) --node_->exclusive;
    }
    fs_.lockReleased_.notify_all();
  }

  const std::string& path() const override { return path_; }

  Result<size_t> read(uint64_t offset, std::span<char> out) override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    if (node_->dropped) return Status(ErrorCode::Io, "cannot read " + path_ + ": file is gone");
    const std::string& d = node_->data;
    if (offset >= d.size()) return size_t{0};
    size_t n = std::min<uint64_t>(out.size(), d.size() - offset);
    std::memcpy(out.data(), d.data() + offset, n);
    return n;
  }

  Status write(uint64_t offset, std::span<const char> data) override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    if (node_->dropped) return Status(ErrorCode::Io, "cannot write " + path_ + ": file is gone");
    if (!write_) return Status(ErrorCode::Io, "cannot write " + path_ + ": open for reading");
    return fs_.writeFault(path_, offset, node_->data, data);
  }

  Result<uint64_t> size() override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    return static_cast<uint64_t>(node_->data.size());
  }

  Status truncate(uint64_t size) override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    if (!write_) return Status(ErrorCode::Io, "cannot truncate " + path_ + ": open for reading");
    node_->data.resize(size, '\0');
    return {};
  }

  Status sync() override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    if (fs_.failSync_) return Status(ErrorCode::Io, "cannot sync " + path_ + ": injected fault");
    if (!node_->dropped) node_->durable = node_->data;
    return {};
  }

  Status lock(uint64_t offset, uint64_t length, LockType type, bool wait) override {
    std::unique_lock<std::mutex> guard(fs_.mutex_);
    if (fs_.refuseLocks_) return Status(ErrorCode::Locked, "locked: " + path_);
    while (fs_.conflicts(*node_, this, offset, length, type)) {
      if (!wait) return Status(ErrorCode::Locked, "locked: " + path_);
      fs_.lockReleased_.wait(guard);
    }
    release(offset, length);  // a new lock over the same bytes replaces the old one, as with fcntl
    node_->locks.push_back({this, offset, length, type});
    return {};
  }

  Status unlock(uint64_t offset, uint64_t length) override {
    std::lock_guard<std::mutex> guard(fs_.mutex_);
    release(offset, length);
    fs_.lockReleased_.notify_all();
    return {};
  }

 private:
  // Drops this open's locks inside the range, cutting the ones that overlap its edges.
  void release(uint64_t offset, uint64_t length) {
    std::vector<MemoryFileSystem::Range> kept;
    const uint64_t end = offset + length;
    for (const auto& r : node_->locks) {
      const uint64_t rEnd = r.offset + r.length;
      if (r.owner != this || rEnd <= offset || r.offset >= end) {
        kept.push_back(r);
        continue;
      }
      if (r.offset < offset) kept.push_back({r.owner, r.offset, offset - r.offset, r.type});
      if (rEnd > end) kept.push_back({r.owner, end, rEnd - end, r.type});
    }
    node_->locks = std::move(kept);
  }

  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  std::string path_;
  bool write_;
  ShareMode share_;
};

MemoryFileSystem::MemoryFileSystem() = default;
MemoryFileSystem::~MemoryFileSystem() = default;

Status MemoryFileSystem::writeFault(const std::string& path, uint64_t offset, std::string& data,
                                    std::span<const char> bytes) {
  ++writeCount_;
  if (failAtWrite_ != 0 && writeCount_ == failAtWrite_)
    return Status(ErrorCode::Io, "cannot write " + path + ": injected fault");
  size_t n = bytes.size();
  bool full = false;
  if (bytesLeft_) {
    if (*bytesLeft_ < n) {
      n = static_cast<size_t>(*bytesLeft_);
      full = true;
    }
    *bytesLeft_ -= n;
  }
  if (data.size() < offset + n) data.resize(offset + n, '\0');
  std::memcpy(data.data() + offset, bytes.data(), n);
  if (full) return Status(ErrorCode::Io, "cannot write " + path + ": no space left on device");
  return {};
}

bool MemoryFileSystem::conflicts(const Node& n, const void* owner, uint64_t offset, uint64_t length,
                                 LockType type) const {
  for (const Range& r : n.locks) {
    if (r.owner == owner) continue;
    if (r.offset + r.length <= offset || offset + length <= r.offset) continue;
    if (type == LockType::Read && r.type == LockType::Read) continue;
    return true;
  }
  return false;
}

Result<std::unique_ptr<File>> MemoryFileSystem::open(const std::string& path, const OpenOptions& o) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    if (!o.create) return Status(ErrorCode::NotFound, "cannot open " + path + ": No such file or directory");
    it = nodes_.emplace(path, std::make_shared<Node>()).first;
  }
  Node& n = *it->second;
  if (o.share == ShareMode::Exclusive && (n.shared > 0 || n.exclusive > 0))
    return Status(ErrorCode::Sharing, "file is in use: " + path);
  if (o.share == ShareMode::Shared && n.exclusive > 0) return Status(ErrorCode::Sharing, "file is in use: " + path);
  if (o.share == ShareMode::Shared) ++n.shared;
  if (o.share == ShareMode::Exclusive) ++n.exclusive;
  if (o.truncate) n.data.clear();
  return std::unique_ptr<File>(new MemoryFile(*this, it->second, path, o.write, o.share));
}

bool MemoryFileSystem::exists(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  return nodes_.count(path) != 0;
}

Status MemoryFileSystem::remove(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  nodes_.erase(path);
  return {};
}

Status MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = nodes_.find(from);
  if (it == nodes_.end()) return Status(ErrorCode::NotFound, "cannot rename " + from + ": No such file");
  auto node = it->second;
  nodes_.erase(it);
  if (auto old = nodes_.find(to); old != nodes_.end()) old->second->dropped = true;
  nodes_[to] = std::move(node);
  return {};
}

std::string MemoryFileSystem::resolveNoCase(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (nodes_.count(path)) return path;
  for (const auto& [name, node] : nodes_)
    if (text::equalsNoCase(name, path)) return name;
  return path;
}

void MemoryFileSystem::failWrite(int nth) {
  std::lock_guard<std::mutex> guard(mutex_);
  failAtWrite_ = nth > 0 ? writeCount_ + nth : 0;
}

void MemoryFileSystem::failAfterBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  bytesLeft_ = bytes;
}

void MemoryFileSystem::failSync(bool fail) {
  std::lock_guard<std::mutex> guard(mutex_);
  failSync_ = fail;
}

void MemoryFileSystem::refuseLocks(bool refuse) {
  std::lock_guard<std::mutex> guard(mutex_);
  refuseLocks_ = refuse;
}

void MemoryFileSystem::clearFaults() {
  std::lock_guard<std::mutex> guard(mutex_);
  failAtWrite_ = 0;
  bytesLeft_.reset();
  failSync_ = refuseLocks_ = false;
}

int MemoryFileSystem::writes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return writeCount_;
}

void MemoryFileSystem::crash() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto& [name, node] : nodes_) {
    auto fresh = std::make_shared<Node>();
    fresh->data = node->durable;
    fresh->durable = node->durable;
    node->dropped = true;
    node = std::move(fresh);
  }
  lockReleased_.notify_all();
}

std::optional<std::string> MemoryFileSystem::contents(const std::string& path) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return std::nullopt;
  return it->second->data;
}

void MemoryFileSystem::setContents(const std::string& path, std::string bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto& node = nodes_[path];
  if (!node) node = std::make_shared<Node>();
  node->data = bytes;
  node->durable = std::move(bytes);
}

std::vector<std::string> MemoryFileSystem::files() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, node] : nodes_) out.push_back(name);
  return out;
}

}  // namespace quiln::os
