#pragma once
// The real score service (grainfall-server) on a free loopback port, in the embedded mode with its
// data in a directory of the test's; stopped (SIGKILL) when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class ServerProcess {
public:
    explicit ServerProcess(const std::string& dataDir, std::vector<std::string> extra = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> args = {GRAINFALL_SERVER_PATH, "--listen", "127.0.0.1:0", "--data-dir", dataDir};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (line.size() < 512 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // "grainfall-server listening on http://127.0.0.1:PORT (...)"
        auto scheme = line.find("http://");
        if (scheme != std::string::npos) {
            auto colon = line.find(':', scheme + 7);
            if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
        }
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};
