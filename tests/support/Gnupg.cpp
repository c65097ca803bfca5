/*
 * Runs GnuPG through the shell for tests and takes its output apart. A Home owns a temporary key
 * directory and builds gpg command lines tied to it; Run, ReadFrom and WriteTo execute such lines
 * and reduce the outcome to an exit code. Output then goes to Records for colon-separated
 * listings, or to HasStatus and StatusFields for status lines. A Home must outlive the commands
 * built from it, since its destructor stops the agent and deletes the directory.
 */
#include "tests/support/Gnupg.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace TestGnupg {
namespace {

// Gives -1 both when the command could not be started or waited for and when a signal ended it, so
// -1 never stands for a real exit code.
int ExitCode(int status) { return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

// An unset PATH counts as empty and finds nothing. Empty PATH elements are skipped.
bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool Available() { return OnPath("gpg") && OnPath("gpgconf") && OnPath("gpg-agent"); }

bool Run(const std::string& command) { return ExitCode(std::system(command.c_str())) == 0; }

CommandResult ReadFrom(const std::string& command) {
  CommandResult run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  // Closed only after reading to the end of the output; closing earlier could end a command that
  // is still writing.
  run.exitCode = ExitCode(pclose(pipe));
  return run;
}

int WriteTo(const std::string& command, std::span<const std::uint8_t> input) {
  // A command that stops reading early must fail the test, not end the
  // program with SIGPIPE.
  struct sigaction ignore = {};
  // The handling of SIGPIPE belongs to the whole process, so the earlier setting is kept and put
  // back on every path.
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int result = -1;
  if (FILE* pipe = popen(command.c_str(), "w")) {
    const bool written = fwrite(input.data(), 1, input.size(), pipe) == input.size();
    // Closing gives the command its end of input and waits for it, also after a short write.
    const int exitCode = ExitCode(pclose(pipe));
    result = written ? exitCode : -1;
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return result;
}

int WriteTo(const std::string& command, const std::string& input) {
  return WriteTo(command, std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

// Empty fields in the middle are kept, but one after a final colon is not: "a::b" gives three
// fields and "a:b:" two. Check the size before indexing.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ':')) fields.push_back(field);
  return fields;
}

std::vector<std::vector<std::string>> Records(const std::string& output, const std::string& type) {
  std::vector<std::vector<std::string>> records;
  std::stringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields = Fields(line);
    if (!fields.empty() && fields[0] == type) records.push_back(fields);
  }
  return records;
}

// Matches the beginning of a status, so "GOOD" would also find a GOODSIG line.
bool HasStatus(const std::string& output, const std::string& status) {
  return output.find("[GNUPG:] " + status) != std::string::npos;
}

// Returns the words after the first status line with this keyword. The trailing space in the
// search text demands the whole keyword, so a status without arguments gives an empty result.
std::vector<std::string> StatusFields(const std::string& output, const std::string& keyword) {
  const std::string start = "[GNUPG:] " + keyword + " ";
  const std::size_t at = output.find(start);
  if (at == std::string::npos) return {};
  // For "[GNUPG:] VALIDSIG AB 12" the start is 18 characters long and the line ends at 23, leaving
  // the 5 characters "AB 12". Without a newline the length is huge and substr stops at the end of
  // the text.
  std::istringstream line(output.substr(at + start.size(), output.find('\n', at) - at - start.size()));
  std::vector<std::string> fields;
  for (std::string field; line >> field;) fields.push_back(field);
  return fields;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

PassphrasePipe::PassphrasePipe(const std::string& passphrase) {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) return;
  // Far below a pipe's capacity, so the write cannot block.
  const std::string line = passphrase + "\n";
  // The limit includes the newline, so a passphrase may have up to 4095 bytes.
  const bool written = line.size() <= 4096 && write(ends[1], line.data(), line.size()) ==
                                                  static_cast<ssize_t>(line.size());
  // With the write end closed, the reader meets the end of the data after the one line.
  close(ends[1]);
  if (written) {
    readEnd_ = ends[0];
  } else {
    close(ends[0]);
  }
}

PassphrasePipe::~PassphrasePipe() {
  if (readEnd_ >= 0) close(readEnd_);
}

Home::Home(const std::string& purpose) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("tarnwick-" + purpose + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path. On failure, or with a
  // single quote in the path, dir_ stays empty.
  if (mkdtemp(pattern.data()) != nullptr && pattern.find('\'') == std::string::npos) {
    dir_ = pattern;
    // Keeps the agent from remembering passphrases, so that each command depends on the one it is
    // given.
    std::ofstream(File("gpg-agent.conf")) << "default-cache-ttl 0\nmax-cache-ttl 0\n";
  }
}

Home::~Home() {
  if (dir_.empty()) return;
  // The directory goes whether or not the agent could be stopped.
  [[maybe_unused]] const int stopped =
      std::system(("gpgconf --homedir " + Quoted() + " --kill all >/dev/null 2>&1").c_str());
  // The overload with an error code does not throw on a failed removal, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string Home::Gpg(const std::string& arguments) const {
  // Error output is appended to a log in the home, so ReadFrom collects only standard output.
  return "gpg --homedir " + Quoted() + " --batch --no-tty " + arguments + " 2>>" + QuotedFile("gpg.log");
}

// The passphrase enters the shell command as it stands, so it must be a single word without
// characters special to the shell.
std::string Home::WithPassphrase(const std::string& passphrase, const std::string& arguments) const {
  return Gpg("--pinentry-mode loopback --passphrase " + passphrase + " " + arguments);
}

// The command inherits the descriptor by number, so the pipe object must live until the command
// has run. Reading drains it, so each command needs its own.
std::string Home::WithPassphrase(const PassphrasePipe& pipe, const std::string& arguments) const {
  return Gpg("--pinentry-mode loopback --passphrase-fd " + std::to_string(pipe.Fd()) + " " + arguments);
}

}  // namespace TestGnupg
