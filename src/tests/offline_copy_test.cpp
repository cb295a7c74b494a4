/*
 * Exercises writing, reading and deleting the offline copy against real files, with links, folders
 * and damaged content placed in its way. The fixture points the commands at a data folder inside a
 * temporary root, and the tests then change that folder behind the commands' back. Answers are
 * checked together with what is left on the disk, since a failed write must keep the earlier copy
 * and leave no temporary file. The error texts compared here are those of a POSIX file system.
 */
#include "commands/offline_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes.h"
#include "temp_folder.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

// The commands over the real file backend in a folder of their own.
class OfflineCopy : public ::testing::Test {
 protected:
  fs::path folder() const { return base / "com.nuvrel.desktop"; }
  fs::path file() const { return folder() / "vault-cache.json"; }
  fs::path temporary() const { return folder() / "vault-cache.tmp"; }

  static void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Keeps just the permission bits, so 0600 can be compared directly. The zeroed struct makes a
  // failed stat read as 0, which matches none of the expected modes.
  static int mode(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }

  OfflineCopyCommands& cache() { return commands; }

  // Members are built in this order: base is derived from root, and commands takes dataDir and the
  // store that files points to, so they have to come first.
  testing::TempFolder root;
  // Nothing in the fixture creates these two levels, so the first command in a test has to make
  // the whole path.
  fs::path base = root / "deep" / "data";
  testing::FixedDataDir dataDir{Result<fs::path>(base)};
  std::unique_ptr<FileStore> files = createFileStore();
  OfflineCopyCommands commands{dataDir, *files, "com.nuvrel.desktop"};
};

TEST_F(OfflineCopy, AWriteNeverFollowsAPlantedLink) {
  ASSERT_TRUE(cache().write("first").ok());
  const fs::path victim = root / "victim";
  put(victim, "keep me");
  // A link at the temporary name that earlier versions opened without O_NOFOLLOW.
  fs::create_symlink(victim, temporary());
  ASSERT_TRUE(cache().write("second").ok());
  // Reading back "second" shows that the write succeeded despite the link, and the victim's
  // unchanged text shows that it did not go through it.
  EXPECT_EQ(*cache().read(), "second");
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  // Only the copy and the planted link: no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2);

  // The data folder itself replaced by a link to somewhere else.
  const fs::path elsewhere = root / "elsewhere";
  // The real folder has to be removed before a link can take its name. The empty target afterwards
  // proves that the refused write created nothing on the other side.
  fs::create_directory(elsewhere);
  fs::remove_all(folder());
  fs::create_directory_symlink(elsewhere, folder());
  EXPECT_EQ(cache().write("third").error().message, "the data folder is a link");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(OfflineCopy, WritesReadsAndDeletesWithUserOnlyPermissions) {
  // A missing copy is a null answer and not an error, while an empty copy, written further down,
  // reads back as an empty text.
  EXPECT_EQ(*cache().read(), nullptr);
  EXPECT_TRUE(fs::is_directory(folder())) << "the folder is created on every use";
  ASSERT_TRUE(cache().write(R"({"v":"عربي"})").ok());
  EXPECT_EQ(*cache().read(), R"({"v":"عربي"})");
  EXPECT_EQ(mode(folder()), 0700);
  EXPECT_EQ(mode(file()), 0600);
  EXPECT_FALSE(fs::exists(temporary()));

  ASSERT_TRUE(cache().write("").ok());
  EXPECT_EQ(*cache().read(), "");

  put(temporary(), "left over");
  ASSERT_TRUE(cache().remove().ok());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(temporary()));
  EXPECT_TRUE(cache().remove().ok()) << "missing files are not an error";
}

TEST_F(OfflineCopy, AWriteTruncatesALeftOverTemporaryFile) {
  ASSERT_TRUE(cache().write("x").ok());
  // The left-over is far longer than the new text: without truncation, "new" would be followed by
  // 997 bytes of z.
  put(temporary(), std::string(1000, 'z'));
  ASSERT_TRUE(cache().write("new").ok());
  EXPECT_EQ(*cache().read(), "new");
}

TEST_F(OfflineCopy, InvalidUtf8IsAnErrorAndAnOversizedFileReadsAsNull) {
  ASSERT_TRUE(cache().write("ok").ok());
  // C3 opens a two-byte character and 28 cannot continue it. The bytes are put straight into the
  // file, so it is the read that has to notice them.
  put(file(), "{\"v\":\"\xC3\x28\"}");
  Answer invalid = cache().read();
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().message, "stream did not contain valid UTF-8");

  // A sparse file: over the limit without writing 64 MiB.
  put(file(), "{}");
  // truncate also lengthens a file, filling it with zero bytes, which are valid UTF-8. One byte
  // over the limit therefore reads as null because of its size, and exactly the limit passes both
  // checks.
  ASSERT_EQ(truncate(file().c_str(), kMaxOfflineCopyBytes + 1), 0);
  EXPECT_EQ(*cache().read(), nullptr);
  ASSERT_EQ(truncate(file().c_str(), kMaxOfflineCopyBytes), 0);
  EXPECT_TRUE(cache().read().ok()) << "exactly the limit is read";
}

TEST_F(OfflineCopy, FailuresCarryTheFileSystemsTextAndKeepThePreviousCopy) {
  // The copy's place is taken by a folder: the write fails and leaves no temporary file.
  fs::create_directories(file() / "inside");
  Answer failed = cache().write("next");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Is a directory");
  // The one entry left is the folder standing in the copy's place.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
  fs::remove_all(file());

  ASSERT_TRUE(cache().write("previous").ok());
  // The temporary name of earlier versions taken by a folder: removing stops there.
  fs::create_directory(temporary());
  EXPECT_EQ(*cache().read(), "previous");
  Answer removeFailed = cache().remove();
  ASSERT_FALSE(removeFailed.ok());
  EXPECT_EQ(removeFailed.error().message, "Is a directory");
  EXPECT_TRUE(fs::exists(file())) << "the temporary file goes first; a failure stops there";
}

TEST_F(OfflineCopy, AFolderThatCannotBeCreatedIsAnError) {
  fs::create_directories(base);
  put(folder(), "a file where the folder belongs");
  // The three calls run while the list is built, before the loop body, and each has to fail by
  // itself.
  for (Answer answer : {cache().read(), cache().write("x"), cache().remove()}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, "Not a directory");
  }
  // When the data folder is unknown, its error passes through to the command's answer unchanged.
  testing::FixedDataDir missing{Error{"no local data folder"}};
  OfflineCopyCommands homeless(missing, *files, "com.nuvrel.desktop");
  EXPECT_EQ(homeless.read().error().message, "no local data folder");
}

}  // namespace
}  // namespace nuvrel
