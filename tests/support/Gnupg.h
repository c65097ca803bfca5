// GnuPG as the peer of interop tests: a throwaway home, gpg command lines for
// it, running them with input or output, and reading --with-colons records.
// Command lines are made of fixed text and paths of the test's own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace TestGnupg {

// True when gpg, gpgconf and gpg-agent are all on PATH.
bool Available();
bool OnPath(const std::string& program);

struct CommandResult {
  int exitCode = -1;
  std::string output;
};

// Runs the command; true when it exits with 0.
bool Run(const std::string& command);
// Runs the command and collects its standard output.
CommandResult ReadFrom(const std::string& command);
// Runs the command with input on its standard input; its exit code, or -1.
int WriteTo(const std::string& command, std::span<const std::uint8_t> input);
int WriteTo(const std::string& command, const std::string& input);

// The fields of one colon-separated line.
std::vector<std::string> Fields(const std::string& line);
// Lines of gpg --with-colons output with the given record type, split.
std::vector<std::vector<std::string>> Records(const std::string& output, const std::string& type);
// True when gpg's --status-fd output holds the status keyword.
bool HasStatus(const std::string& output, const std::string& status);
// The fields after the keyword of the first status line with that keyword.
std::vector<std::string> StatusFields(const std::string& output, const std::string& keyword);
std::string ReadFile(const std::string& path);

// A passphrase for one gpg run, read by gpg from a pipe it inherits
// (--passphrase-fd), so that it takes any bytes but a line break and shows on
// no command line. Make one per run: gpg reads it to its end.
class PassphrasePipe {
 public:
  explicit PassphrasePipe(const std::string& passphrase);
  ~PassphrasePipe();
  PassphrasePipe(const PassphrasePipe&) = delete;
  PassphrasePipe& operator=(const PassphrasePipe&) = delete;

  bool Ready() const { return readEnd_ >= 0; }
  int Fd() const { return readEnd_; }

 private:
  int readEnd_ = -1;
};

// A private GnuPG home in the temporary directory; its agent is stopped and
// the directory removed on destruction. Passphrases are never cached in it.
class Home {
 public:
  explicit Home(const std::string& purpose = "test");
  ~Home();
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  bool Ready() const { return !dir_.empty(); }
  const std::string& Dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::string QuotedFile(const std::string& name) const {
    // GCC 12 at -O3 sees an overlap in the string's own insert that cannot
    // happen (clang has no such warning, and would warn of the unknown name).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    return "'" + File(name) + "'";
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }

  // A gpg command line for this home; gpg's diagnostics go to gpg.log.
  std::string Gpg(const std::string& arguments) const;
  // The same with a passphrase given through loopback pinentry.
  std::string WithPassphrase(const std::string& passphrase, const std::string& arguments) const;
  // The same with the passphrase read from the pipe.
  std::string WithPassphrase(const PassphrasePipe& pipe, const std::string& arguments) const;
  std::string Log() const { return ReadFile(File("gpg.log")); }

 private:
  std::string Quoted() const { return "'" + dir_ + "'"; }
  std::string dir_;
};

}  // namespace TestGnupg
