#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "runtime/os/file.h"

using namespace quiln;
using namespace quiln::os;

namespace {
std::string tempFile(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("quiln_os_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto p = dir / name;
  std::filesystem::remove(p);
  return p.string();
}
}  // namespace

TEST(File, ReadWriteSizeTruncate) {
  auto path = tempFile("rw.bin");
  auto f = localFileSystem().open(path, {.write = true, .create = true});
  ASSERT_TRUE(f.ok()) << f.status().message();
  ASSERT_TRUE((*f)->write(3, std::span<const char>("abc", 3)).ok());
  EXPECT_EQ(*(*f)->size(), 6u);
  char buf[10] = {};
  EXPECT_EQ(*(*f)->read(3, std::span<char>(buf, 10)), 3u);  // short read at end of file
  EXPECT_EQ(std::string(buf, 3), "abc");
  ASSERT_TRUE((*f)->truncate(4).ok());
  EXPECT_EQ(*(*f)->size(), 4u);
}

TEST(File, MissingFileIsNotFound) {
  auto f = localFileSystem().open(tempFile("missing.bin"), {});
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.status().code(), ErrorCode::NotFound);
}

TEST(File, ShareModesExcludeWithinOneProcess) {
  auto path = tempFile("share.bin");
  auto shared1 = localFileSystem().open(path, {.create = true, .share = ShareMode::Shared});
  ASSERT_TRUE(shared1.ok());
  auto shared2 = localFileSystem().open(path, {.share = ShareMode::Shared});
  EXPECT_TRUE(shared2.ok());
  auto excl = localFileSystem().open(path, {.share = ShareMode::Exclusive});
  ASSERT_FALSE(excl.ok());
  EXPECT_EQ(excl.status().code(), ErrorCode::Sharing);
  shared1 = Status(ErrorCode::Invalid, "closed");
  shared2 = Status(ErrorCode::Invalid, "closed");
  EXPECT_TRUE(localFileSystem().open(path, {.share = ShareMode::Exclusive}).ok());
}

TEST(File, ByteLocksBelongToTheOpenFile) {
  auto path = tempFile("locks.bin");
  auto a = localFileSystem().open(path, {.create = true});
  auto b = localFileSystem().open(path, {});
  ASSERT_TRUE(a.ok() && b.ok());
  const uint64_t rec3 = 1'000'000'003;
  ASSERT_TRUE((*a)->lock(rec3, 1, LockType::Write, false).ok());
  EXPECT_EQ((*b)->lock(rec3, 1, LockType::Write, false).code(), ErrorCode::Locked);
  EXPECT_TRUE((*b)->lock(rec3 + 1, 1, LockType::Write, false).ok());
  {
    // Closing a third descriptor of the file must not drop a's lock (classic fcntl locks would).
    auto c = localFileSystem().open(path, {});
    ASSERT_TRUE(c.ok());
  }
  EXPECT_EQ((*b)->lock(rec3, 1, LockType::Write, false).code(), ErrorCode::Locked);
  ASSERT_TRUE((*a)->unlock(rec3, 1).ok());
  EXPECT_TRUE((*b)->lock(rec3, 1, LockType::Write, false).ok());
  // Read locks share.
  EXPECT_TRUE((*a)->lock(5, 1, LockType::Read, false).ok());
  EXPECT_TRUE((*b)->lock(5, 1, LockType::Read, false).ok());
}

TEST(File, ReadOnlyFolderIsNotInUse) {
  // A refused open that no waiting can mend is not reported as sharing (which callers retry).
  if (::geteuid() == 0) GTEST_SKIP() << "root opens any file";
  auto path = tempFile("readonly.bin");
  { auto f = localFileSystem().open(path, {.create = true}); ASSERT_TRUE(f.ok()); }
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  auto f = localFileSystem().open(path, {.write = true, .share = ShareMode::Shared});
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.status().code(), ErrorCode::Denied);
}

TEST(File, ShareModesAsByteRangeLocksOnNetworkMounts) {
  // The scheme network mounts get, forced here on a local disk: share modes exclude each other
  // the same way, and the record-lock bytes stay free.
  ::setenv("QUILN_SHARE_LOCKS", "range", 1);
  auto path = tempFile("share_range.bin");
  auto shared1 = localFileSystem().open(path, {.create = true, .share = ShareMode::Shared});
  auto shared2 = localFileSystem().open(path, {.share = ShareMode::Shared});
  ASSERT_TRUE(shared1.ok() && shared2.ok());
  EXPECT_EQ(localFileSystem().open(path, {.share = ShareMode::Exclusive}).status().code(), ErrorCode::Sharing);
  EXPECT_TRUE((*shared1)->lock(1'000'000'001, 1, LockType::Write, false).ok());
  EXPECT_TRUE((*shared2)->lock(4'294'967'295, 1, LockType::Write, false).ok());
  shared1 = Status(ErrorCode::Invalid, "closed");
  shared2 = Status(ErrorCode::Invalid, "closed");
  auto excl = localFileSystem().open(path, {.share = ShareMode::Exclusive});
  EXPECT_TRUE(excl.ok());
  EXPECT_EQ(localFileSystem().open(path, {.share = ShareMode::Shared}).status().code(), ErrorCode::Sharing);
  ::unsetenv("QUILN_SHARE_LOCKS");
}

TEST(File, AMappedHeadIsWhatEveryOtherOpenReadsAndWrites) {
  auto path = tempFile("head.bin");
  {
    auto f = localFileSystem().open(path, {.write = true, .create = true});
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE((*f)->write(0, std::span<const char>("0123456789", 10)).ok());
    EXPECT_EQ((*f)->mapHead(11), nullptr);  // longer than the file
  }
  auto mine = localFileSystem().open(path, {.write = true});
  auto other = localFileSystem().open(path, {.write = true});
  ASSERT_TRUE(mine.ok() && other.ok());
  char* head = (*mine)->mapHead(8);
  ASSERT_NE(head, nullptr);  // a local disk
  head[0] = 'X';
  char buf[8] = {};
  ASSERT_EQ(*(*other)->read(0, std::span<char>(buf, 8)), 8u);
  EXPECT_EQ(std::string(buf, 8), "X1234567");
  ASSERT_TRUE((*other)->write(1, std::span<const char>("Y", 1)).ok());
  EXPECT_EQ(head[1], 'Y');
  // Where the share modes take the network scheme, so does this: no mapping.
  ::setenv("QUILN_SHARE_LOCKS", "range", 1);
  auto net = localFileSystem().open(path, {.write = true});
  ::unsetenv("QUILN_SHARE_LOCKS");
  ASSERT_TRUE(net.ok());
  EXPECT_EQ((*net)->mapHead(8), nullptr);
}

TEST(File, InPlaceBytesAreWhatOtherOpensWroteUpToTheKnownEnd) {
  auto path = tempFile("inplace.bin");
  auto mine = localFileSystem().open(path, {.write = true, .create = true});
  auto other = localFileSystem().open(path, {.write = true});
  ASSERT_TRUE(mine.ok() && other.ok());
  const std::string page(8192, 'a');
  ASSERT_TRUE((*mine)->write(0, page).ok());
  char buf[4] = {};
  auto in = (*mine)->readInPlace(8190, std::span<char>(buf, 2));
  ASSERT_TRUE(in.ok() && *in);  // a local disk
  ASSERT_TRUE((*other)->write(5000, std::span<const char>("XYZ", 3)).ok());
  ASSERT_TRUE(*(*mine)->readInPlace(4999, std::span<char>(buf, 4)));
  EXPECT_EQ(std::string(buf, 4), "aXYZ");
  // Bytes another open added are not known here until the size says so (or a read reaches them).
  ASSERT_TRUE((*other)->write(8192, std::span<const char>("NEW", 3)).ok());
  EXPECT_FALSE(*(*mine)->readInPlace(8192, std::span<char>(buf, 3)));
  ASSERT_EQ(*(*mine)->size(), 8195u);
  ASSERT_TRUE(*(*mine)->readInPlace(8192, std::span<char>(buf, 3)));
  EXPECT_EQ(std::string(buf, 3), "NEW");
  // On network mounts (the same scheme as their share modes), never in place.
  ::setenv("QUILN_SHARE_LOCKS", "range", 1);
  auto net = localFileSystem().open(path, {.write = true});
  ::unsetenv("QUILN_SHARE_LOCKS");
  ASSERT_TRUE(net.ok() && (*net)->size().ok());
  EXPECT_FALSE(*(*net)->readInPlace(0, std::span<char>(buf, 1)));
}

TEST(File, BytesShortenedAwayUnderTheMappingAreAnErrorNotACrash) {
  auto path = tempFile("shortened.bin");
  auto mine = localFileSystem().open(path, {.write = true, .create = true});
  auto other = localFileSystem().open(path, {.write = true});
  ASSERT_TRUE(mine.ok() && other.ok());
  ASSERT_TRUE((*mine)->write(0, std::string(3 * 4096, 'r')).ok());
  char buf[8] = {};
  ASSERT_TRUE(*(*mine)->readInPlace(2 * 4096, std::span<char>(buf, 8)));
  ASSERT_TRUE((*other)->truncate(100).ok());  // a program that does not respect the share modes
  auto r = (*mine)->readInPlace(2 * 4096, std::span<char>(buf, 8));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code(), ErrorCode::Io);
  // What this open knew is forgotten: the next try goes to the file and finds its real end.
  EXPECT_FALSE(*(*mine)->readInPlace(2 * 4096, std::span<char>(buf, 8)));
  EXPECT_EQ(*(*mine)->read(2 * 4096, std::span<char>(buf, 8)), 0u);
}

TEST(FileDeathTest, ABusFaultOutsideTheGuardStillEndsTheProgram) {
  auto path = tempFile("bus.bin");
  auto ended = [](int status) {  // by the fault itself, or by a sanitizer's report of it
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  };
  EXPECT_EXIT(
      {
        auto f = localFileSystem().open(path, {.write = true, .create = true});
        char c = 0;
        if (!f.ok() || !(*f)->write(0, std::span<const char>("x", 1)).ok() ||
            !*(*f)->readInPlace(0, std::span<char>(&c, 1)))  // the guard is in place from here
          std::_Exit(0);
        int fd = ::open(path.c_str(), O_RDONLY);
        auto* p = static_cast<volatile char*>(::mmap(nullptr, 2 * 4096, PROT_READ, MAP_SHARED, fd, 0));
        c = p[4096];  // past the end of the file
        std::_Exit(0);
      },
      ended, "");
}
