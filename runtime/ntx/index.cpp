// NTX index files: the public face over Index::Impl.
#include "runtime/ntx/index_impl.h"

#include "runtime/os/wait.h"

namespace quiln::ntx {

namespace {

// Release the index byte lock on every path out of an operation.
class LockRelease {
 public:
  // A null file means no lock was taken, as on an open that is not shared, and the destructor then
  // does nothing.
  explicit LockRelease(os::File* f) : f_(f) {}
  ~LockRelease() {
    if (f_) (void)f_->unlock(kIndexLockOffset, 1);
  }
  LockRelease(const LockRelease&) = delete;
  LockRelease& operator=(const LockRelease&) = delete;

 private:
  os::File* f_;
};

}  // namespace

Index::Index(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

Index::~Index() {
  // close() resets the file, so an index closed by hand is not closed twice; here the result of
  // the last flush is lost.
  if (d_ && d_->file) (void)close();
}

namespace {

// create() takes no byte lock while it builds, so a Shared request is built under Exclusive; None
// stays None.
os::ShareMode buildShare(os::ShareMode share) {
  return share == os::ShareMode::None ? os::ShareMode::None : os::ShareMode::Exclusive;
}

}  // namespace

// Checks its arguments before the open, because the open truncates the file. For a Shared request
// the building handle goes away at the end of the inner block, and only then does open() take the
// file again with the wanted mode.
Result<std::unique_ptr<Index>> Index::create(os::FileSystem& fs, const std::string& path, const IndexInfo& info,
                                             const KeyList& entries, os::ShareMode share) {
  if (info.keySize == 0 || info.keySize > kMaxKeySize)
    return Status(ErrorCode::Invalid, path + ": key size must be 1 to 256");
  // An empty list passes whatever its key size, since no key is copied from it.
  if (entries.keySize() != info.keySize && !entries.empty())
    return Status(ErrorCode::Invalid, path + ": keys are not of the index's key size");
  if (info.expression.empty()) return Status(ErrorCode::Invalid, path + ": key expression missing");
  {
    os::OpenOptions o;
    o.create = true;
    o.truncate = true;
    o.share = buildShare(share);
    auto f = fs.open(path, o);
    if (!f) return f.status();
    auto d = std::make_unique<Impl>();
    d->fs = &fs;
    d->file = std::move(*f);
    d->path = path;
    d->info = info;
    d->share = o.share;
    d->keySize = info.keySize;
    d->itemSize = uint16_t(info.keySize + 8);
    d->maxItem = maxItemsFor(info.keySize);
    d->slotBase = 2u * (d->maxItem + 2);
    d->sig = uint16_t(kSigDefault | (info.forExpression.empty() ? 0 : kSigForCondition));
    d->version = 1;
    if (auto s = d->bulkBuild(entries); !s) return s;
    if (share != os::ShareMode::Shared) return std::unique_ptr<Index>(new Index(std::move(d)));
  }
  return open(fs, path, share);
}

Result<std::unique_ptr<Index>> Index::open(os::FileSystem& fs, const std::string& path, os::ShareMode share,
                                           bool readOnly) {
  os::OpenOptions o;
  o.write = !readOnly;
  o.share = share;
  auto f = fs.open(path, o);
  if (!f) return f.status();
  auto d = std::make_unique<Impl>();
  d->fs = &fs;
  d->file = std::move(*f);
  d->path = path;
  d->share = share;
  d->readOnly = readOnly;
  if (share == os::ShareMode::Shared)
    if (auto s = os::lockWaiting(*d->file, kIndexLockOffset, 1, os::LockType::Read, d->path); !s) return d->ioError(s);
  // Declared after d, so on an error return it unlocks before d closes the file. On success the
  // Index has taken over the Impl and the file pointer still holds.
  LockRelease release(share == os::ShareMode::Shared ? d->file.get() : nullptr);
  auto size = d->file->size();
  if (!size) return d->ioError(size.status());
  char h[kPageSize];
  auto got = d->file->read(0, h);
  if (!got) return d->ioError(got.status());
  if (*got < kPageSize) return d->fault("file too short for an index header");
  // Counts whole pages only, so a file of 2.5 pages ends after page 2 for the pointer checks.
  if (auto s = d->parseHeader(h, *size / kPageSize * kPageSize); !s) return s;
  // The header words are read and written at every session: in place, where the disk allows.
  if (share == os::ShareMode::Shared) d->head = d->file->mapHead(kPageSize);
  return std::unique_ptr<Index>(new Index(std::move(d)));
}

// Closes the file even when the flush fails, and returns that failure. The flush needs the file
// and the cached pages, so both go after it; a second close() finds no file and gets the closed
// error.
Status Index::close() {
  if (!d_->file) return d_->closedError();
  // A broken index writes nothing more, and says so.
  Status s = d_->broken.ok() ? d_->flush() : d_->broken;
  d_->endAllHolds();
  d_->head = nullptr;
  d_->file.reset();
  d_->cache.release();
  d_->setEof();
  return s;
}

Status Index::flush() { return d_->flush(); }
const std::string& Index::path() const { return d_->path; }
const IndexInfo& Index::info() const { return d_->info; }
uint16_t Index::signature() const { return d_->sig; }
os::ShareMode Index::share() const { return d_->share; }

Status Index::rebuild(const KeyList& entries) {
  if (!d_->file) return d_->closedError();
  if (d_->share == os::ShareMode::Shared || d_->readOnly)
    return Status(ErrorCode::Invalid, d_->path + ": rebuilding an index needs an exclusive open");
  if (entries.keySize() != d_->keySize && !entries.empty())
    return Status(ErrorCode::Invalid, d_->path + ": keys are not of the index's key size");
  // Drops unwritten pages too, since the new tree replaces them. Clearing broken below lets a
  // rebuild recover an index that a failed change had shut.
  d_->dropCache();
  d_->setEof();
  d_->freeHead = 0;
  d_->headerChanged = false;
  d_->broken = {};
  // From here the file holds no usable tree until the build ends: a failure leaves it broken.
  Status s = d_->file->truncate(kPageSize);
  if (!s) s = d_->ioError(s);
  if (s) {
    // bulkBuild writes the header with the version it finds, so the bump comes first.
    d_->version = uint16_t(d_->version + 1);
    s = d_->bulkBuild(entries);
  }
  if (!s) d_->broken = s;
  return s;
}

Status Index::insert(std::string_view key, uint32_t recno) {
  // With the file closed the size test is passed over, so that writing() reports the closed index.
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  // changed is left true, so a repeated key in a unique index still ends as a change.
  return d_->writing([&](bool&) { return d_->insert(key, recno); });
}

Status Index::remove(std::string_view key, uint32_t recno) {
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  return d_->writing([&](bool& changed) {
    Status s = d_->remove(key, recno);
    // Only NotFound shows that the tree was left alone; another failure may have come after a page
    // was edited.
    changed = s.ok() || s.code() != ErrorCode::NotFound;
    return s;
  });
}

// Removes and inserts within one write session, so on a shared open no process that takes the
// index lock sees the record without a key. Equal keys return before a session starts, and when
// the old key is missing the new one is not inserted.
Status Index::update(std::string_view oldKey, std::string_view newKey, uint32_t recno) {
  if ((oldKey.size() != d_->keySize || newKey.size() != d_->keySize) && d_->file)
    return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  if (oldKey == newKey) return {};
  return d_->writing([&](bool& changed) {
    Status s = d_->remove(oldKey, recno);
    changed = s.code() != ErrorCode::NotFound;
    if (s) s = d_->insert(newKey, recno);
    return s;
  });
}

Result<bool> Index::seek(std::string_view key, bool soft, bool last) {
  return d_->reading([&] { return d_->seek(key, soft, last); });
}

Status Index::goTop() {
  return d_->reading([&] { return d_->goTop(); });
}

Status Index::goBottom() {
  return d_->reading([&] { return d_->goBottom(); });
}

Status Index::skip(int64_t n) {
  return d_->reading([&] { return d_->skip(n); });
}

// A miss returns false and leaves the cursor where locate() stopped.
Result<bool> Index::gotoKey(std::string_view key, uint32_t recno) {
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  return d_->reading([&]() -> Result<bool> {
    d_->atBof = false;
    // Already there, on a tree unchanged since (a walk that moves key by key).
    if (!d_->atEof && d_->stackSerial == d_->treeSerial && d_->curRecno == recno && d_->curKey == key) return true;
    bool found = false;
    if (auto s = d_->locate(key, recno, &found); !s) return s;
    return found;
  });
}

bool Index::eof() const { return d_->atEof; }
bool Index::bof() const { return d_->atBof; }
// At EOF this refers to emptyKey rather than curKey; otherwise the text changes when the cursor
// moves, so copy it to keep it.
const std::string& Index::currentKey() const { return d_->atEof ? d_->emptyKey : d_->curKey; }
uint32_t Index::currentRecno() const { return d_->atEof ? 0 : d_->curRecno; }

Result<uint64_t> Index::keyCount() {
  return d_->reading([&] { return d_->keyCount(); });
}

Result<uint64_t> Index::keyNumber(std::string_view key, uint32_t recno) {
  if (key.size() != d_->keySize && d_->file) return Status(ErrorCode::Invalid, d_->path + ": key of the wrong size");
  return d_->reading([&] {
    d_->atBof = false;
    return d_->keyNumber(key, recno);
  });
}

Result<bool> Index::gotoNumber(uint64_t number) {
  return d_->reading([&] {
    d_->atBof = false;
    return d_->gotoNumber(number);
  });
}

Result<VerifyReport> Index::verify() {
  return d_->reading([&] { return d_->verify(); });
}

}  // namespace quiln::ntx
