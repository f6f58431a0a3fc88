#pragma once

#include "Scenario.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::sim {

// What one warehouse list page shows.
struct StockView {
    std::string nick; // UTF-8
    int banner = 0;
    int page = 1;
    int maxPage = 1;
    long long total = 0; // items in the banner, over all pages
    std::vector<StockItem> rows;
    std::string token;
    std::string xid;
    std::string notice; // UTF-8 message above the list after a post; empty for none
    bool noticeIsError = false;
};

// The marketplace's pages as GBK HTML. Absolute links are built with the Host value the client
// sent, because every host role may point at the simulator's one address.
class Pages {
public:
    explicit Pages(const std::string& host);

    // The success mark of a login: the member centre's account-management link.
    std::string accountLink() const;
    std::string url(std::string_view pathAndQuery) const;

    // checkCode: the form asks for a check code as well, the way the marketplace does for a login it
    // does not trust.
    std::string login(std::string_view token, std::string_view error, std::string_view redirectUrl,
                      bool checkCode = false) const;
    std::string loginDone(std::string_view nick) const;
    std::string home(std::string_view nick) const;
    std::string accountSecurity(std::string_view nick) const;
    std::string stock(const StockView& view) const;
    std::string message(std::string_view nick, std::string_view title, std::string_view text) const;
    std::string notFound(std::string_view target) const;
    std::string serverError() const;
    // Every seller page: head (with the page's script, if any), site navigation and menu around
    // the content, given as UTF-8 and returned as GBK.
    std::string page(std::string_view nick, std::string_view title, std::string_view content,
                     std::string_view script = {}) const;

private:
    // A page outside the seller frame: the head, then the body as given (UTF-8), as GBK.
    std::string bare(std::string_view title, std::string_view body) const;

    std::string m_host;
};

std::string htmlEscape(std::string_view text);
// The message box above a list after a post (UTF-8 text); empty text, no box.
std::string noticeBox(std::string_view text, bool isError);

// Replaces each "{{KEY}}" of a page template by its value; the values are inserted as given.
using TemplateFills = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string fillTemplate(std::string_view tmpl, TemplateFills fills);

} // namespace vendrel::sim
