/*
 * Builds TLS test material with the openssl command line and runs nginx as a TLS front for tests.
 * spawn starts a child whose standard output and error are both appended to one file, and
 * runProgram waits for it. TestCertificates makes two CAs, then four server certificates, each
 * signed by `openssl ca` in its own work folder. TlsFront picks two free ports, writes nginx.conf,
 * and starts nginx until its PID file exists and both ports accept, trying up to three times.
 * stop() signals the PID that nginx wrote.
 */
#include "TlsFront.h"
#include "LoopbackListener.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vendrel::e2e {

namespace fs = std::filesystem;

namespace {

// The char pointers point into argv's strings, so argv must outlive the call; posix_spawnp looks
// the program up on PATH.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string outputFile = output.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_APPEND lets successive runs collect in one log, so a failure message carries the output of
    // every earlier step too.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The signing configuration of `openssl ca` (after the lines naming its files): any subject, the
// extensions of the [ext] section.
constexpr const char* kCaConfig = R"(default_md = sha256
policy = any
copy_extensions = none
unique_subject = no
[any]
commonName = supplied
)";

} // namespace

// Returns -1 when the spawn fails, when waitpid fails, or when the child was ended by a signal;
// otherwise it returns the child's exit code.
int runProgram(const std::vector<std::string>& argv, const fs::path& output) {
    const pid_t pid = spawn(argv, output);
    if (pid <= 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TestCertificates::TestCertificates(fs::path dir) : m_dir(std::move(dir)) {
    fs::create_directories(m_dir);
    // The CAs must exist first, because makeServer signs with <ca>.pem and <ca>.key from this
    // folder.
    makeCa("ca");
    makeCa("other-ca");
    // Valid from 2020 to 2099, so that the machine's clock is no part of the test.
    makeServer("good", "ca", "DNS:localhost,IP:127.0.0.1", "20200101000000Z", "20991231000000Z");
    // The end date is one day after the start date, so this certificate is long past its validity.
    makeServer("expired", "ca", "DNS:localhost,IP:127.0.0.1", "20200101000000Z", "20200102000000Z");
    makeServer("other-name", "ca", "DNS:other.example", "20200101000000Z", "20991231000000Z");
    // Signed by other-ca, whose file is never handed out by caFile().
    makeServer("untrusted", "other-ca", "DNS:localhost,IP:127.0.0.1", "20200101000000Z", "20991231000000Z");
}

fs::path TestCertificates::certificate(Kind kind) const {
    switch (kind) {
    case Kind::Good:
        return m_dir / "good.pem";
    case Kind::Expired:
        return m_dir / "expired.pem";
    case Kind::OtherName:
        return m_dir / "other-name.pem";
    case Kind::UntrustedCa:
        return m_dir / "untrusted.pem";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

fs::path TestCertificates::key(Kind kind) const {
    fs::path file = certificate(kind);
    // good.pem becomes good.key, the file that makeServer wrote with -keyout.
    return file.replace_extension(".key");
}

void TestCertificates::makeCa(const std::string& name) {
    const fs::path log = m_dir / "openssl.log";
    // A self-signed EC P-256 certificate; -nodes leaves the key unencrypted, so nginx can load it
    // without a passphrase.
    const int rc = runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                               (m_dir / (name + ".key")).string(), "-out", (m_dir / (name + ".pem")).string(),
                               "-subj", "/CN=Vendrel test " + name, "-days", "36500"},
                              log);
    if (rc != 0)
        throw std::runtime_error("openssl could not make the CA " + name + ": " + test::readFile(log));
}

void TestCertificates::makeServer(const std::string& name, const std::string& ca,
                                  const std::string& subjectAltName, const std::string& startDate,
                                  const std::string& endDate) {
    const fs::path work = m_dir / (name + ".d");
    fs::create_directories(work);
    // Each certificate gets its own database, serial and new_certs_dir, so signings never share
    // the state of `openssl ca`.
    std::ofstream(work / "ca.cnf") << "[ca]\ndefault_ca = test\n[test]\ndatabase = "
                                   << (work / "index.txt").string() << "\nnew_certs_dir = " << work.string()
                                   << "\nserial = " << (work / "serial").string() << "\n"
                                   << kCaConfig << "[ext]\nsubjectAltName = " << subjectAltName
                                   << "\nbasicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n";
    // `openssl ca` needs the index database to exist, even when it is empty.
    std::ofstream(work / "index.txt").flush();
    std::ofstream(work / "serial") << "1000\n";
    const fs::path log = m_dir / "openssl.log";
    const std::string keyFile = (m_dir / (name + ".key")).string();
    const std::string request = (work / "request.csr").string();
    int rc = runProgram({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", keyFile, "-out", request, "-subj", "/CN=" + name},
                        log);
    // Signing runs only when the request step succeeded; the single check below reports a failure
    // of either step.
    if (rc == 0)
        rc = runProgram({"openssl",     "ca",
                         "-batch",      "-notext",
                         "-config",     (work / "ca.cnf").string(),
                         "-cert",       (m_dir / (ca + ".pem")).string(),
                         "-keyfile",    (m_dir / (ca + ".key")).string(),
                         "-extensions", "ext",
                         "-startdate",  startDate,
                         "-enddate",    endDate,
                         "-in",         request,
                         "-out",        (m_dir / (name + ".pem")).string()},
                        log);
    if (rc != 0)
        throw std::runtime_error("openssl could not make the certificate " + name + ": " +
                                 test::readFile(log));
}

TlsFront::TlsFront(fs::path dir, const std::string& nginxProgram, const std::string& upstream,
                   const fs::path& certificate, const fs::path& key, const std::string& tlsServerLines)
    : m_dir(std::move(dir)) {
    if (nginxProgram.empty())
        throw std::runtime_error("nginx is missing: scripts/setup.sh installs nginx-light");
    fs::create_directories(m_dir);
    // The ports are taken again by nginx a moment after they were found free; a rare clash is
    // tried again with others.
    for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
        m_tlsPort = test::freePort();
        m_plainPort = test::freePort();
        writeConfig(upstream, certificate, key, tlsServerLines);
        if (!start(nginxProgram))
            stop();
    }
    if (m_pid <= 0)
        throw std::runtime_error("nginx did not start: " + errorLog());
}

TlsFront::~TlsFront() {
    stop();
}

std::string TlsFront::accessLog() const {
    return test::readFile(m_dir / "access.log");
}

std::string TlsFront::errorLog() const {
    return test::readFile(m_dir / "error.log");
}

void TlsFront::writeConfig(const std::string& upstream, const fs::path& certificate, const fs::path& key,
                           const std::string& tlsServerLines) const {
    const std::string d = m_dir.string();
    // This block is left open: the TLS server appends its rewrite lines before closing it, while
    // the plain server closes it straight away. Host carries the client's own Host header.
    const std::string location = "    location / {\n      proxy_pass http://" + upstream +
                                 ";\n      proxy_set_header Host $http_host;\n";
    std::ofstream conf(m_dir / "nginx.conf");
    // As root the workers would switch to "nobody", which cannot use the folder.
    if (::geteuid() == 0)
        conf << "user root;\n";
    // daemon off keeps the spawned child as the master, so waitpid on m_pid sees it end. The PID
    // file, the logs and every temporary path are placed in the folder.
    conf << "worker_processes 1;\ndaemon off;\nmaster_process on;\n"
         << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log info;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format vendrel \"$scheme $request $status $request_length\";\n"
         << "  access_log " << d << "/access.log vendrel;\n"
         << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
         << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
         << "  scgi_temp_path " << d << "/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << m_tlsPort << " ssl;\n"
         << "    ssl_certificate " << certificate.string() << ";\n"
         << "    ssl_certificate_key " << key.string() << ";\n"
         << "    ssl_protocols TLSv1.2 TLSv1.3;\n"
         << tlsServerLines
         << location
         // The upstream answers uncompressed, so that its pages can be rewritten on the way.
         << "      proxy_set_header Accept-Encoding \"\";\n"
         << "      proxy_redirect http://$http_host/ https://$http_host/;\n"
         << "      sub_filter_types *;\n      sub_filter_once off;\n"
         << "      sub_filter http://$http_host/ https://$http_host/;\n"
         << "    }\n  }\n"
         << "  server {\n    listen 127.0.0.1:" << m_plainPort << ";\n"
         << location << "    }\n  }\n}\n";
}

// The master writes its PID file once its sockets are open; a master that ended meanwhile could
// not have them (a port was taken, the configuration refused).
bool TlsFront::start(const std::string& program) {
    std::error_code ignored;
    // A stale PID file from an earlier attempt would otherwise count as readiness.
    fs::remove(m_dir / "nginx.pid", ignored);
    m_pid = spawn({program, "-p", m_dir.string() + "/", "-c", (m_dir / "nginx.conf").string(), "-e",
                   (m_dir / "error.log").string()},
                  m_dir / "output.txt");
    if (m_pid <= 0)
        throw std::runtime_error("cannot start " + program);
    // Polls for up to 200 × 50 ms = 10 s. False means the child exited (m_pid cleared) or the time
    // ran out (m_pid kept, for the caller to stop).
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (fs::exists(m_dir / "nginx.pid") && test::accepts(m_tlsPort) && test::accepts(m_plainPort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// By the PID nginx wrote, as its own tools do; the child's own id ends it when there is no file.
void TlsFront::stop() {
    if (m_pid <= 0)
        return;
    // An absent or unparsable PID file leaves the child's own id as the target.
    pid_t target = m_pid;
    std::istringstream written(test::readFile(m_dir / "nginx.pid"));
    long fromFile = 0;
    if (written >> fromFile && fromFile > 0)
        target = static_cast<pid_t>(fromFile);
    ::kill(target, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        // The wait is always on the spawned child, whatever PID was signalled, and it lasts up to
        // 10 s before SIGKILL.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace vendrel::e2e
