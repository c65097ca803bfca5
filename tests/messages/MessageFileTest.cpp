// Messages from and to files: round trips, output files written whole or not
// at all, and files that cannot be read or written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

using TarnwickEngine::kPGPError_BadPassphrase;
using TarnwickEngine::kPGPError_CorruptData;
using TarnwickEngine::kPGPError_FileOpenFailed;
using TarnwickEngine::kPGPError_FileWriteFailed;
using TarnwickEngine::kPGPError_IntegrityCheckFailed;

// Runs the SDK's Encode and Decode with real files, FIFOs and pipes in a temporary folder and
// compares results, contents and directory listings. A test typically makes a message from
// generated data, decodes it, and then lists the folder to show that nothing unexpected was left
// there. Failed or killed operations must leave an existing target unchanged and a new one absent.
// Two helpers serve the streaming test: one feeds bytes from a thread while the test decodes, the
// other keeps SIGPIPE from ending the process, so it has to outlive the first.
class MessageFile : public MessageTest {
 protected:
  // googletest builds a new fixture for each test, so tests can reuse names such as "message"
  // without seeing each other's files.
  TempFolder folder_;
};

TEST_P(MessageFile, FilesRoundTrip) {
  const KeySetRef keys = DsaElGamal();
  struct Case {
    const char* name;
    std::string data;
    bool armor;
  };
  // Sizes matter here: (5 << 20) + 123 is 5243003 bytes, so the data does not end on a round
  // boundary, and the empty case must still produce an output file.
  const std::vector<Case> cases = {
      {"text, armored", TextData(300000), true},
      {"random bytes", RandomData(300000), false},
      {"random bytes over several decryption chunks", RandomData((5 << 20) + 123), false},
      {"empty", "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string data = folder_.Path("data");
    const std::string message = folder_.Path("message");
    const std::string plain = folder_.Path("plain");
    WriteFile(data, test.data);
    ASSERT_EQ(Encode({InFile(data), OutFile(message), EncryptTo(keys), Compression(true), Armor(test.armor),
                      Version()}),
              0);
    std::vector<EventSignatureData> events;
    ASSERT_EQ(Decode({InFile(message), OutFile(plain), KeysOf(keys), RecordEvents(events), Passphrase()}), 0);
    EXPECT_TRUE(SameBytes(ReadFile(plain), test.data));
    // Ciphertext and plaintext alike must be readable by the owner only. A file created in the
    // usual way as 0666 under umask 022 would come out as 0644 and fail here.
    for (const std::string& output : {message, plain}) {
      struct stat info {};
      ASSERT_EQ(stat(output.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u) << output;
    }
    // The message was not signed, so the decode must report no signature event.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"data", "message", "plain"})) << "files left behind";
    // The next case starts from an empty folder; otherwise a stale output could satisfy the checks
    // above.
    for (const char* name : {"data", "message", "plain"}) std::filesystem::remove(folder_.Path(name));
  }
}

TEST_P(MessageFile, BuffersAndFilesMix) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = TextData(10000);
  const std::string message = folder_.Path("message");
  ASSERT_EQ(Encode({InBuffer(data), OutFile(message), EncryptTo(keys)}), 0);
  const Decoded decoded = [&] {
    Decoded result;
    void* block = nullptr;
    std::uint32_t length = 0;
    result.result = Decode({InFile(message), sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length),
                            KeysOf(keys), Passphrase()});
    // The SDK allocated the block, so the bytes are copied out before PGPFreeData releases it. A
    // failed decode may leave it null, and the result then keeps empty data.
    if (block != nullptr) {
      result.data.assign(static_cast<const char*>(block), length);
      EXPECT_EQ(sdk().PGPFreeData(block), 0);
    }
    return result;
  }();
  EXPECT_EQ(decoded.result, 0);
  EXPECT_TRUE(SameBytes(decoded.data, data));
}

TEST_P(MessageFile, FailedDecodeLeavesTheOutputAsItWas) {
  const KeySetRef keys = DsaElGamal();
  const std::string message = EncodeBuffer(TextData(200000), {EncryptTo(keys), Compression(false)}).data;
  std::string damaged = message;
  damaged[damaged.size() - 3] = static_cast<char>(damaged[damaged.size() - 3] ^ 1);  // found only at the end
  // Damage near the start of a message of several decryption chunks shows
  // only at its end, after much of the data went out.
  std::string damagedLarge = EncodeBuffer(RandomData(5 << 20), {EncryptTo(keys), Compression(false)}).data;
  damagedLarge[10000] = static_cast<char>(damagedLarge[10000] ^ 1);
  struct Case {
    const char* name;
    // A reference avoids copying the large messages; the strings are locals declared before the
    // table and outlive it.
    const std::string& message;
    const char* passphrase;
    bool existing;
    SdkError expected;
  };
  const Case cases[] = {
      {"wrong passphrase, file there", message, "wrong", true, kPGPError_BadPassphrase},
      {"damaged message, file there", damaged, KeyTesting::kPassphrase, true, kPGPError_IntegrityCheckFailed},
      {"damaged message, no file", damaged, KeyTesting::kPassphrase, false, kPGPError_IntegrityCheckFailed},
      {"large message damaged early, file there", damagedLarge, KeyTesting::kPassphrase, true,
       kPGPError_IntegrityCheckFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string output = folder_.Path("output");
    // Each case sets up its own starting state, since the case without a file follows cases that
    // left one in place. Removing a missing file is not an error.
    std::filesystem::remove(output);
    if (test.existing) WriteFile(output, "keep me");
    // Taken after the optional write, so the list holds "output" just when the case has an
    // existing file. Comparing with it later catches both a leftover temporary file and a deleted
    // target.
    const auto before = folder_.Names();
    EXPECT_EQ(Decode({InBuffer(test.message), OutFile(output), KeysOf(keys), Passphrase(test.passphrase)}),
              test.expected);
    EXPECT_EQ(folder_.Names(), before) << "a file was left behind or taken away";
    if (test.existing) {
      EXPECT_EQ(ReadFile(output), "keep me");
    }
  }
}

TEST_P(MessageFile, SuccessReplacesAnExistingFile) {
  const KeySetRef keys = DsaElGamal();
  const std::string output = folder_.Path("made-empty-beforehand");
  WriteFile(output, "");
  ASSERT_EQ(Encode({InBuffer("data"), OutFile(output), EncryptTo(keys), Armor()}), 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test: 0 means the
  // armor header opens the file, npos that it does not.
  EXPECT_EQ(ReadFile(output).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"made-empty-beforehand"});
}

// Whether the folder's file system makes files without a name.
bool UnnamedFilesIn(const std::string& folder) {
  // O_TMPFILE takes a folder, not a file name, and the file vanishes when its descriptor is
  // closed, so the probe leaves nothing behind.
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Bytes written so far to a file of process that lies in folder, other than
// the one named skip; -1 while it has none open.
long long OpenFileSize(pid_t process, const std::string& folder, const std::string& skip) {
  const std::string fds = "/proc/" + std::to_string(process) + "/fd";
  std::error_code error;
  // If the process has already gone, the iterator gets an error instead of throwing, the loop does
  // not run and the result is -1.
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // An open file without a name still shows a link target under its folder, so the prefix test
    // finds it. The FIFO being read lies there too, which is why the caller passes it as skip.
    if (error || target.rfind(folder, 0) != 0 || target == skip) continue;
    struct stat info {};
    // Going through the /proc entry reaches the open file itself, which works even when no path
    // leads to it.
    if (stat(entry.path().c_str(), &info) == 0) return info.st_size;
  }
  return -1;
}

// A decode killed while it writes its output (its input, a pipe, stops short)
// leaves no partial file beside the target.
TEST_P(MessageFile, KilledDecodeLeavesNoPartialFile) {
  if (!UnnamedFilesIn(folder_.Path(""))) GTEST_SKIP() << "no unnamed files on this file system";
  const KeySetRef keys = DsaElGamal();
  const std::string message = EncodeBuffer(RandomData(8 << 20), {EncryptTo(keys), Compression(false)}).data;
  const std::string input = folder_.Path("message");
  const std::string target = folder_.Path("plain");
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Decode({InFile(input), OutFile(target), KeysOf(keys), Passphrase()});
    // _exit ends the child here without running destructors or exit handlers copied from the
    // parent, and keeps it from carrying on with the parent's half of the test.
    _exit(0);
  }
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);  // a child that stopped reading is a failure, not a signal
  // Opening a FIFO for writing blocks until the child opens it for reading, so this also waits for
  // the decode to start.
  const int pipe = open(input.c_str(), O_WRONLY);
  EXPECT_GE(pipe, 0);
  // All but the last MiB: returns once the child has read nearly all of it.
  std::size_t offered = 0;
  // The message holds a little over 8 MiB, so somewhat more than 7 MiB is offered. The decode must
  // have enough to begin writing output, yet not enough to finish.
  const std::size_t shortOf = message.size() - (1 << 20);
  while (pipe >= 0 && offered < shortOf) {
    const ssize_t written = write(pipe, message.data() + offered, shortOf - offered);
    if (written <= 0) break;
    offered += static_cast<std::size_t>(written);
  }
  EXPECT_EQ(offered, shortOf) << "the decode stopped reading";
  int status = 0;
  bool ended = false;
  // Polls every millisecond until some output is written: -1 means no file is open yet and 0 that
  // it is still empty. An exit of the child ends the wait too, and WNOHANG keeps that check from
  // blocking.
  while (offered == shortOf && !ended && OpenFileSize(child, folder_.Path(""), input) <= 0) {
    ended = waitpid(child, &status, WNOHANG) == child;
    usleep(1000);
  }
  if (!ended) {
    // SIGKILL cannot be caught, so none of the decode's own cleanup runs; a partial file with a
    // name would stay in the folder.
    kill(child, SIGKILL);
    EXPECT_EQ(waitpid(child, &status, 0), child);
  }
  // The write end stays open until the child is dead. Closing it sooner would show the child an
  // end of file, and it could end by itself instead of being killed.
  if (pipe >= 0) close(pipe);
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the decode ended by itself";
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"message"}) << "a file was left beside the target";
}

TEST_P(MessageFile, FilesThatCannotBeUsedAreReported) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = folder_.Path("data");
  WriteFile(data, "data");
  std::filesystem::create_directory(folder_.Path("folder"));
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    SdkError expected;
  };
  const Case cases[] = {
      {"missing input", folder_.Path("missing"), folder_.Path("out"), kPGPError_FileOpenFailed},
      {"input is a folder", folder_.Path("folder"), folder_.Path("out"), kPGPError_FileOpenFailed},
      {"output in a missing folder", data, folder_.Path("missing/out"), kPGPError_FileWriteFailed},
      {"output is a folder", data, folder_.Path("folder"), kPGPError_FileWriteFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Encode({InFile(test.input), OutFile(test.output), EncryptTo(keys)}), test.expected);
    // Neither "out" nor a temporary file may appear, whichever side of the operation failed.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"data", "folder"}));
    // For the case whose target is the folder itself, a temporary file could have been put inside
    // it, where the listing above would not show it.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path("folder")));
  }
}

TEST_P(MessageFile, OutputFolderThatCannotBeWrittenIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  const KeySetRef keys = DsaElGamal();
  const std::string locked = folder_.Path("locked");
  std::filesystem::create_directory(locked);
  // 0500 lets the owner list and enter the folder but not create files in it.
  chmod(locked.c_str(), 0500);
  // EXPECT instead of ASSERT, so that the permissions are restored below even when this fails.
  EXPECT_EQ(Encode({InBuffer("data"), OutFile(locked + "/out"), EncryptTo(keys)}), kPGPError_FileWriteFailed);
  chmod(locked.c_str(), 0700);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST_P(MessageFile, DetachedSignatureOfAFile) {
  const KeySetRef keys = ImportFile(KeyTesting::kUnprotected);
  const KeyObjRef signer = FirstKey(keys);
  const std::string dataText = RandomData(150000);
  const std::string data = folder_.Path("data");
  WriteFile(data, dataText);
  for (bool armor : {true, false}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    const std::string signature = folder_.Path("data.sig");
    ASSERT_EQ(Encode({InFile(data), OutFile(signature), DetachedSig(), SignWith(signer, ""), Armor(armor)}), 0);
    const std::string signatureText = ReadFile(signature);

    struct Check {
      const char* name;
      OptionListRef signedData;
      OptionListRef signatureInput;
    };
    const Check checks[] = {
        {"file and file", InFile(data), InFile(signature)},
        {"buffer and file", InBuffer(dataText), InFile(signature)},
        {"file and buffer", InFile(data), InBuffer(signatureText)},
    };
    for (const Check& check : checks) {
      SCOPED_TRACE(check.name);
      std::vector<EventSignatureData> events;
      // The signed data goes inside the DetachedSig option, while the signature is the ordinary
      // input of the decode.
      EXPECT_EQ(Decode({DetachedSig({check.signedData}), check.signatureInput, KeysOf(keys), RecordEvents(events)}),
                0);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].verified, 1);
    }

    // Dropping the first byte leaves 149999 of the 150000 signed bytes.
    WriteFile(folder_.Path("changed"), dataText.substr(1));
    std::vector<EventSignatureData> events;
    // A signature that does not match is not a decode error: the call still returns 0 and the
    // verdict is in the event's verified field.
    EXPECT_EQ(Decode({DetachedSig({InFile(folder_.Path("changed"))}), InFile(signature), KeysOf(keys),
                      RecordEvents(events)}),
              0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].verified, 0);
  }
}

// Writes the bytes into a FIFO or a pipe from a thread of its own while the
// test reads. A read that would block forever (a second open of a FIFO
// whose writer is gone) is released by a watchdog, which fails the test
// instead of letting it hang: it opens the FIFO for writing until told the
// read is over.
class StreamWriter {
 public:
  // A negative writeEnd makes the writer thread open path itself; otherwise the thread takes over
  // that descriptor and closes it. The lambda holds its own copy of bytes, so the caller's string
  // need not outlive the constructor.
  StreamWriter(std::string path, int writeEnd, const std::string& bytes)
      : path_(std::move(path)), writer_([this, writeEnd, bytes] { Write(writeEnd, bytes); }),
        watchdog_([this] { Watch(); }) {}
  ~StreamWriter() {
    {
      // Setting done_ under the mutex keeps the change from falling between the watchdog's test of
      // it and its going to sleep, where the notification would be lost.
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
    writer_.join();
  }
  bool Released() const { return released_; }

 private:
  void Write(int fd, const std::string& bytes) {
    // For a FIFO this blocks until the decode opens the other end, which is why it happens on the
    // thread and not in the constructor.
    if (fd < 0) fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
      // A write may take only part of the bytes, so at moves on by what was accepted.
      const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (put <= 0) break;  // the reader stopped early
      at += static_cast<std::size_t>(put);
    }
    // The reader sees the end of the message only once the write end is closed.
    if (fd >= 0) ::close(fd);
  }
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait returns true as soon as done_ is set, even if that happened before the wait began;
    // false means the full 120 seconds passed.
    if (changed_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; })) return;
    released_ = true;
    while (!done_) {
      // The mutex is free during the open so that the destructor can set done_ meanwhile.
      lock.unlock();
      // With O_NONBLOCK the open fails at once when nobody is reading, instead of blocking the
      // watchdog too. When a reader is waiting, it succeeds, and the close then gives that reader
      // an end of file.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      lock.lock();
      // Repeated every 50 ms, since the released decode might open the FIFO yet again.
      changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool released_ = false;
  // The threads are declared last because members are initialised in order of declaration: both
  // start running in the constructor and use the members above.
  std::thread writer_;
  std::thread watchdog_;
};

// Ignores SIGPIPE for its lifetime, so that a writer whose reader stopped
// early sees an error instead of ending the process.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // The signal's disposition belongs to the whole process, so it covers the writer thread as
    // well; the earlier one is kept for the destructor.
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~PipeSignalIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }

 private:
  struct sigaction previous_ = {};
};

// A FIFO or a pipe is read once, whichever road the decode takes.
TEST_P(MessageFile, MessagesComeThroughFifosAndPipes) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(200000);
  struct Case {
    const char* name;
    KeySetRef recipient;
    bool armor;
  };
  const Case cases[] = {
      {"armored", alice, true},
      {"binary, decrypted in bulk", rita, false},
      {"binary, left to RNP", carol, false},
  };
  // Declared outside the loops, so it outlasts every StreamWriter made in them.
  const PipeSignalIgnored ignored;
  for (const Case& test : cases) {
    const std::string message = EncodeBuffer(data, {EncryptTo(test.recipient), Armor(test.armor)}).data;
    ASSERT_FALSE(message.empty());
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(test.name) + (fifo ? ", FIFO" : ", pipe"));
      std::string path = folder_.Path("fifo");
      // Stays at -1 for a FIFO, which tells StreamWriter to open the path itself.
      int ends[2] = {-1, -1};
      if (fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else {
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        // Gives the pipe's read end a path, so that the decode can open it like a file.
        path = "/proc/self/fd/" + std::to_string(ends[0]);
      }
      const std::string plain = folder_.Path("plain");
      SdkError result = -1;
      bool released = false;
      {
        StreamWriter writer(path, ends[1], message);
        result = Decode({InFile(path), OutFile(plain), KeysOf(test.recipient), Passphrase()});
        // Read while the writer still exists; leaving the scope then joins both threads.
        released = writer.Released();
      }
      // Closed only after the threads are joined, because path refers to this descriptor number
      // and the watchdog may open it until then.
      if (!fifo) ::close(ends[0]);
      EXPECT_FALSE(released) << "the decode hung";
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(SameBytes(ReadFile(plain), data));
      std::filesystem::remove(plain);
      // mkfifo fails on a name that exists, so the FIFO must go before the next case makes it
      // again.
      if (fifo) std::filesystem::remove(path);
    }
  }
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageFile);

}  // namespace
}  // namespace MessageTesting
