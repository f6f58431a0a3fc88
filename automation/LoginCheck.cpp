/*
 * Signs one account in outside a pass, with a session and pacer built from the pass configuration,
 * and turns the outcome into a LoginCheck.
 */
#include "automation/LoginCheck.h"

#include "market/Gbk.h"
#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/SleepingPacer.h"
#include "market/StopSignal.h"
#include "store/WriteFailure.h"

#include <memory>
#include <stdexcept>

namespace vendrel::automation {

std::string loginFailureText(const market::LoginResult& login) {
    return kLoginFailed + login.reason;
}

LoginCheck checkLogin(const PassConfig& config, const std::string& name, const std::string& password,
                      market::StopSignal* stop) {
    market::StopSignal ownStop;
    // Without a caller's signal, a local one is used, which nothing in this function requests.
    market::StopSignal& signal = stop ? *stop : ownStop;
    // A configured pacer factory takes precedence; otherwise a SleepingPacer scaled by paceScale
    // paces the login.
    std::unique_ptr<market::Pacer> pacer =
        config.makePacer ? config.makePacer(signal)
                         : std::make_unique<market::SleepingPacer>(config.paceScale, signal);
    market::HttpSession session(&signal, config.timeoutMs, config.requestDeadlineMs);
    session.setCaFile(config.caFile);
    LoginCheck check;
    market::LoginResult login;
    // Only std::runtime_error is caught here; any other exception leaves the function.
    try {
        login = market::login(session, config.hosts, market::utf8ToGbk(name), market::utf8ToGbk(password),
                              *pacer, config.logPath);
    } catch (const std::runtime_error& e) {
        // The answer could not be kept in the Log folder (a full or read-only disk): the login is
        // not judged, and the caller hears why.
        login.reason = "淘宝的应答无法保存到 Log 文件夹中：" + store::explainWriteFailure(e.what());
    }
    check.ok = login.success;
    // The failure text starts with kLoginFailed and holds only the login's reason, never the
    // password.
    check.text = check.ok ? "登录成功" : loginFailureText(login);
    return check;
}

} // namespace vendrel::automation
