// The standard streams of the built program: results into pipes, FIFOs and devices, "-" as
// standard output for /RI and /RF (the console then on standard error) and as standard input
// for /SF, and every error line on standard error with nothing of it on standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

const char kVeraOrBinkd[] = "FROM(\"vera\")|SUBJ(\"binkd\")\n";
const char kBanner[] = "Trawlex v0.05/DOS\n";

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs trawlex through the shell with a redirection ("<", ">" or ">>") of a file.
RunResult RunRedirected(const std::vector<std::string>& args, const std::string& redirection,
                        const std::string& file) {
  const std::string command = "exec \"$0\" \"$@\" " + redirection + "\"$TRAWLEX_FILE\"";
  setenv("TRAWLEX_FILE", file.c_str(), 1);
  RunResult r = RunProgram("/bin/sh", Join({"-c", command, TRAWLEX_BINARY}, args));
  unsetenv("TRAWLEX_FILE");
  return r;
}

// /RF - and /RI - write exactly the bytes of the file form to standard output, and the
// console (banner, settings, bar, summary, time line) goes to standard error in its place;
// /dev/stdout, a path naming the pipe standard output is, does the same.
TEST(StreamsTest, ResultsOnStandardOutputAreTheBytesOfTheFileForm) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  const std::vector<std::vector<std::string>> flag_sets = {{}, {"/NP"}, {"/NH", "/NK"}, {"/NM"}};
  for (const char* option : {"/RI", "/RF"}) {
    for (const std::vector<std::string>& flags : flag_sets) {
      SCOPED_TRACE(option + testing::PrintToString(flags));
      const std::string file = run.Path("file.out");
      const std::vector<std::string> search = {"/BF" + run.base, "/SF" + script};
      RunResult file_form = RunTrawlex(Join(Join(search, {option + file, "/NA"}), flags));
      ASSERT_EQ(file_form.exit_code, 1);
      EXPECT_EQ(file_form.err, "");
      const std::string bytes = ReadWholeFile(file);
      ASSERT_FALSE(bytes.empty());
      for (const std::vector<std::string>& result :
           {std::vector<std::string>{option + std::string("-")},
            {option, "-"},
            {option + std::string("/dev/stdout")}}) {
        SCOPED_TRACE(testing::PrintToString(result));
        RunResult piped = RunTrawlex(Join(Join(search, result), flags));
        EXPECT_EQ(piped.exit_code, 1);
        EXPECT_EQ(piped.out, bytes);
        bool time_line = false;
        EXPECT_EQ(WithoutTimeLine(piped.err, &time_line), WithoutTimeLine(file_form.out));
        EXPECT_EQ(time_line, flags != std::vector<std::string>{"/NM"});
      }
    }
  }
  // Standard output redirected to a file: a result into another file leaves the console
  // there; a result into that very file takes it alone, the console going to standard error.
  const std::string log = run.Path("console.log");
  const std::string found = run.Path("found.idx");
  RunResult logged = RunRedirected({"/BF" + run.base, "/SF" + script, "/RI" + found}, ">", log);
  EXPECT_EQ(logged.exit_code, 1);
  EXPECT_EQ(logged.err, "");
  const std::string console = ReadWholeFile(log);
  EXPECT_EQ(console.compare(0, sizeof kBanner - 1, kBanner), 0);
  EXPECT_EQ(ReadWholeFile(found), "0\r\n4\r\n");
  RunResult same = RunRedirected({"/BF" + run.base, "/SF" + script, "/RI" + log}, ">", log);
  EXPECT_EQ(same.exit_code, 1);
  EXPECT_EQ(ReadWholeFile(log), "0\r\n4\r\n");
  EXPECT_EQ(WithoutTimeLine(same.err), WithoutTimeLine(console));
}

// The script from standard input: "-" as the value of /SF, as an empty value.
TEST(StreamsTest, DashAsTheScriptIsStandardInput) {
  SampleRun run = MakeSampleRun();
  for (const std::vector<std::string>& sf :
       {std::vector<std::string>{"/SF-"}, {"/SF", "-"}, {"/SF\"-\""}, {"/SF"}}) {
    RunResult r = RunTrawlex(Join({"/BF" + run.base, "/RI-", "/NM"}, sf), kVeraOrBinkd);
    EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(sf);
    EXPECT_EQ(r.out, "0\r\n4\r\n") << testing::PrintToString(sf);
    EXPECT_EQ(r.err, "");
  }
}

// A FIFO is written in order for another process that reads it; /NA and appending mean
// nothing there. The console stays on standard output.
TEST(StreamsTest, AResultIntoAFifoReadByAnotherProcess) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  for (const char* option : {"/RI", "/RF"}) {
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"/NA"}}) {
      SCOPED_TRACE(option + testing::PrintToString(flags));
      const std::string file = run.Path("file.out");
      RunResult file_form =
          RunTrawlex(Join({"/BF" + run.base, "/SF" + script, option + file, "/NA"}, flags));
      const std::string fifo = run.Path("results.fifo");
      const std::string copy = run.Path("copy.out");
      unlink(fifo.c_str());
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      const pid_t reader = fork();
      if (reader == 0) {
        // The other process: copies what comes through the FIFO into a file.
        int in = open(fifo.c_str(), O_RDONLY);
        int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buffer[4096];
        for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) {
          if (write(out, buffer, static_cast<size_t>(n)) != n) _exit(1);
        }
        _exit(in < 0 || out < 0 ? 1 : 0);
      }
      RunResult r = RunTrawlex(Join({"/BF" + run.base, "/SF" + script, option + fifo}, flags));
      int status = -1;
      ASSERT_EQ(waitpid(reader, &status, 0), reader);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(WithoutTimeLine(r.out), WithoutTimeLine(file_form.out));
      EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(file));
    }
  }
  // A character device takes the results too.
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RF/dev/null", "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out + r.err, "");
}

// A reader that stops early (head) ends the run the Unix way: the program dies of SIGPIPE,
// with no error line about the write the closed pipe refused.
TEST(StreamsTest, AResultPipeClosedByItsReaderEndsTheRunOfSigpipe) {
  JamBuilder b;
  for (int i = 0; i < 300; ++i) {
    FixtureMessage m;
    m.from = "Sender";
    m.subject = "Subject " + std::to_string(i);
    m.text = Repeat("A line of the text of the message.\r", 30);
    b.Add(m);
  }
  const std::string dir = TempDir();
  const std::string base = b.Write(dir + "/many");
  WriteWholeFile(dir + "/s.scr", "SUBJ(\"subject\")\n");
  int out_pipe[2], err_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  ASSERT_EQ(pipe(err_pipe), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    signal(SIGPIPE, SIG_DFL);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    ExecTrawlex({"/BF" + base, "/SF" + dir + "/s.scr", "/RF-", "/NP"});
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  char head[100];
  size_t got = 0;
  while (got < sizeof head) {
    ssize_t n = read(out_pipe[0], head + got, sizeof head - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(out_pipe[0]);  // as head does once it has its lines
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<size_t>(n));
  }
  close(err_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(got, sizeof head);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status) << ": " << err;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(err.find("Runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("message(s) found"), std::string::npos) << err;
}

// A destination base cannot live on a stream: refused as not a JAM base, before anything is
// opened (a FIFO is never waited on).
TEST(StreamsTest, ACopyOntoAStreamIsNotAJamBase) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  const std::string dest = run.Path("dest");
  ASSERT_EQ(mkfifo((dest + ".JHR").c_str(), 0600), 0);
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + dest});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, dest + " isn't a JAM base !\n");
  EXPECT_FALSE(FileExists(dest + ".JDT"));
  r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ-"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "standard output isn't a JAM base !\n");
  EXPECT_FALSE(FileExists("-.JHR"));
}

// Standard output is protected like any other name of a file the run reads.
TEST(StreamsTest, StandardOutputOntoAFileOfTheRunIsRefused) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  const std::string list = run.Path("list.idx");
  WriteWholeFile(list, "0\r\n4\r\n");
  struct Case {
    std::string redirect;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {run.base + ".JDT", {}, "standard output is a file of the base being searched; not written"},
      {list, {"/IF" + list}, "standard output is the list file of this run; not written"},
      {script, {}, "standard output is the script of this run; not written"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadWholeFile(c.redirect);
    RunResult r = RunRedirected(Join({"/BF" + run.base, "/SF" + script, "/RI-", "/NM"}, c.args),
                                ">>", c.redirect);
    EXPECT_EQ(r.exit_code, 5) << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(ReadWholeFile(c.redirect), before) << c.line;
  }
}

// Every error row of the exit-code table: its line on standard error, nothing of it on
// standard output; with /NM standard output stays empty and the line is still printed.
TEST(StreamsTest, EveryErrorLineGoesToStandardError) {
  SampleRun run = MakeSampleRun();
  const std::string bf = "/BF" + run.base;
  const std::string sf = "/SF" + run.Script(kVeraOrBinkd);
  const std::string out = "/RI" + run.Path("found.idx");
  mkdir(run.Path("folder").c_str(), 0755);
  const std::string list = run.Path("list.idx");
  WriteWholeFile(list, "0\r\n4\r\n");
  const std::string bad_list = run.Path("bad.idx");
  WriteWholeFile(bad_list, "0\r\nfour\r\n");
  WriteWholeFile(run.Path("odd.JHR"), std::string(1024, 'x'));
  WriteWholeFile(run.Path("odd.JDT"), "");
  WriteWholeFile(run.Path("odd.JDX"), std::string(8, '\0'));
  const std::string notes = run.Path("notes");
  WriteWholeFile(notes + ".JHR", Repeat("Someone's notes.\n", 80));
  mkfifo(run.Path("fifo.JHR").c_str(), 0600);
  // A source base with a .JDT of 4 GiB (sparse).
  JamBuilder big_builder;
  big_builder.Add(WelcomeMessage());
  const std::string big = big_builder.Write(run.Path("big"));
  ASSERT_EQ(truncate((big + ".JDT").c_str(), int64_t{1} << 32), 0);
  // A destination whose .JDT ends 10 bytes short of 4 GiB (sparse).
  JamBuilder full_builder;
  const std::string full = full_builder.Write(run.Path("full"));
  ASSERT_EQ(truncate((full + ".JDT").c_str(), (int64_t{1} << 32) - 10), 0);
  // A destination locked by another program (this test).
  JamBuilder busy_builder;
  busy_builder.Add(WelcomeMessage());
  const std::string busy = busy_builder.Write(run.Path("busy"));
  int lock_fd = open((busy + ".JHR").c_str(), O_RDWR);
  ASSERT_GE(lock_fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(lock_fd, F_SETLK, &lock), 0);

  struct Row {
    int exit_code;
    std::vector<std::string> args;
    std::string err;
    std::string input = "";
  } rows[] = {
      {2, {bf, sf}, "USAGE"},  // the usage text of an unusable command line
      {2,
       {bf, "/SF" + run.Path("missing.scr"), out},
       "Runtime error 2 at open of script file " + run.Path("missing.scr") +
           " (file not found).\n"},
      {2,
       {bf, sf, out, "/IF" + run.Path("missing.lst")},
       run.Path("missing.lst") + " can't be opened (file not found)\n"},
      {2, {bf, sf, "/RF" + std::string(256, 'r')}, "/RF value is longer than 255 bytes\n"},
      {2, {bf, sf, out, "/START4294967297"}, "/START number out of range\n"},
      {3,
       {bf, "/SF", out},
       "Error (string 1) :\nSUBJ()\n    ^^\ntrawlex: (standard input):1: 'SUBJ' needs an "
       "argument\n",
       "SUBJ()\n"},
      {3, {bf, "/SF", out}, "\nArgument missed in DATE\n", "FROM(\"vera\")|DATE(ARG)\n"},
      {3,
       {bf, sf, "/RI" + run.Path("no/dir/found.idx")},
       run.Path("no/dir/found.idx") + " can't be opened for writing (path not found)\n"},
      {3,
       {bf, "/SF" + run.Path("no/dir/s.scr"), out},
       "Runtime error 3 at open of script file " + run.Path("no/dir/s.scr") +
           " (path not found).\n"},
      {4, {"/BF" + run.Path("missing"), sf, out}, run.Path("missing") + ".JDT does not exist\n"},
      {4, {"/BF" + run.Path("odd"), sf, out}, run.Path("odd") + " isn't a JAM base !\n"},
      {4, {"/BF" + big, sf, out}, big + ".JDT is too large (4 GiB or more)\n"},
      {4, {bf, sf, "/RJ" + notes}, notes + " isn't a JAM base !\n"},
      {4, {bf, sf, "/RJ" + run.Path("fifo")}, run.Path("fifo") + " isn't a JAM base !\n"},
      {5,
       {bf, sf, "/RF" + run.base + ".JHR"},
       run.base + ".JHR is a file of the base being searched; not written\n"},
      {5,
       {bf, sf, "/IF" + list, "/RI" + list},
       list + " is the list file of this run; not written\n"},
      {5,
       {bf, sf, "/RI" + sf.substr(3)},
       sf.substr(3) + " is the script of this run; not written\n"},
      {5,
       {bf, sf, "/RF" + run.Path("folder")},
       run.Path("folder") + " can't be opened for writing (is a directory)\n"},
      {33, {bf, sf, "/RJ" + busy}, busy + ".JHR is locked by another program; try again later\n"},
      {101,
       {bf, sf, "/RJ" + full},
       full + ".JDT would grow past 4 GiB, the most a JAM base can address; the copy stops\n"},
      {101, {bf, sf, "/RI/dev/full"}, "Runtime error 101 at Write of file /dev/full.\n"},
      {106,
       {bf, sf, out, "/IF" + bad_list},
       "Runtime error 106 at read of file " + bad_list + ".\n"},
  };
  RunResult usage = RunTrawlex({});
  ASSERT_EQ(usage.exit_code, 2);
  for (Row& row : rows) {
    if (row.err == "USAGE") row.err = usage.err;
    if (row.args.back() == "/RI/dev/full" && !FileExists("/dev/full")) continue;
    for (bool silent : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(row.args) + (silent ? " /NM" : ""));
      RunResult r = RunTrawlex(silent ? Join(row.args, {"/NM"}) : row.args, row.input);
      EXPECT_EQ(r.exit_code, row.exit_code);
      // /NM keeps its meaning: no usage text either.
      EXPECT_EQ(r.err, silent && row.err == usage.err ? "" : row.err);
      if (silent) {
        EXPECT_EQ(r.out, "");
      } else {
        EXPECT_EQ(r.out.compare(0, sizeof kBanner - 1, kBanner), 0) << r.out;
        for (size_t start = 0, end; (end = row.err.find('\n', start)) != std::string::npos;
             start = end + 1) {
          const std::string line = row.err.substr(start, end - start);
          if (line.size() > 2) {
            EXPECT_EQ(r.out.find(line), std::string::npos) << line;
          }
        }
      }
    }
  }
  close(lock_fd);
}

}  // namespace
