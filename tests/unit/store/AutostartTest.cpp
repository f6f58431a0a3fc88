#include "TempDir.h"

#include "store/Autostart.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vendrel::store::autostart;
using vendrel::test::TempDir;
using vendrel::test::writeFile;
namespace fs = std::filesystem;

namespace {

std::string entry(const std::string& lines) {
    return "[Desktop Entry]\nType=Application\n" + lines + "\n";
}

} // namespace

// The name is fixed by the home's full path alone: the same for two spellings of one folder, other
// for another folder, and the same in every run (FNV-1a of the path, as computed apart from this code).
TEST(AutostartTest, EntryNameIsAStableShortHashOfTheFullPath) {
    TempDir dir;
    fs::create_directories(dir.path() / "home" / "sub");
    fs::create_directory_symlink(dir.path() / "home", dir.path() / "link");
    const std::string name = entryFileName(dir.path() / "home");
    EXPECT_TRUE(std::regex_match(name, std::regex("vendrel-[0-9a-f]{8}\\.desktop"))) << name;
    EXPECT_EQ(entryFileName(dir.path() / "home/"), name);
    EXPECT_EQ(entryFileName(dir.path() / "home" / "sub" / ".."), name);
    EXPECT_EQ(entryFileName(dir.path() / "link"), name);
    EXPECT_NE(entryFileName(dir.path() / "home" / "sub"), name);
    EXPECT_EQ(entryId("/srv/shops/a"), "vendrel-215122e9");
    EXPECT_NE(entryId("/srv/shops/b"), entryId("/srv/shops/a"));
}

// The entry the window writes for a command, entryCommand reads back word for word.
TEST(AutostartTest, CommandSurvivesTheEntrysQuoting) {
    const std::vector<std::vector<std::string>> commands = {
        {"/usr/bin/vendrel"},
        {"/opt/my apps/Vendrel", "--home", "/home/u/shop one"},
        {"/p/vendrel", "--home", "/h/100%/\"quoted\"/back\\slash/$HOME/`x`"},
        {"/p/vendrel", "--home", "/h/中文 店"},
    };
    TempDir dir;
    for (const auto& command : commands) {
        writeFile(dir.path() / "e.desktop", entryText(command));
        EXPECT_EQ(entryCommand(dir.path() / "e.desktop"), command) << execValue(command);
    }
}

TEST(AutostartTest, EntryWithoutCommand) {
    TempDir dir;
    EXPECT_TRUE(entryCommand(dir.path() / "missing.desktop").empty());
    writeFile(dir.path() / "hidden.desktop", entry("Exec=/usr/bin/vendrel\nHidden=True"));
    EXPECT_TRUE(entryCommand(dir.path() / "hidden.desktop").empty());
    // Exec of another group does not count.
    writeFile(dir.path() / "other.desktop", "[Desktop Action x]\nExec=/bin/other\n");
    EXPECT_TRUE(entryCommand(dir.path() / "other.desktop").empty());
}

TEST(AutostartTest, HomeNamedByTheCommand) {
    EXPECT_EQ(namedHome({"/p/vendrel"}), std::nullopt);
    EXPECT_EQ(namedHome({"/p/vendrel", "--home", "/h"}), fs::path("/h"));
    EXPECT_EQ(namedHome({"/p/vendrel", "--home=/h"}), fs::path("/h"));
    EXPECT_EQ(namedHome({"/p/vendrel", "--home"}), std::nullopt);
}

// vendrel-cli's answer: on only when this home's own entry starts this home.
TEST(AutostartTest, StateOfAHome) {
    TempDir dir;
    const fs::path a = dir.path() / "a";
    const fs::path b = dir.path() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    const fs::path folder = dir.path() / "autostart";
    fs::create_directories(folder);
    EXPECT_FALSE(stateOf(a, true, folder).on);

    writeFile(folder / entryFileName(a), entry("Exec=/usr/bin/vendrel"));
    EXPECT_TRUE(stateOf(a, true, folder).on);
    EXPECT_EQ(stateOf(a, true, folder).program, "/usr/bin/vendrel");
    EXPECT_FALSE(stateOf(a, false, folder).on); // without --home it starts the program's own home

    writeFile(folder / entryFileName(b), entry("Exec=/usr/bin/vendrel --home " + a.string()));
    EXPECT_FALSE(stateOf(b, false, folder).on); // b's file, but it starts a
    writeFile(folder / entryFileName(b), entry("Exec=/usr/bin/vendrel --home " + b.string()));
    EXPECT_TRUE(stateOf(b, false, folder).on);
    EXPECT_EQ(stateOf(b, false, folder).file, folder / entryFileName(b));

    // The entry the window writes starts the home it was written for, named or not.
    for (const bool homeIsDefault : {false, true}) {
        writeFile(folder / entryFileName(a), entryText(commandFor("/usr/bin/vendrel", a, homeIsDefault)));
        EXPECT_TRUE(stateOf(a, homeIsDefault, folder).on) << homeIsDefault;
    }
    EXPECT_EQ(commandFor("/p/vendrel", a, false),
              (std::vector<std::string>{"/p/vendrel", "--home", resolvedHome(a).string()}));
    EXPECT_EQ(commandFor("/p/vendrel", a, true), std::vector<std::string>{"/p/vendrel"});
}
