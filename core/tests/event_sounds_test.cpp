/*
 * Checks which files EventSounds hands to the player, using a fake that records requests. Each
 * test gets its own folder tree, with numbered sounds under the table folder and the login loop
 * under the work folder, which becomes the current directory. The tests vary the setting, call
 * TSOUND or playLoginLoop, and then inspect the recorded paths and wait flags.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/event_sounds.h"
#include "core/settings.h"
#include "platform/fakes/fake_sound.h"
#include "runtime/testing/support.h"

namespace quiln::core {
namespace {
namespace fs = std::filesystem;

class EventSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    root = fs::temp_directory_path() / ("quiln_sounds_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Case differs from "sounds\TSound02.wav" on purpose: sites spell names as they like.
    touch(root / "table" / "Sounds" / "tsound02.WAV");
    touch(root / "table" / "Sounds" / "TSound09.wav");
    touch(root / "work" / "SOUNDS" / "Loop1.wav");
    // The blanks around the folder are deliberate: the paths expected below match only if the
    // lookup drops them.
    settings.CDRV1 = "  " + (root / "table").string() + "/ ";
    inWork.emplace(root / "work");
  }
  void TearDown() override {
    inWork.reset();
    fs::remove_all(root);
  }
  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "RIFF";
  }

  fs::path root;
  std::optional<quiln::testing::WorkingDirectory> inWork;
  Settings settings;
  platform::FakeSound sound;
};

TEST_F(EventSoundsTest, SoundYesPlaysExistingFilesOnly) {
  for (const char* on : {"Y", "Yes"}) {
    settings.CSOUND = on;
    // Both rounds share the fake, so without this the second round would count four sounds.
    sound.played.clear();
    EventSounds sounds(settings, sound);
    // TSOUND answers true even for a missing file, so only the fake's record tells what was
    // played.
    EXPECT_TRUE(sounds.TSOUND(2));
    EXPECT_TRUE(sounds.TSOUND(9, 0));
    EXPECT_TRUE(sounds.TSOUND(3));  // no such file: silent
    ASSERT_EQ(sound.played.size(), 2u) << on;
    EXPECT_EQ(fs::path(sound.played[0].path), root / "table" / "Sounds" / "tsound02.WAV");
    EXPECT_FALSE(sound.played[0].wait);
    EXPECT_EQ(fs::path(sound.played[1].path), root / "table" / "Sounds" / "TSound09.wav");
    EXPECT_TRUE(sound.played[1].wait);  // wait given as 0: to its end
  }
}

TEST_F(EventSoundsTest, SoundOtherThanYesPlaysNothingButTheLoginLoopStillPlays) {
  // Just a capital Y in first place turns sounds on, so "y" and " Y" belong to the off cases.
  for (const char* off : {"N", "", "y", " Y"}) {
    settings.CSOUND = off;
    sound.played.clear();
    EventSounds sounds(settings, sound);
    for (int n = 1; n <= 12; ++n) EXPECT_TRUE(sounds.TSOUND(n, 0));
    EXPECT_TRUE(sound.played.empty()) << '"' << off << '"';
    sounds.playLoginLoop();
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(fs::path(sound.played[0].path).filename(), "Loop1.wav");
    EXPECT_FALSE(sound.played[0].wait);
  }
}

TEST_F(EventSoundsTest, LoginLoopMissingPlaysNothing) {
  fs::remove(root / "work" / "SOUNDS" / "Loop1.wav");
  EventSounds sounds(settings, sound);
  sounds.playLoginLoop();
  EXPECT_TRUE(sound.played.empty());
}

}  // namespace
}  // namespace quiln::core
