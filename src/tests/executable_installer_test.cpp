#include "platform/linux/executable_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace nuvrel {
namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExecutableInstaller, ReplacesTheFileInItsFolderOrSaysWhyNot) {
  const testing::TempFolder folder;
  const auto program = folder / "nuvrel";
  std::ofstream(program) << "old";
  ExecutableInstaller installer(program);

  EXPECT_EQ(installer.install("PK\x03\x04 a zip").error().message,
            "the update is not an executable");
  EXPECT_EQ(contents(program), "old");

  const std::string update =
      "\x7f"
      "ELF and the rest";
  ASSERT_TRUE(installer.install(update).ok());
  EXPECT_EQ(contents(program), update);
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Nothing but the program is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

  // A folder nobody may write, as a system package's (sysfs refuses even root).
  ExecutableInstaller packaged("/sys/nuvrel");
  EXPECT_EQ(packaged.install(update).error().message,
            "the program's folder /sys is not writable: this copy was installed by a system "
            "package, so update it through the system's package manager (for example apt)");
}

}  // namespace
}  // namespace nuvrel
