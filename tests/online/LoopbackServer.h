// Starts tests/online/soap_server.py on 127.0.0.1 for one test and stops it
// with the object. The server picks its port and stops by itself after its
// lifetime, so nothing outlives a test that dies.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orlo_test {

// A loopback port that was free a moment ago and is closed again: a
// connection to it is refused.
inline int ClosedLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

class LoopbackServer {
 public:
  // Extra arguments: "--tls" "good", "--proxy" "refuse" and the like.
  LoopbackServer(const std::filesystem::path& folder, const std::string& name, std::vector<std::string> extra = {})
      : port_file_(folder / (name + ".port")), log_(folder / (name + ".log")) {
    std::filesystem::remove(port_file_);
    std::filesystem::remove(log_);
    std::vector<std::string> args = {"python3", std::string(ORLO_SOURCE_DIR) + "/tests/online/soap_server.py",
                                     "--port-file", port_file_.string(), "--log", log_.string(),
                                     "--tls-folder", folder.string(), "--lifetime", "240"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && !std::filesystem::exists(port_file_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(port_file_) >> port_;
  }
  ~LoopbackServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string Origin(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  std::string Url(const std::string& path, const std::string& scheme = "http") const { return Origin(scheme) + path; }

  // What the server received, one record a request, in order. The server
  // may be writing a record while this reads: a last line without its end
  // is not a record yet, and the next read finds it whole.
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      out.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    return out;
  }

  // The value of a header field of a received request ("" when absent).
  static std::string Header(const nlohmann::json& request, const std::string& name) {
    for (const auto& h : request["headers"]) {
      std::string n = h[0];
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return h[1];
    }
    return {};
  }
  static bool HasHeader(const nlohmann::json& request, const std::string& name) {
    for (const auto& h : request["headers"]) {
      std::string n = h[0];
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }

 private:
  std::filesystem::path port_file_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace orlo_test
