#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vendrel::e2e {

// Keys and certificates made in a folder with the openssl command-line tool: a test CA and server
// certificates it signed for localhost and 127.0.0.1, one of them long expired, one for another
// name; and one for localhost signed by a second CA nobody trusts.
class TestCertificates {
public:
    enum class Kind { Good, Expired, OtherName, UntrustedCa };

    // Throws std::runtime_error with openssl's output when a step fails.
    explicit TestCertificates(std::filesystem::path dir);

    // The CA file a home names in [Market] CaFile.
    std::filesystem::path caFile() const { return m_dir / "ca.pem"; }
    std::filesystem::path certificate(Kind kind) const;
    std::filesystem::path key(Kind kind) const;

private:
    void makeCa(const std::string& name);
    void makeServer(const std::string& name, const std::string& ca, const std::string& subjectAltName,
                    const std::string& startDate, const std::string& endDate);

    std::filesystem::path m_dir;
};

// nginx (the program given) in the foreground, as a TLS terminator in front of a plain HTTP
// upstream: one port speaks TLS with the given certificate, another plain HTTP, both passing every
// request on with the client's Host. On the TLS port the upstream's absolute "http://" addresses
// of the requested host (Location values, links in pages) are rewritten to "https://", as a site
// served over TLS writes them. Each request goes to the access log as
// "$scheme $request $status $request_length". Ended through its PID file when the object goes.
class TlsFront {
public:
    // tlsServerLines: nginx directives added to the TLS port's server block (its own locations).
    TlsFront(std::filesystem::path dir, const std::string& nginxProgram, const std::string& upstream,
             const std::filesystem::path& certificate, const std::filesystem::path& key,
             const std::string& tlsServerLines = {});
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int tlsPort() const { return m_tlsPort; }
    int plainPort() const { return m_plainPort; }
    std::string accessLog() const;
    std::string errorLog() const;

private:
    void writeConfig(const std::string& upstream, const std::filesystem::path& certificate,
                     const std::filesystem::path& key, const std::string& tlsServerLines) const;
    bool start(const std::string& program);
    void stop();

    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    int m_tlsPort = 0;
    int m_plainPort = 0;
};

// Runs a program with its arguments, its output appended to a file; its exit status (-1 when it
// could not be started or did not end normally).
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& output);

} // namespace vendrel::e2e
