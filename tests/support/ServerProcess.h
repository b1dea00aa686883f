#pragma once
// The real score service (grainfall-server) as a child process on a free loopback port: started
// with "--listen 127.0.0.1:0", its first line of output ("grainfall-server listening on
// http://127.0.0.1:PORT (...)") names the port. Stopped (SIGKILL unless told) when the object goes.
// Used by the game's tests, the service's own tests and its load benchmark.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

class ServerProcess {
public:
    // `program` with "--listen 127.0.0.1:0" and then `args`.
    static ServerProcess Start(const std::string& program, const std::vector<std::string>& args) {
        return ServerProcess(Program{program}, args);
    }
#ifdef GRAINFALL_SERVER_PATH
    // The service built beside the tests, in the embedded mode with its data in `dataDir`.
    explicit ServerProcess(const std::string& dataDir, std::vector<std::string> extra = {})
        : ServerProcess(Program{GRAINFALL_SERVER_PATH}, Prepend({"--data-dir", dataDir}, std::move(extra))) {}
#endif
    ~ServerProcess() { Stop(); }
    ServerProcess(ServerProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), port_(std::exchange(other.port_, 0)) {}
    ServerProcess& operator=(ServerProcess&&) = delete;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // 0 when the program never said where it listens.
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Sends `signal` and waits for the process to end.
    void Kill(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    void Stop() { Kill(SIGKILL); }

private:
    struct Program {
        std::string path;
    };
    ServerProcess(const Program& program, const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> all = {program.path, "--listen", "127.0.0.1:0"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (pid_ < 0) {
            close(out[0]);
            return;
        }
        std::string line;
        char c;
        while (line.size() < 512 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        auto scheme = line.find("://");
        if (scheme != std::string::npos) {
            auto colon = line.find(':', scheme + 3);
            if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
        }
    }
    static std::vector<std::string> Prepend(std::vector<std::string> first, std::vector<std::string> rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    }

    pid_t pid_ = -1;
    int port_ = 0;
};
