#include "PassFixture.h"

#include "market/Gbk.h"
#include "market/Text.h"
#include "store/DataFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

// Every character the form body gives a meaning to, an escape that decodes once more, and text
// outside ASCII.
const std::string kPassword = "k&y=v%20#密码x";

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The password as it could show anywhere: typed (UTF-8), sent (GBK), form-encoded either way, and
// its ASCII part alone, in clear and form-encoded.
std::vector<std::string> spellings() {
    const std::string gbk = market::utf8ToGbk(kPassword);
    const std::string ascii = kPassword.substr(0, kPassword.find("密"));
    return {kPassword,
            gbk,
            market::formEncode(kPassword),
            market::formEncode(gbk),
            ascii,
            market::formEncode(ascii)};
}

// The spellings of the password found in text, for the failure message.
std::string secretsIn(const std::string& text) {
    std::string found;
    for (const std::string& s : spellings())
        if (text.find(s) != std::string::npos)
            found += " [" + s + "]";
    return found;
}

std::string commandLineOf(pid_t pid) {
    std::string line = readAll("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

} // namespace

// The shop's password is needed in clear only on the wire of the sign-in; the home's files (the
// data file and its journal, the settings, the lock, the page captures, which hold live session
// cookies), the programs' output and their command lines never show it.
TEST(Secrets, ThePasswordIsNowhereButInTheEncryptedDataFile) {
    nlohmann::json s = shop("shop", kPassword, stockItems("a", 2, 1));
    s["sold"] = {{{"tradeId", "t1"},
                  {"buyer", "买家"},
                  {"buyerRated", true},
                  {"items", {{{"id", "s1"}, {"title", "在售"}, {"price", "10.00"}}}}}};
    SimProgram sim(scenario({s}));
    PassHome home(sim.port());
    const std::string cli = VENDREL_CLI_PROGRAM;
    const std::string dir = home.dir().string();
    std::string output;

    ChildProcess add({cli, "--home", dir, "account", "add", "shop"}, kPassword + "\n");
    const std::string addLine = commandLineOf(add.pid());
    ASSERT_EQ(add.wait(), 0) << add.err();
    output += add.out() + add.err();
    ChildProcess set({cli, "--home", dir, "account", "set", "shop", "goods_in_stock_1=1", "AutoComment=1",
                      "CommentType=0"});
    ASSERT_EQ(set.wait(), 0) << set.err();

    for (int pass = 0; pass < 2; ++pass) {
        ChildProcess once({cli, "--home", dir, "once"});
        const std::string atStart = commandLineOf(once.pid());
        ASSERT_TRUE(once.waitForLine("正在登录")) << once.out();
        const std::string signingIn = commandLineOf(once.pid());
        ASSERT_EQ(once.wait(), 0) << once.out() << once.err();
        output += once.out() + once.err();
        EXPECT_EQ(secretsIn(atStart + signingIn), "") << atStart;
    }
    EXPECT_EQ(secretsIn(addLine), "") << addLine;
    ChildProcess list({cli, "--home", dir, "account", "list"});
    ASSERT_EQ(list.wait(), 0);
    ChildProcess log({cli, "--home", dir, "log", "--all"});
    ASSERT_EQ(log.wait(), 0);
    output += list.out() + list.err() + log.out() + log.err();

    // The password was the right one: both passes signed in, relisted and rated.
    EXPECT_EQ(sim.account("shop").at("logins").get<int>() >= 2, true);
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].remark, "上架 2 件,推荐 0 件,评价 1 件");
    EXPECT_EQ(secretsIn(output), "") << output;

    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.dir())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        EXPECT_EQ(secretsIn(readAll(entry.path())), "") << entry.path();
    }
    EXPECT_GE(files, 4) << "the data file, the settings, the lock and at least one capture";
    const std::string header = readAll(store::chooseDataFile(home.dir())).substr(0, 16);
    EXPECT_NE(header, std::string("SQLite format 3\0", 16)) << "the data file is encrypted";
}
