#include "automation/LoginCheck.h"

#include "market/Gbk.h"
#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/SleepingPacer.h"
#include "market/StopSignal.h"

#include <memory>

namespace vendrel::automation {

LoginCheck checkLogin(const PassConfig& config, const std::string& name, const std::string& password,
                      market::StopSignal* stop) {
    market::StopSignal ownStop;
    market::StopSignal& signal = stop ? *stop : ownStop;
    std::unique_ptr<market::Pacer> pacer =
        config.makePacer ? config.makePacer(signal)
                         : std::make_unique<market::SleepingPacer>(config.paceScale, signal);
    market::HttpSession session(&signal, config.timeoutMs, config.requestDeadlineMs);
    session.setCaFile(config.caFile);
    const market::LoginResult login = market::login(session, config.hosts, market::utf8ToGbk(name),
                                                    market::utf8ToGbk(password), *pacer, config.logPath);
    LoginCheck check;
    check.ok = login.success;
    check.text = check.ok ? "登录成功" : "登录失败！请检查您的用户名、密码或网络: " + login.reason;
    return check;
}

} // namespace vendrel::automation
