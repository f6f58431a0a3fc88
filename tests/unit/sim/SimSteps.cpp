/*
 * Builds login form bodies and reads form tokens the way the seller tool does; logIn fetches the
 * login page for its token and then posts the form with it.
 */
#include "SimSteps.h"

#include "market/Gbk.h"
#include "market/Text.h"

namespace vendrel::sim::test {

std::string loginBody(const std::string& token, const std::string& name, const std::string& password,
                      bool encode) {
    const std::string sequence =
        "_tb_token_=" + token + "&TPL_username=" + (encode ? market::formEncode(name) : name) +
        "&TPL_password=" + (encode ? market::formEncode(password) : password) +
        "&Submit=" + market::utf8ToGbk("登 录") +
        "&action=Authenticator&event_submit_do_login=anything&TPL_redirect_url=&from=tb"
        "&fc=2&style=default&tid=&support=000001&CtrlVersion=1,0,0,7&loginType=3"
        "&minititle=&minipara=&pstrong=1&longLogin=-1";
    // The full field sequence is sent twice, joined by "&", so every field occurs twice in the
    // body.
    return sequence + "&" + sequence;
}

std::string pageToken(const std::string& page) {
    return market::textBetween(page, "<input name='_tb_token_' type='hidden' value='", "'");
}

Reply logIn(TestClient& client, const std::string& nameUtf8, const std::string& passwordUtf8) {
    // The login page is fetched only for its _tb_token_ value.
    const Reply page = client.get("/member/login.jhtml");
    return client.post("/member/login.jhtml", loginBody(pageToken(page.body), market::utf8ToGbk(nameUtf8),
                                                        market::utf8ToGbk(passwordUtf8)));
}

} // namespace vendrel::sim::test
