// SPDX-License-Identifier: MIT
#include "pg_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace clockwren::testing {

namespace {

// Runs real PostgreSQL servers for tests, each in a temporary folder with its own data, socket,
// certificate and logs. A primary is built from nothing by initdb; a standby is copied from a
// running primary and takes the same port on another loopback address. The test steers a server
// through its socket as postgres, while clients get a connection string for TCP with TLS and a
// password. The server is a child process whose id is kept in m_pid, and starting, stopping and
// pausing all go by that id. A setup step that fails ends the test process.
constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

[[noreturn]] void Fail(const std::string& what) {
    // abort() runs no destructors, so the server's folder stays behind with its logs, and a
    // running server is ended by the parent-death signal set in spawnAsServerUser.
    std::fprintf(stderr, "test PostgreSQL server: %s\n", what.c_str());
    std::abort();
}

// The standby's address: the whole of 127.0.0.0/8 is loopback.
constexpr const char* kStandbyAddress = "127.0.0.2";

// A port free on 127.0.0.1 and on the standby's address, so a standby can take it as well.
int FreeLoopbackPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            Fail("no free loopback port");
        }
        const int other = ::socket(AF_INET, SOCK_STREAM, 0);
        // The copy carries over the port that getsockname wrote into a.
        sockaddr_in b = a;
        ::inet_pton(AF_INET, kStandbyAddress, &b.sin_addr);
        const bool bothFree = other >= 0 && ::bind(other, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
        ::close(other);
        ::close(s);
        if (bothFree) {
            return ntohs(a.sin_port);
        }
    }
    Fail("no loopback port free on both addresses");
}

// A file of /proc may go while it is read (a process of another test ending): then it reads as
// what was read, which libstdc++ tells by an exception.
std::string ReadFile(const std::filesystem::path& p) {
    // A file that cannot be opened reads as empty text, without an error.
    std::ifstream in(p, std::ios::binary);
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
    }
    return text;
}

// A value in a libpq connection string.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Within the quotes libpq takes a backslash as an escape: a'b\c becomes 'a\'b\\c'.
        if (c == '\'' || c == '\\') {
            q += '\\';
        }
        q += c;
    }
    return q + "'";
}

// A literal in SQL.
std::string SqlQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        // A quote is doubled, so o'k becomes 'o''k'. Backslashes stay single, as PostgreSQL's
        // default standard_conforming_strings expects.
        if (c == '\'') {
            q += c;
        }
    }
    return q + "'";
}

Rows RowsOf(PGresult* r) {
    Rows rows;
    for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < PQnfields(r); ++j) {
            // An SQL null and the text NULL look the same in the rows.
            row.emplace_back(PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// Builds the text PostgreSQL keeps in place of a SCRAM password: the iteration count, the salt,
// the stored key and the server key. The salt is random, so two calls with the same password give
// different texts. The password's bytes are used as given, without SASLprep, which leaves
// printable ASCII unchanged.
std::string ScramVerifier(const std::string& password, int iterations) {
    const auto base64 = [](const unsigned char* bytes, int n) {
        // Three bytes become four characters, and one more place is for the NUL that
        // EVP_EncodeBlock writes: 16 bytes need 24 + 1, 32 bytes need 44 + 1. The resize then cuts
        // the NUL off.
        std::string out(static_cast<std::size_t>(4 * ((n + 2) / 3)) + 1, '\0');
        out.resize(static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, n)));
        return out;
    };
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    unsigned char salted[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, iterations,
                      EVP_sha256(), sizeof salted, salted);
    const auto hmac = [&](const char* text, unsigned char* out) {
        unsigned int n = 32;
        HMAC(EVP_sha256(), salted, sizeof salted, reinterpret_cast<const unsigned char*>(text),
             std::strlen(text), out, &n);
    };
    unsigned char clientKey[32], storedKey[32], serverKey[32];
    hmac("Client Key", clientKey);
    // Only the hash of the client key goes into the verifier: it is enough to check a client's
    // proof, but not to make one.
    SHA256(clientKey, sizeof clientKey, storedKey);
    hmac("Server Key", serverKey);
    return "SCRAM-SHA-256$" + std::to_string(iterations) + ":" + base64(salt, sizeof salt) + "$" +
           base64(storedKey, sizeof storedKey) + ":" + base64(serverKey, sizeof serverKey);
}

std::filesystem::path ClockwrenSqlFile() {
    return CLOCKWREN_SOURCE_DIR "/server/clockwren.sql";
}

// Opens a connection for this one call and closes it on each path, so session settings and
// temporary tables do not last until the next call. Failures come back in the outcome: sqlstate
// holds the server's code, or one of the function's own words, "connect", "copy-in" or "?".
SqlOutcome RunSql(const std::string& conninfo, const std::string& sql) {
    SqlOutcome out;
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        out.message = PQerrorMessage(c);
        out.sqlstate = "connect";
        PQfinish(c);
        return out;
    }
    // Set before the statement runs, so its notices are collected in order instead of being
    // printed to stderr by libpq.
    PQsetNoticeReceiver(
        c,
        [](void* notices, const PGresult* r) {
            const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            static_cast<std::vector<std::string>*>(notices)->emplace_back(text != nullptr ? text : "");
        },
        &out.notices);
    // Several statements in one string run as one transaction unless they contain transaction
    // commands of their own, and PQexec returns the last result, or stops at a COPY.
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COPY_OUT) {
        char* line = nullptr;
        for (int n; (n = PQgetCopyData(c, &line, 0)) > 0; PQfreemem(line)) {
            // The length counts the line's newline, which is dropped: "ab\n" comes as 3 bytes and
            // is kept as "ab". The whole line becomes a single column.
            out.rows.push_back({std::string(line, static_cast<std::size_t>(n) - 1)});
        }
        PQclear(r);
        // The COPY's real end is told by the result after its data, so an error halfway through
        // shows up here.
        r = PQgetResult(c);
        st = PQresultStatus(r);
    } else if (st == PGRES_COPY_IN) {
        // Ending the COPY with an error text makes the server fail it, so no rows are stored. The
        // results still have to be read before the connection is done with the statement.
        PQputCopyEnd(c, "the test sends no rows");
        PQclear(r);
        while ((r = PQgetResult(c)) != nullptr) {
            PQclear(r);
        }
        PQfinish(c);
        out.sqlstate = "copy-in";
        out.message = "the server took a COPY FROM STDIN";
        return out;
    }
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
        // Rows gathered from a COPY are kept; its closing result has none.
        if (out.rows.empty()) {
            out.rows = RowsOf(r);
        }
    } else {
        // An error raised by libpq itself, such as a lost connection, carries no SQLSTATE.
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        out.sqlstate = state != nullptr ? state : "?";
        out.message = PQresultErrorMessage(r);
    }
    PQclear(r);
    while ((r = PQgetResult(c)) != nullptr) {
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

// A folder of the server's own, with its socket folder, owned by the user the server runs as.
void PgServer::makeRoot() {
    char tmpl[] = "/tmp/clockwren-pg-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        Fail("mkdtemp");
    }
    // mkdtemp gives the folder mode 0700; the wider mode lets other users reach the certificate
    // and the socket folder.
    m_root = tmpl;
    ::chmod(m_root.c_str(), 0755);
    // PostgreSQL will not run as root: under root the server is nobody's.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("nobody");
        if (pw == nullptr) {
            Fail("no user nobody to run the server as");
        }
        // The test process stays root; these ids are for the ownership of files and for the
        // children it starts.
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        m_dropPrivileges = true;
    }
    std::filesystem::create_directory(m_root / "sock");
    own(m_root / "sock");
    own(m_root);
}

void PgServer::own(const std::filesystem::path& p) const {
    // Without a change of user the files already belong to the user the server runs as.
    if (m_dropPrivileges && ::chown(p.c_str(), m_uid, m_gid) != 0) {
        Fail("chown " + p.string());
    }
}

PgServer::PgServer() {
    makeRoot();
    // A certificate for the primary's and the standby's address and localhost, so clients can
    // check it (verify-full).
    const std::string req =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1,IP:" +
        std::string(kStandbyAddress) + " -keyout " + (m_root / "server.key").string() + " -out " +
        (m_root / "server.crt").string() + " >" + (m_root / "openssl.log").string() + " 2>&1";
    if (std::system(req.c_str()) != 0) {
        Fail("openssl: " + ReadFile(m_root / "openssl.log"));
    }
    ::chmod((m_root / "server.key").c_str(), 0600);
    // PostgreSQL refuses a key of its own that group or others can read, hence mode 0600; the
    // server could not open such a file if it still belonged to root.
    own(m_root / "server.key");
    own(m_root / "server.crt");

    // initdb refuses to run as root and creates the data folder itself, which works because
    // makeRoot gave m_root to the server's user.
    runAsServerUser({std::string(kBin) + "initdb", "-D", (m_root / "data").string(), "-U", "postgres",
                     "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8",
                     "--no-sync", "--no-instructions"},
                    m_root / "initdb.log");
    {
        // Appended, because the last line for a setting wins over what initdb wrote. With fsync
        // off, data still survives a crash of the server, though not one of the machine.
        std::ofstream conf(m_root / "data/postgresql.conf", std::ios::app);
        conf << "listen_addresses = '127.0.0.1'\n"
             << "unix_socket_directories = '" << (m_root / "sock").string() << "'\n"
             << "ssl = on\nssl_cert_file = '" << certificate().string() << "'\n"
             << "ssl_key_file = '" << (m_root / "server.key").string() << "'\n"
             << "password_encryption = 'scram-sha-256'\n"
             // The zone of members without one of their own, whatever the machine's.
             << "timezone = 'UTC'\n"
             << "max_connections = 120\nfsync = off\nshared_buffers = 32MB\n"
             << "log_min_messages = warning\nlc_messages = 'C'\n";
    }
    {
        // Over TCP only with TLS and a SCRAM password; the socket is the test's own way in.
        std::ofstream hba(m_root / "data/pg_hba.conf", std::ios::trunc);
        // "all" does not cover replication connections, so pg_basebackup and the standby need the
        // second line. The standby copies this file, which is why its address is listed too.
        hba << "local all all trust\n"
            << "local replication all trust\n"
            << "hostssl all all 127.0.0.1/32 scram-sha-256\n"
            << "hostssl all all " << kStandbyAddress << "/32 scram-sha-256\n";
    }
    // A port may be taken between the search and the start, so each attempt draws a new one; the
    // sixth failure gives up.
    for (int attempt = 0;; ++attempt) {
        m_port = FreeLoopbackPort();
        start();
        if (m_pid > 0) {
            break;
        }
        if (attempt == 5) {
            Fail("the server did not start: " + ReadFile(m_root / "server.log"));
        }
    }
}

std::unique_ptr<PgServer> PgServer::StandbyOf(PgServer& primary) {
    return std::unique_ptr<PgServer>(new PgServer(Standby{}, primary));
}

// The primary must be running, since the copy is made through its socket. Sharing the port means a
// client's settings for the two servers differ in the host alone.
PgServer::PgServer(Standby, PgServer& primary) : m_address(kStandbyAddress), m_port(primary.m_port) {
    makeRoot();
    for (const char* file : {"server.crt", "server.key"}) {
        // The certificate names both addresses, so the primary's serves here as well.
        std::filesystem::copy_file(primary.m_root / file, m_root / file);
        own(m_root / file);
    }
    // -R writes the standby's settings: where its primary is (the primary's socket) and that it
    // is a standby.
    runAsServerUser({std::string(kBin) + "pg_basebackup", "-D", (m_root / "data").string(), "-R", "-X",
                     "stream", "-c", "fast", "--no-sync", "-h", (primary.m_root / "sock").string(), "-p",
                     std::to_string(primary.m_port), "-U", "postgres"},
                    m_root / "basebackup.log");
    {
        // The later lines win over the primary's copied above them.
        std::ofstream conf(m_root / "data/postgresql.conf", std::ios::app);
        conf << "listen_addresses = '" << m_address << "'\n"
             << "unix_socket_directories = '" << (m_root / "sock").string() << "'\n"
             << "ssl_cert_file = '" << certificate().string() << "'\n"
             << "ssl_key_file = '" << (m_root / "server.key").string() << "'\n"
             << "log_connections = on\n";
    }
    // There is no second try with another port here, as the port is fixed by the primary.
    start();
    if (m_pid <= 0) {
        Fail("the standby did not start: " + ReadFile(m_root / "server.log"));
    }
}

void PgServer::waitForSynchronousStandby() {
    admin("ALTER SYSTEM SET synchronous_standby_names = '*'");
    // A call of its own, because ALTER SYSTEM cannot run in a transaction block, which a string of
    // several statements would be. Once a standby is synchronous, commits on this server wait for
    // it, so a paused standby holds them up.
    admin("SELECT pg_reload_conf()");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (admin("SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'") != Rows{{"1"}}) {
        if (std::chrono::steady_clock::now() > deadline) {
            Fail("the standby did not become synchronous");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PgServer::promote() {
    runAsServerUser({std::string(kBin) + "pg_ctl", "promote", "-w", "-D", (m_root / "data").string()},
                    m_root / "pg_ctl.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A server in recovery refuses writes; "f" is how PostgreSQL writes false.
    while (admin("SELECT pg_is_in_recovery()") != Rows{{"f"}}) {
        if (std::chrono::steady_clock::now() > deadline) {
            Fail("the standby was not promoted");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string PgServer::log() const {
    return ReadFile(m_root / "server.log");
}

PgServer::~PgServer() {
    // A stopped process does not act on SIGINT until it is continued, and the wait in stopFast()
    // would then not end.
    resume();
    stopFast();
    std::error_code ignored;
    // With the error code given, a failure to remove the folder does not throw out of the
    // destructor.
    std::filesystem::remove_all(m_root, ignored);
}

pid_t PgServer::spawnAsServerUser(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    // The pointers lead into argv, and the list is complete before the fork, so the child
    // allocates no memory for it.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The parent-death signal set below follows the thread that forks, so the thread that starts a
    // server must live as long as the server is needed.
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        // Opened before the change of user, so the log can be created with the test's rights.
        // Appending keeps the output of earlier starts.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
        }
        // The groups go first and the user last: after setuid the process may no longer change its
        // groups.
        if (m_dropPrivileges &&
            (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)) {
            ::_exit(126);
        }
        // A test killed before it could stop its server takes the server with it (set after the
        // change of user, which clears it).
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

void PgServer::runAsServerUser(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    const pid_t pid = spawnAsServerUser(argv, log);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool ended by a signal counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail(argv[0] + " failed: " + ReadFile(log));
    }
}

// Does nothing while a server is running; after a stop it starts again on the same data and port.
// On failure m_pid is -1, which the constructors check.
void PgServer::start() {
    if (m_pid > 0) {
        return;
    }
    m_pid = spawnAsServerUser(
        {std::string(kBin) + "postgres", "-D", (m_root / "data").string(), "-p", std::to_string(m_port)},
        m_root / "server.log");
    if (!waitReady()) {
        int status = 0;
        // waitReady() has already reaped a server that exited, and waitpid then gives -1. A result
        // of 0 means it is still running but did not answer in time, so it is killed and reaped.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
}

// Ready once the server answers on its socket; a server that exits (its port taken) is not.
bool PgServer::waitReady() {
    const std::string info = "host=" + (m_root / "sock").string() + " port=" + std::to_string(m_port) +
                             " dbname=postgres user=postgres connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This check reaps the child, so its id must not be waited for or signalled afterwards.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            return false;
        }
        // Asked on the server's own socket, so another server on the same TCP port cannot answer
        // for it. While it is still starting up the ping is not OK, and the loop goes on.
        if (PQping(info.c_str()) == PQPING_OK) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void PgServer::stopFast() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGINT);
    // SIGINT is PostgreSQL's fast shutdown: open sessions are cut off, their transactions rolled
    // back, and a checkpoint is written. The wait has no time limit.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

void PgServer::stopImmediate() {
    if (m_pid <= 0) {
        return;
    }
    // An immediate stop writes no checkpoint, so the next start() goes through crash recovery.
    runAsServerUser(
        {std::string(kBin) + "pg_ctl", "stop", "-D", (m_root / "data").string(), "-m", "immediate"},
        m_root / "pg_ctl.log");
    // pg_ctl is not the server's parent; the exited child still has to be reaped here.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

// The postmaster is the parent of its backends and helper processes, so one level of parent ids
// finds them.
std::vector<pid_t> PgServer::serverProcesses() const {
    std::vector<pid_t> pids;
    if (m_pid <= 0) {
        return pids;
    }
    pids.push_back(m_pid);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process that has gone meanwhile reads as empty, has no PPid line and is passed over.
        std::istringstream status(ReadFile(entry.path() / "status"));
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                // The line looks like "PPid:" followed by a tab and the number; stol skips the
                // tab.
                if (std::stol(line.substr(5)) == m_pid) {
                    pids.push_back(static_cast<pid_t>(std::stol(name)));
                }
                break;
            }
        }
    }
    return pids;
}

void PgServer::pause() {
    // Stopped processes keep their sockets open, so clients meet silence rather than a closed
    // connection.
    for (pid_t p : serverProcesses()) {
        ::kill(p, SIGSTOP);
    }
}

void PgServer::resume() {
    // SIGCONT does nothing to a process that is not stopped, and without a server the list is
    // empty, so the destructor can call this each time.
    for (pid_t p : serverProcesses()) {
        ::kill(p, SIGCONT);
    }
}

std::string PgServer::adminConninfo(const std::string& database) const {
    // libpq takes a host that begins with a slash as the folder of a Unix socket.
    return "host=" + (m_root / "sock").string() + " port=" + std::to_string(m_port) + " dbname=" + database +
           " user=postgres";
}

Rows PgServer::admin(const std::string& sql, const std::string& database, std::string* error) {
    SqlOutcome out = RunSql(adminConninfo(database), sql);
    // A caller that passes error gets the message, empty on success, and goes on; without it a
    // failed statement ends the test process.
    if (error != nullptr) {
        *error = out.message;
    } else if (!out.ok()) {
        Fail("admin statement failed: " + sql + ": " + out.message);
    }
    return out.rows;
}

void PgServer::createClockwrenDatabase(const std::string& database) {
    // CREATE DATABASE cannot run in a transaction block, and the script needs a connection to the
    // new database, hence two calls. The name is not quoted here, so the server folds it to lower
    // case, while the connection takes it as written; a plain lower-case name fits both.
    admin("CREATE DATABASE " + database);
    admin(ReadFile(ClockwrenSqlFile()), database);
}

void PgServer::createLogin(const std::string& role, const std::string& password, const std::string& group) {
    // PostgreSQL stores a text in the form ScramVerifier returns as it is, so password may be a
    // verifier as well as a plain password.
    admin("CREATE ROLE " + role + " LOGIN PASSWORD " + SqlQuote(password) +
          (group.empty() ? "" : " IN ROLE " + group));
}

std::string PgServer::conninfo(const std::string& user, const std::string& password,
                               const std::string& database) const {
    // The certificate is self-signed and so serves as its own root. Only the password is quoted,
    // so user and database must hold no spaces or quotes.
    return "host=" + m_address + " port=" + std::to_string(m_port) + " dbname=" + database + " user=" + user +
           " password=" + Quote(password) + " sslmode=verify-full sslrootcert=" + certificate().string() +
           " connect_timeout=10";
}

}  // namespace clockwren::testing
