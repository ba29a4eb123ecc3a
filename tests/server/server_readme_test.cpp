// SPDX-License-Identifier: MIT
// The README's set-up of the server, run as it stands against a fresh server: its code blocks are
// read from README.md itself, so the commands an administrator copies are the ones tested. Only
// what must differ on a test machine is put in: the server's superuser instead of sudo, the test
// server's socket, host and port, and the passwords typed at --pwprompt on stdin.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pg_server.h"

namespace clockwren::testing {
namespace {

const std::filesystem::path kSourceDir = ClockwrenSqlFile().parent_path().parent_path();

// The indented code blocks of the README's section on the server, up to its first subsection.
std::vector<std::vector<std::string>> ServerSectionCodeBlocks() {
    std::ifstream in(kSourceDir / "README.md");
    std::vector<std::vector<std::string>> blocks;
    bool inSection = false;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## Recording to a server", 0) == 0) {
            inSection = true;
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            break;
        }
        if (line.rfind("    ", 0) == 0) {
            if (!inBlock) {
                blocks.emplace_back();
            }
            blocks.back().push_back(line.substr(4));
            inBlock = true;
        } else {
            inBlock = false;
        }
    }
    return blocks;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct CommandOutcome {
    int status = -1;
    std::string output;
};

// One command line by the shell, from the source tree (the README names server/clockwren.sql from
// there), in a session of its own: with no terminal, --pwprompt reads the password from stdin.
CommandOutcome RunCommand(const std::string& command, const std::vector<std::string>& env,
                          const std::string& input) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(kSourceDir.c_str()) != 0) {
            ::_exit(126);
        }
        for (const auto& assignment : env) {
            ::putenv(const_cast<char*>(assignment.c_str()));
        }
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
        ADD_FAILURE() << "write";
    }
    ::close(in[1]);
    CommandOutcome run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

TEST(ReadmeServerSetUp, TheAdministratorsCommandsMakeAWorkingServer) {
    const auto blocks = ServerSectionCodeBlocks();
    ASSERT_EQ(blocks.size(), 2u) << "the set-up, then the employer's reading";
    PgServer server;
    const std::string port = std::to_string(server.port());
    const std::vector<std::string> env = {
        "PATH=/usr/lib/postgresql/15/bin:" +
            std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "PGHOST=" + (server.folder() / "sock").string(),
        "PGPORT=" + port,
        "PGUSER=postgres",
    };
    const std::string passwords[] = {"alice-secret", "boss-secret"};
    int logins = 0;
    for (const auto& command : blocks[0]) {
        ASSERT_EQ(command.rfind("sudo -u postgres ", 0), 0u) << command;
        const std::string asSuperuser = command.substr(std::string("sudo -u postgres ").size());
        std::string input;
        if (command.find("--pwprompt") != std::string::npos) {
            ASSERT_LT(logins, 2) << command;
            input = passwords[logins] + "\n" + passwords[logins] + "\n";
            ++logins;
        }
        const CommandOutcome run = RunCommand(asSuperuser, env, input);
        ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
    }
    ASSERT_EQ(logins, 2);

    // alice, as the README makes her, stores a stamp and sees hers only.
    server.admin(
        "INSERT INTO clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) "
        "VALUES ('carol', 'm9', '2026-12-24 07:00:00', 540, 'IN')",
        "clockwren");
    const std::string alice = server.conninfo("alice", "alice-secret");
    const SqlOutcome stamp = RunSql(alice,
                                    "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) "
                                    "VALUES ('m1', '2026-12-24 09:00:00', 540, 'IN') ON CONFLICT DO NOTHING");
    ASSERT_TRUE(stamp.ok()) << stamp.message;
    const SqlOutcome own = RunSql(alice, "SELECT member, stamped_at, kind FROM clockwren.stamps");
    ASSERT_TRUE(own.ok()) << own.message;
    EXPECT_EQ(own.rows, (Rows{{"alice", "2026-12-24 09:00:00", "IN"}}));

    // The employer's reading, with the example host and port made the test server's.
    ASSERT_EQ(blocks[1].size(), 1u);
    const std::string reading =
        Replaced(Replaced(blocks[1][0], "host=db.example", "host=127.0.0.1"), "port=5432", "port=" + port);
    ASSERT_NE(reading, blocks[1][0]);
    std::vector<std::string> readerEnv = env;
    readerEnv.push_back("PGPASSWORD=boss-secret");
    const CommandOutcome reader = RunCommand(reading, readerEnv, "");
    ASSERT_EQ(reader.status, 0) << reading << "\n" << reader.output;
    EXPECT_NE(reader.output.find("alice"), std::string::npos) << reader.output;
    EXPECT_NE(reader.output.find("carol"), std::string::npos) << reader.output;
    // alice's 09:00 of a Tokyo machine, in her zone as the README sets it (UTC would say 00:00).
    EXPECT_NE(reader.output.find("09:00:00"), std::string::npos) << reader.output;
}

}  // namespace
}  // namespace clockwren::testing
