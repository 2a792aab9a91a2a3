// Running the real program as a user or a script would: no display, the
// built-in texts, a UTF-8 locale, and a time limit so that a hang fails
// the test instead of the whole run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zarn::test {

struct TRun {
  bool Exited = false;  // false: killed by a signal or stopped for taking too long
  int Status = -1;
  std::string Out;  // on a terminal: everything the program wrote
  std::string Err;
};

inline constexpr auto kTimeout = std::chrono::seconds(60);

// No DISPLAY or WAYLAND_DISPLAY, so messages go to the terminal streams;
// a UTF-8 locale so that Qt stays quiet and system reasons read in English;
// the built-in texts, without a language module.
inline std::vector<std::string> CleanEnvironment() {
  return {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "ZARN_BUILTIN_TEXTS=1"};
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct TCommand {
  // `env`: more variables for the program, "NAME=value".
  TCommand(const std::vector<std::string>& args, const std::filesystem::path& cwd,
           const std::vector<std::string>& env = {})
      : Dir(cwd.string()) {
    Argv.push_back(ZARN_BINARY);
    Argv.insert(Argv.end(), args.begin(), args.end());
    Env = CleanEnvironment();
    // A variable given again replaces the clean one.
    for (const std::string& variable : env) {
      const std::string name = variable.substr(0, variable.find('=') + 1);
      std::erase_if(Env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
      Env.push_back(variable);
    }
    ArgP = Pointers(Argv);
    EnvP = Pointers(Env);
  }
  // In the child after fork: only async-signal-safe calls.
  [[noreturn]] void Exec() {
    if (::chdir(Dir.c_str()) == 0) ::execve(ArgP[0], ArgP.data(), EnvP.data());
    ::_exit(127);
  }
  std::string Dir;
  std::vector<std::string> Argv, Env;
  std::vector<char*> ArgP, EnvP;
};

inline void Wait(pid_t pid, bool timedOut, TRun& run) {
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.Exited = !timedOut && WIFEXITED(status);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads every fd until all are closed; false on timeout.
inline bool Drain(std::vector<std::pair<int, std::string*>> streams) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!streams.empty()) {
    std::vector<pollfd> fds;
    for (auto& [fd, text] : streams) fds.push_back({fd, POLLIN, 0});
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int ready = ::poll(fds.data(), fds.size(), int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        streams[i].second->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {  // a pty master says EIO at the end
        ::close(fds[i].fd);
        streams.erase(streams.begin() + long(i));
      }
    }
  }
  for (auto& [fd, text] : streams) ::close(fd);
  return streams.empty();
}

// Standard output and error are pipes, standard input is /dev/null.
inline TRun RunZarn(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                    const std::vector<std::string>& env = {}) {
  TCommand command(args, cwd, env);
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::dup2(devNull, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
    command.Exec();
  }
  ::close(out[1]);
  ::close(err[1]);
  ::close(devNull);
  TRun run;
  const bool done = Drain({{out[0], &run.Out}, {err[0], &run.Err}});
  Wait(pid, !done, run);
  return run;
}

}  // namespace zarn::test
