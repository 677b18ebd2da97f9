#include "runtime/os/testing/memory_file_system.h"
#include "runtime/os/wait.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quiln;
using namespace quiln::os;

namespace {
std::span<const char> bytes(const char* s) { return {s, std::char_traits<char>::length(s)}; }
}  // namespace

TEST(MemoryFileSystem, InjectedFaults) {
  MemoryFileSystem fs;
  auto f = fs.open("/t/a.bin", {.create = true});
  ASSERT_TRUE(f.ok());
  fs.failWrite(2);
  EXPECT_TRUE((*f)->write(0, bytes("one")).ok());
  EXPECT_EQ((*f)->write(3, bytes("two")).code(), ErrorCode::Io);  // writes nothing
  EXPECT_TRUE((*f)->write(3, bytes("TWO")).ok());
  fs.failAfterBytes(4);
  Status full = (*f)->write(6, bytes("threefour"));
  EXPECT_EQ(full.code(), ErrorCode::Io);
  EXPECT_EQ(*fs.contents("/t/a.bin"), "oneTWOthre");  // the part that fitted
  fs.clearFaults();
  fs.refuseLocks(true);
  EXPECT_EQ((*f)->lock(10, 1, LockType::Write, true).code(), ErrorCode::Locked);
}

TEST(MemoryFileSystem, CrashKeepsOnlySyncedBytes) {
  MemoryFileSystem fs;
  {
    auto f = fs.open("/t/a.bin", {.create = true});
    ASSERT_TRUE((*f)->write(0, bytes("synced")).ok());
    ASSERT_TRUE((*f)->sync().ok());
    ASSERT_TRUE((*f)->write(0, bytes("lost!!")).ok());
    fs.crash();
    EXPECT_FALSE((*f)->write(0, bytes("x")).ok());  // the open died with the machine
  }
  EXPECT_EQ(*fs.contents("/t/a.bin"), "synced");
  EXPECT_EQ(fs.resolveNoCase("/T/A.BIN"), "/t/a.bin");
}

TEST(MemoryFileSystem, SharesAndLocksBelongToTheOpen) {
  MemoryFileSystem fs;
  auto a = fs.open("/t/a", {.create = true, .share = ShareMode::Shared});
  auto b = fs.open("/t/a", {.share = ShareMode::Shared});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(fs.open("/t/a", {.share = ShareMode::Exclusive}).status().code(), ErrorCode::Sharing);
  ASSERT_TRUE((*a)->lock(100, 1, LockType::Write, false).ok());
  EXPECT_EQ((*b)->lock(100, 1, LockType::Read, false).code(), ErrorCode::Locked);
  EXPECT_TRUE((*b)->lock(101, 1, LockType::Write, false).ok());
  // A waiting lock is granted when the holder lets go.
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE((*a)->unlock(100, 1).ok());
  });
  EXPECT_TRUE((*b)->lock(100, 1, LockType::Write, true).ok());
  holder.join();
}

TEST(WaitingLock, WaitsInSlicesAndTellsTheObserver) {
  struct Recorder : WaitObserver {
    std::vector<std::string> events;
    void waitBegins(const std::string& what) override { events.push_back("begin " + what); }
    void waitEnds() override { events.push_back("end"); }
  } recorder;
  setWaitObserver(&recorder);
  MemoryFileSystem fs;
  auto a = fs.open("/t/DATA.NTX", {.create = true});
  auto b = fs.open("/t/DATA.NTX", {});
  ASSERT_TRUE((*b)->lock(7, 1, LockType::Write, false).ok());
  EXPECT_TRUE(lockWaiting(**a, 8, 1, LockType::Write, "DATA.NTX").ok());  // free: no wait at all
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE((*b)->unlock(7, 1).ok());
  });
  EXPECT_TRUE(lockWaiting(**a, 7, 1, LockType::Write, "DATA.NTX").ok());
  holder.join();
  setWaitObserver(nullptr);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin DATA.NTX", "end"}));
}
