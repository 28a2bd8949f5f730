#include "tests/shell/program_child.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "shell/main_window.h"
#include "tests/shell/window_fixture.h"
#include "web/web_request.h"

extern char** environ;

namespace qelt::test {

namespace {

// Every setting a child needs to reach the sandbox, and where its data lives.
constexpr const char* kNames[] = {"SignInPageAddress",   "RecordPageAddress",
                                  "MailServer",          "MailPort",
                                  "MailSecurity",        "CaFile",
                                  "DefaultMailProvider", "DefaultMailAccount",
                                  "DefaultMailPassword", "BuyerMailSuffix",
                                  "DataFolder"};

}  // namespace

std::optional<Settings> ChildSettings(const char* variable) {
    const char* path = std::getenv(variable);
    if (!path) return std::nullopt;
    Settings settings = Settings::Defaults();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            settings.Set(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

void WriteChildSettings(const std::string& path, const Settings& settings) {
    std::ofstream out(path);
    for (const char* name : kNames)
        out << name << "=" << settings.Value(name) << "\n";
}

SignedInProgram::SignedInProgram(const Settings& settings)
    : app(settings, settings.Value("DataFolder"), std::make_unique<AddressBrowsers>(browsersMade)) {
    app.Window().show();
    FetchPage(settings.Value("SignInPageAddress") + "&auto=1");
}

Child StartChild(const std::string& test, const char* variable, const std::string& settingsPath,
                 const std::string& outputPath, bool withInput) {
    Child child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int input[2] = {-1, -1};
    if (withInput && ::pipe(input) == 0) {
        ::fcntl(input[1], F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[0]);
        child.input = input[1];
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string self(4096, '\0');
    self.resize(static_cast<std::size_t>(
        std::max<ssize_t>(0, ::readlink("/proc/self/exe", self.data(), self.size()))));
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(variable) + "=" + settingsPath);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (input[0] >= 0) ::close(input[0]);
    return child;
}

}  // namespace qelt::test
