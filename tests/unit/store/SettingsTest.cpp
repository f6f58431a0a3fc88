#include "TempDir.h"

#include "store/Settings.h"

#include <gtest/gtest.h>

using namespace vendrel::store;
using vendrel::test::TempDir;
using vendrel::test::writeFile;

TEST(Settings, MissingFileMeansEveryDefault) {
    TempDir home;
    Settings settings(home.path() / Settings::FileName);
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "mirrowfenbak");
    EXPECT_EQ(settings.integer(Setting::AutoRun), 1);
    EXPECT_EQ(settings.integer(Setting::TimeoutMs), 40000);
    EXPECT_EQ(settings.number(Setting::PaceScale), 1.0);
    EXPECT_EQ(settings.text(Setting::LoginHost), "login.taobao.com");
    EXPECT_FALSE(settings.isSet(Setting::DatabasePassword));
}

struct ValueCase {
    const char* ini;
    Setting id;
    double expected;
};

class SettingsValue : public testing::TestWithParam<ValueCase> {};

TEST_P(SettingsValue, MalformedValuesReadAsTheirDefault) {
    TempDir home;
    writeFile(home.path() / Settings::FileName, GetParam().ini);
    Settings settings(home.path() / Settings::FileName);
    EXPECT_EQ(settings.number(GetParam().id), GetParam().expected) << GetParam().ini;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsValue,
                         testing::Values(ValueCase{"[Config]\nAutoRun=abc\n", Setting::AutoRun, 1},
                                         ValueCase{"[Config]\nAutoRun=0\n", Setting::AutoRun, 0},
                                         ValueCase{"[Config]\nAutoRun=\n", Setting::AutoRun, 1},
                                         ValueCase{"[Market]\nTimeoutMs=12x\n", Setting::TimeoutMs, 40000},
                                         ValueCase{"[Market]\nTimeoutMs= 5000 \n", Setting::TimeoutMs, 5000},
                                         ValueCase{"", Setting::RequestDeadlineMs, 180000},
                                         ValueCase{"[Market]\nRequestDeadlineMs=9000\n",
                                                   Setting::RequestDeadlineMs, 9000},
                                         ValueCase{"[Market]\nPaceScale=fast\n", Setting::PaceScale, 1},
                                         ValueCase{"[Market]\nPaceScale=0\n", Setting::PaceScale, 0},
                                         ValueCase{"[Market]\nPaceScale=0.25\n", Setting::PaceScale, 0.25},
                                         ValueCase{"[Market]\nPaceScale=100\n", Setting::PaceScale, 100},
                                         ValueCase{"[Market]\nPaceScale=inf\n", Setting::PaceScale, 1},
                                         ValueCase{"[Market]\nPaceScale=nan\n", Setting::PaceScale, 1},
                                         ValueCase{"[Market]\nPaceScale=1e13\n", Setting::PaceScale, 1},
                                         ValueCase{"[Market]\nPaceScale=100.5\n", Setting::PaceScale, 1},
                                         ValueCase{"[Market]\nPaceScale=-0.5\n", Setting::PaceScale, 1},
                                         ValueCase{"[[[ not an ini file\n", Setting::TimeoutMs, 40000}));

TEST(Settings, WarnsOfAPaceOutsideItsRangeOnly) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    writeFile(file, "[Market]\nPaceScale=1e13\n");
    EXPECT_EQ(
        Settings(file).warnings(),
        std::vector<std::string>{
            "vendrel_Config.ini 中 [Market] PaceScale=1e13 不是 0 到 100 之间的数，已按默认值 1 执行."});
    writeFile(file, "[Market]\nPaceScale=fast\n");
    EXPECT_EQ(Settings(file).warnings().size(), 1u);
    for (const char* fine :
         {"[Market]\nPaceScale=0\n", "[Market]\nPaceScale=2.5\n", "[Config]\nAutoRun=0\n"}) {
        writeFile(file, fine);
        EXPECT_TRUE(Settings(file).warnings().empty()) << fine;
    }
}

TEST(Settings, KeyAndHostComeFromTheirSections) {
    TempDir home;
    writeFile(home.path() / Settings::FileName,
              "[Config]\nDatabasePassword=another\n[Market]\nLOGIN_HOST=127.0.0.1:18080\n"
              "[Other]\nDatabasePassword=ignored\n");
    Settings settings(home.path() / Settings::FileName);
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "another");
    EXPECT_EQ(settings.text(Setting::LoginHost), "127.0.0.1:18080");
    EXPECT_EQ(settings.text(Setting::SellHost), "sell.taobao.com");
}

TEST(Settings, WrittenValuesSurviveANewReader) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    {
        Settings settings(file);
        ASSERT_TRUE(settings.set(Setting::AutoRun, "0"));
        ASSERT_TRUE(settings.set(Setting::TimeoutMs, "2500"));
    }
    Settings settings(file);
    EXPECT_EQ(settings.integer(Setting::AutoRun), 0);
    EXPECT_EQ(settings.integer(Setting::TimeoutMs), 2500);
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "mirrowfenbak");

    Settings unwritable(home.path() / "missing-folder" / Settings::FileName);
    EXPECT_FALSE(unwritable.set(Setting::AutoRun, "0"));
    EXPECT_EQ(unwritable.integer(Setting::AutoRun), 0) << "kept in memory";
}
