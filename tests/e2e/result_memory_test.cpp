// The memory a long message costs its writer: the JSON lines of a message of 50 MiB, or of
// 20 MiB of line ends (a text line each), are escaped as they are written, and the text export
// in the user's charset is recoded piece by piece, so either run needs hardly more than the
// text export of the same message as it is.
// Peak resident memory of the child, measured by the kernel (wait4); the release build only:
// the sanitizers' allocators change every figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

// Peak resident memory in KiB of trawlex with these arguments; *exit_code its exit code.
// address_space: a limit of the child's address space in bytes (0: none).
long PeakKiB(const std::vector<std::string>& args, int* exit_code, rlim_t address_space = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (address_space != 0) {
      const rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecTrawlex(args);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return usage.ru_maxrss;
}

struct LongText {
  const char* title;
  std::string text;
};

std::string Lines(size_t bytes, size_t line) {
  std::string text(bytes, 'a');
  for (size_t i = line - 1; i < bytes; i += line) text[i] = '\r';
  return text;
}

TEST(ResultMemoryTest, ALongMessageCostsItsWritersNoCopyOfItsText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "memory figures of a sanitizer build say nothing";
#endif
  const LongText cases[] = {
      {"50 MiB in lines of 70", Lines(size_t{50} << 20, 70)},
      {"20 MiB of line ends", std::string(size_t{20} << 20, '\r')},
      {"20 MiB in one line, control bytes", std::string(size_t{20} << 20, '\x01')},
  };
  for (const LongText& c : cases) {
    JamBuilder b;
    FixtureMessage m = WelcomeMessage();
    m.text = c.text;
    m.kludges = {"CHRS: CP866 2"};
    b.Add(m);
    const SampleRun run = MakeRun(b);
    const std::string script = run.Script("FROM(\"vera\")\n");
    int code = 0;
    const long text_peak =
        PeakKiB({"/BF" + run.base, "/SF" + script, "/RF/dev/null", "/NM"}, &code);
    EXPECT_EQ(code, 1) << c.title;
    // A few MiB for the writer, never a copy of the text (let alone one per line).
    for (const std::vector<std::string>& writer :
         {std::vector<std::string>{"--json=/dev/null"},
          std::vector<std::string>{"/RF/dev/null", "--charset=UTF-8"}}) {
      std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/NM"};
      args.insert(args.end(), writer.begin(), writer.end());
      const long peak = PeakKiB(args, &code);
      EXPECT_EQ(code, 1) << c.title << " " << writer.front();
      EXPECT_LT(peak, text_peak + 8 * 1024)
          << c.title << " " << writer.front() << ": " << peak << " KiB, /RF " << text_peak;
    }
  }
}

// One message of 50 or 80 MiB costs every writer a few MB, and the reader no more than the
// body it keeps at most: the whole run stays below 64 MB, a run with index lines below 32 MB.
TEST(ResultMemoryTest, AMessageOf50MiBStaysBelowTheBoundOfEveryWriter) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "memory figures of a sanitizer build say nothing";
#endif
  for (const size_t mib : {size_t{50}, size_t{80}}) {
    SampleRun run;
    {
      JamBuilder b;
      FixtureMessage m = WelcomeMessage();
      m.text = Lines(mib << 20, 70) + "\r * Origin: the far end (2:5020/1)\r";
      b.Add(m);
      run = MakeRun(b);
      run.builder = JamBuilder();  // the child starts as a copy of this process
    }
    const std::string headers = run.Script("FROM(\"vera\")\n");
    const std::string body = run.Script("BODY(\"aaaa\")\n", "body.scr");
    const std::string missing = run.Script("BODY(\"no such words\")\n", "missing.scr");
    struct Writer {
      std::vector<std::string> args;
      const std::string* script;
      long limit_kib = 64 * 1024;
      int code = 1;
    };
    const Writer writers[] = {
        {{"--json=" + run.Path("found.json")}, &headers},
        {{"/RF" + run.Path("found.txt")}, &headers},
        {{"/RF" + run.Path("found.utf8"), "--charset=UTF-8"}, &headers},
        {{"/RJ" + run.Path("copy")}, &headers},
        {{"--json=" + run.Path("body.json")}, &body},
        {{"/RF" + run.Path("body.txt")}, &body},
        {{"/RI" + run.Path("found.idx")}, &body, 32 * 1024},
        {{"/RI" + run.Path("missing.idx")}, &missing, 32 * 1024, 0},
        {{"/RI" + run.Path("headers.idx")}, &headers, 32 * 1024},
    };
    for (const Writer& w : writers) {
      std::vector<std::string> args = {"/BF" + run.base, "/SF" + *w.script, "/NM"};
      args.insert(args.end(), w.args.begin(), w.args.end());
      const std::string what = std::to_string(mib) + " MiB, " + w.args.front();
      int code = 0;
      const long peak = PeakKiB(args, &code);
      EXPECT_EQ(code, w.code) << what;
      EXPECT_GT(peak, 0) << what;
      EXPECT_LT(peak, w.limit_kib) << what << ": " << peak << " KiB";
    }
  }
}

// Whatever the limit of memory, the run ends with its result, or with "Runtime error 203"
// and the JSON lines so far finished by the summary; never by a signal, never with an empty
// result file.
TEST(ResultMemoryTest, ALongMessageUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any of these limits";
#endif
  JamBuilder b;
  b.Add(ReplyMessage());
  FixtureMessage m = WelcomeMessage();
  m.text = Lines(size_t{50} << 20, 70);
  b.Add(m);
  const SampleRun run = MakeRun(b);
  const std::string script = run.Script("FROM(\"vera\")|FROM(\"oskar\")\n");
  for (rlim_t mib : {60, 100, 140, 250}) {
    const std::string out = run.Path("found" + std::to_string(mib) + ".json");
    int code = 0;
    (void)PeakKiB({"/BF" + run.base, "/SF" + script, "--json=" + out, "/NM"}, &code, mib << 20);
    EXPECT_TRUE(code == 1 || code == 203) << mib << " MiB: exit code " << code;
    const std::string json = ReadWholeFile(out);
    const size_t last = json.rfind('\n', json.size() >= 2 ? json.size() - 2 : 0);
    const std::string summary = json.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(summary.rfind("{\"type\":\"summary\"", 0), 0u) << mib << " MiB: " << summary;
    EXPECT_NE(summary.find("\"exit_code\":" + std::to_string(code) + "}"), std::string::npos)
        << mib << " MiB: " << summary;
  }
}

}  // namespace
