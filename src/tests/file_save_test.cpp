#include "commands/file_save.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>

#include "base/base64.h"
#include "fakes.h"
#include "temp_folder.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

std::string base64(std::string_view bytes) { return encodeBase64(bytes); }

// "file_save" through the registered command, over the real file backend in a folder of its own
// and a save dialog that answers from the test.
class FileSave : public ::testing::Test {
 protected:
  Answer save(std::string_view name, std::string_view bytes) {
    return host.send("file_save", {{"name", name}, {"data", base64(bytes)}});
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static int mode(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  size_t entries() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()));
  }

  testing::TempFolder root;
  testing::FakeHost host;
};

TEST_F(FileSave, WritesTheChosenFileForTheUserOnlyAndAnswersItsPath) {
  const fs::path target = root / "export.json";
  host.saver.answer = target;
  const std::string bytes("{\"x\":1}\n\0\xff", 10);
  Answer answer = save("nuvrel-export.json", bytes);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(*answer, Json(target.string()));
  EXPECT_EQ(host.saver.suggested, std::vector<std::string>{"nuvrel-export.json"});
  EXPECT_EQ(contents(target), bytes);
  EXPECT_EQ(mode(target), 0600);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileSave, ReplacingAFileOpenToOthersLeavesItReadableByTheUserOnly) {
  const fs::path target = root / "passwords.csv";
  std::ofstream(target) << "an older, longer export that must go away entirely";
  fs::permissions(target, fs::perms(0644));
  host.saver.answer = target;
  ASSERT_TRUE(save("passwords.csv", "name,url\n").ok());
  EXPECT_EQ(contents(target), "name,url\n");
  EXPECT_EQ(mode(target), 0600);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileSave, ACancelWritesNothing) {
  host.saver.answer.reset();
  Answer answer = save("passwords.csv", "secret");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json("cancelled"));
  EXPECT_EQ(entries(), 0u);
}

TEST_F(FileSave, AFailedWriteKeepsWhatWasThereAndLeavesNoTemporary) {
  // A folder of that name cannot be replaced by a file, not even by root: the rename fails after
  // the data was written to the temporary file.
  const fs::path target = root / "export.json";
  fs::create_directory(target);
  std::ofstream(target / "keep") << "old";
  host.saver.answer = target;
  Answer answer = save("export.json", "new");
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().message.starts_with("cannot write the file: "))
      << answer.error().message;
  EXPECT_EQ(contents(target / "keep"), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileSave, AMissingFolderIsAnErrorAndNothingIsMade) {
  host.saver.answer = root / "gone" / "export.json";
  Answer answer = save("export.json", "data");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "cannot write the file: No such file or directory");
  EXPECT_EQ(entries(), 0u);
}

TEST_F(FileSave, ADialogAnswerThatIsNoFileIsRefused) {
  for (const fs::path& answer : {fs::path("relative.csv"), root / ""}) {
    host.saver.answer = answer;
    Answer saved = save("export.csv", "data");
    ASSERT_FALSE(saved.ok()) << answer;
    EXPECT_EQ(saved.error().message, "the chosen place is not a file");
  }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(FileSave, ADialogFailureIsTheAnswer) {
  host.saver.failure = "the chosen place is not a local file";
  Answer answer = save("export.csv", "data");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "the chosen place is not a local file");
}

// Bad arguments are refused before the dialog shows.
TEST_F(FileSave, BadArgumentsAreRefusedBeforeTheDialog) {
  const std::string longest(255, 'a');
  const std::string noChars =
      "name must not contain control characters or any of / \\ : * ? \" < > |";
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"name", "x.csv"}}, "missing argument \"data\" for command \"file_save\""},
      {{{"data", ""}}, "missing argument \"name\" for command \"file_save\""},
      {{{"name", 7}, {"data", ""}}, "argument \"name\" of command \"file_save\" must be a text"},
      {{{"name", "x.csv"}, {"data", Json::array({1, 2})}},
       "argument \"data\" of command \"file_save\" must be a text"},
      {{{"name", ""}, {"data", ""}}, "name is empty"},
      {{{"name", longest + "a"}, {"data", ""}}, "name must be at most 255 bytes, got 256"},
      {{{"name", "\xc3\x28.csv"}, {"data", ""}}, "name is not valid UTF-8"},
      {{{"name", ".bashrc"}, {"data", ""}}, "name must not start with a dot"},
      {{{"name", "export.csv "}, {"data", ""}}, "name must not end with a space"},
      {{{"name", "../x.csv"}, {"data", ""}}, "name must not start with a dot"},
      {{{"name", "dir/x.csv"}, {"data", ""}}, noChars},
      {{{"name", "dir\\x.csv"}, {"data", ""}}, noChars},
      {{{"name", "a\nb.csv"}, {"data", ""}}, noChars},
      {{{"name", "a:b.csv"}, {"data", ""}}, noChars},
      {{{"name", "x.csv"}, {"data", "not base64!"}}, "data must be base64"},
      {{{"name", "x.csv"}, {"data", "QUJD RA=="}}, "data must be base64"},
      {{{"name", "x.csv"}, {"data", std::string(69905068 + 4, 'A')}},
       "data must be at most 52428800 bytes"},
      // As long as the limit's encoding, unpadded: a byte more than the limit.
      {{{"name", "x.csv"}, {"data", base64(std::string(52428801, 'x'))}},
       "data must be at most 52428800 bytes"},
  };
  host.saver.answer = root / "never.csv";
  for (const Case& c : cases) {
    Answer answer = host.send("file_save", c.args);
    ASSERT_FALSE(answer.ok()) << c.args.dump();
    EXPECT_EQ(answer.error().message, c.error) << c.args.dump();
  }
  EXPECT_TRUE(host.saver.suggested.empty());
  EXPECT_EQ(entries(), 0u);

  // The limits themselves pass: the longest name, Arabic included, an empty file and the
  // largest.
  for (const std::string& name : {longest, std::string("تصدير نوفرل.csv")}) {
    host.saver.answer = root / "ok.csv";
    Answer answer = save(name, "");
    ASSERT_TRUE(answer.ok()) << answer.error().message;
  }
  host.saver.answer = root / "largest.csv";
  Answer largest = save("largest.csv", std::string(52428800, 'x'));
  ASSERT_TRUE(largest.ok()) << largest.error().message;
  EXPECT_EQ(fs::file_size(root / "largest.csv"), 52428800u);
}

}  // namespace
}  // namespace nuvrel
