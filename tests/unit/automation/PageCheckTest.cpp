#include "automation/PageCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vendrel::automation;

namespace {

constexpr std::string_view kMarker = "var max_page     = ";
const std::string kWhole = "<html><head></head><body><script>var max_page     = 3;</script>\r\n"
                           "<table><tr><td>row</td></tr></table></body></HTML>\r\n";
const std::string kLogin = "<html><body><form action=\"/member/login.jhtml\">"
                           "<input name='_tb_token_' type='hidden' value='t'>"
                           "<input type=\"password\" name=\"TPL_password\" /></form></body></html>";

struct PageCase {
    const char* name;
    std::string page;
    std::optional<std::string> reason; // none: the page passes
    bool sessionEnded;
};

std::ostream& operator<<(std::ostream& out, const PageCase& c) {
    return out << c.name;
}

class PageCheckCases : public testing::TestWithParam<PageCase> {};

} // namespace

// A 200 answer proves neither that the page is the one asked for nor that all of it came: the
// check names which it is not, and the login page as the end of the session.
TEST_P(PageCheckCases, NamesWhatTheAnswerIsNot) {
    const PageCase& c = GetParam();
    const std::optional<PageFault> fault = checkPage(c.page, "出售中的宝贝", {kMarker});
    ASSERT_EQ(fault.has_value(), c.reason.has_value()) << (fault ? fault->reason : std::string("whole"));
    if (fault) {
        EXPECT_EQ(fault->reason, *c.reason);
        EXPECT_EQ(fault->sessionEnded, c.sessionEnded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PageCheckCases,
    testing::Values(PageCase{"WholePage", kWhole, std::nullopt, false},
                    PageCase{"EmptyAnswer", "", "读到的不是出售中的宝贝页面", false},
                    PageCase{"LoginPage", kLogin, "登录已失效(读到的是登录页面)", true},
                    // The login page cut short is still the login page.
                    PageCase{"LoginPageCutShort", kLogin.substr(0, kLogin.size() - 14),
                             "登录已失效(读到的是登录页面)", true},
                    PageCase{"OtherWholePage", "<html><body>系统维护中</body></html>",
                             "读到的不是出售中的宝贝页面", false},
                    PageCase{"CutAfterTheMarker", kWhole.substr(0, kWhole.size() / 2 + 10), "页面不完整",
                             false},
                    PageCase{"CutBeforeAnyMarker", kWhole.substr(0, 20), "页面不完整", false},
                    PageCase{"LastLineMissing", kWhole.substr(0, kWhole.size() - 9), "页面不完整", false}),
    [](const testing::TestParamInfo<PageCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Every marker must be there: a count page that lost one sentence reads as no slots in use.
TEST(PageCheck, WantsEveryMarker) {
    const std::string page = "<html>allowed <em>5</em></html>";
    ASSERT_TRUE(checkPage(page, "橱窗推荐位", {"allowed", "in use"}));
    EXPECT_EQ(checkPage(page, "橱窗推荐位", {"allowed", "in use"})->reason, "读到的不是橱窗推荐位页面");
    EXPECT_FALSE(checkPage(page, "橱窗推荐位", {"allowed"}));
}

TEST(PageCheck, KnowsARedirectToTheLoginPage) {
    EXPECT_TRUE(isLoginAddress("http://login.example/member/login.jhtml?redirect_url=http%3A%2F%2Fx"));
    EXPECT_FALSE(isLoginAddress("http://sell.example/mytaobao/recommend/search_recommend_item.jhtml"));
    EXPECT_FALSE(isLoginAddress(""));
}
