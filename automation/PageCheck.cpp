#include "automation/PageCheck.h"

#include "market/Text.h"

namespace vendrel::automation {

namespace {

// The password input of the sign-in form, which no page behind the sign-in carries.
constexpr std::string_view kLoginMarker = "name=\"TPL_password\"";
constexpr std::string_view kLoginPath = "/member/login.jhtml";
constexpr std::string_view kDocumentEnd = "</html>";

bool holds(std::string_view page, std::string_view marker) {
    return market::findNoCase(page, marker) != std::string_view::npos;
}

} // namespace

const char* const kSessionEndedReason = "登录已失效(读到的是登录页面)";
const char* const kCutShortReason = "页面不完整";

bool isLoginPage(std::string_view page) {
    return holds(page, kLoginMarker);
}

bool isLoginAddress(std::string_view location) {
    return holds(location, kLoginPath);
}

std::optional<PageFault> checkPage(std::string_view page, std::string_view name,
                                   std::initializer_list<std::string_view> markers) {
    if (isLoginPage(page))
        return PageFault{kSessionEndedReason, true};
    const PageFault notThePage{"读到的不是" + std::string(name) + "页面", false};
    if (page.empty())
        return notThePage;
    // Whatever page it was, the rest of it did not come.
    if (!holds(page, kDocumentEnd))
        return PageFault{kCutShortReason, false};
    for (const std::string_view marker : markers)
        if (!holds(page, marker))
            return notThePage;
    return std::nullopt;
}

} // namespace vendrel::automation
