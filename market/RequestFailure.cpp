/*
 * Turns an HTTP session error message into a RequestFailure. tell() tries known message beginnings
 * in a fixed order and picks a kind and a Chinese reason. requestFailure() adds the message
 * itself, converted from GBK to UTF-8, as the detail. Any message that matches nothing becomes a
 * generic network failure.
 */
#include "market/RequestFailure.h"

#include "market/Gbk.h"
#include "market/HttpError.h"

namespace vendrel::market {

namespace {

using Kind = RequestFailure::Kind;

// A prefix longer than the text fails, because substr clamps to the text's size and the lengths
// then differ.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Rounds up to whole seconds, so 1500 ms reads as 2 and 40000 ms as 40.
std::string seconds(int ms) {
    return std::to_string((ms + 999) / 1000);
}

struct Told {
    Kind kind;
    std::string reason;
};

// The HTTP session's own messages, by how they begin (see HttpSession.cpp).
Told tell(std::string_view message, int timeoutMs, int deadlineMs) {
    // The stop message is compared whole and tested first, so a stopped request is never reported
    // as a network fault.
    if (message == kRequestStopped)
        return {Kind::Stopped, "已停止"};
    if (startsWith(message, "HTTP/"))
        return {Kind::Server, "服务器应答错误"};
    // The https messages: the certificate's verdict first, then the handshake as a whole.
    if (startsWith(message, "certificate expired"))
        return {Kind::Secure, "证书已过期"};
    if (startsWith(message, "certificate not yet valid"))
        return {Kind::Secure, "证书尚未生效，请检查本机的日期和时间"};
    if (startsWith(message, "certificate for another name"))
        return {Kind::Secure, "证书与主机名不符"};
    if (startsWith(message, "certificate not trusted"))
        return {Kind::Secure, "证书不受信任"};
    if (startsWith(message, "TLS handshake"))
        return {Kind::Secure, "无法建立加密连接，请确认服务器在这个端口上提供 https"};
    if (startsWith(message, "cannot read the CA file"))
        return {Kind::Secure, "无法读取 [Market] CaFile 指定的证书文件"};
    if (startsWith(message, "cannot read the system's trusted certificates"))
        return {Kind::Secure, "无法读取系统的受信任证书"};
    if (startsWith(message, "refused redirect from https"))
        return {Kind::Secure, "服务器要求转到不加密的 http 地址，已拒绝"};
    if (startsWith(message, "cannot find host"))
        return {Kind::Network, "找不到服务器"};
    // Refused and other connect failures share this prefix; the word "refused" anywhere in the
    // message picks the more specific reason.
    if (startsWith(message, "cannot connect to"))
        return {Kind::Network, contains(message, "refused") ? "服务器拒绝连接" : "无法连接服务器"};
    // "timed out: no complete answer ... within N ms" is the whole request's deadline; any other
    // "timed out ..." is one wait for data.
    if (startsWith(message, "timed out:"))
        return {Kind::Network, "服务器 " + seconds(deadlineMs) + " 秒内没有完整应答"};
    // This prefix also matches "timed out:", so it must stay after that test, or every deadline
    // would read as a single wait.
    if (startsWith(message, "timed out"))
        return {Kind::Network, "等待服务器应答超时（" + seconds(timeoutMs) + " 秒）"};
    if (startsWith(message, "connection closed by"))
        return {Kind::Network, "服务器没有应答就断开了连接"};
    if (startsWith(message, "connection to") || startsWith(message, "cannot send to"))
        return {Kind::Network, "与服务器的连接中断"};
    if (startsWith(message, "malformed answer") || startsWith(message, "answer from"))
        return {Kind::Server, "服务器的应答无法识别"};
    return {Kind::Network, "网络请求失败"};
}

} // namespace

RequestFailure requestFailure(std::string_view message, int timeoutMs, int deadlineMs) {
    Told told = tell(message, timeoutMs, deadlineMs);
    // The detail keeps the full technical text, converted because a status-line message carries
    // the server's GBK bytes.
    return {told.kind, std::move(told.reason), gbkToUtf8(message)};
}

std::string requestFailureReason(std::string_view message, int timeoutMs, int deadlineMs) {
    const RequestFailure failure = requestFailure(message, timeoutMs, deadlineMs);
    return failure.reason + " (" + failure.detail + ")";
}

} // namespace vendrel::market
