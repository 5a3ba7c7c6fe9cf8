// The resource compiler as the build runs it: a malformed script fails with its file and line
// and writes nothing; a good one lists what it read in the depfile.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/test_env.h"

namespace {

// Runs the resource compiler as a separate process and judges it by exit status, printed messages
// and the files it leaves behind. Each test writes small scripts into a temporary folder, starts
// the tool through one helper and examines the captured text. Status 1 stands for a script that
// cannot be compiled and 2 for a bad command line, while -1 from the helper means that the tool
// did not start or did not exit normally.
struct ToolRun {
  int status;
  std::string output;
};

// The arguments pass through the shell unquoted, so paths must not contain spaces. Error output is
// merged into standard output because popen reads only that.
ToolRun Plrc(const std::string& args) {
  std::string cmd = std::string(PLRC_EXE) + " " + args + " 2>&1";
  ToolRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  // A tool killed by a signal has no exit code; -1 keeps a crash from matching an expected 1 or 2.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(Plrc, MalformedScriptsFailWithFileAndLine) {
  struct Case {
    const char* script;
    const char* where;  // "file:line"
    const char* message;
  };
  // Lines count from 1 and name the place of the mistake: a string defined twice is reported at
  // the second definition, and an unclosed block at its BEGIN instead of the end of the file.
  const Case cases[] = {
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  FANCYBOX \"x\", 1, 0, 0, 1, 1\nEND\n", "bad.rc:3", "unknown control statement"},
      {"STRINGTABLE\nBEGIN\n  1, \"no end\nEND\n", "bad.rc:3", "unterminated string"},
      {"STRINGTABLE\nBEGIN\n  IDS_MISSING, \"x\"\nEND\n", "bad.rc:3", "unknown symbol 'IDS_MISSING'"},
      {"STRINGTABLE\nBEGIN\n  7, \"a\"\n  7, \"b\"\nEND\n", "bad.rc:4", "string 7 is defined twice (first at"},
      {"STRINGTABLE\nBEGIN\n  70000, \"a\"\nEND\n", "bad.rc:3", "does not fit in 16 bits"},
      {"\n\n1 PNG \"inc.h\"\n1 PNG \"inc.h\"\n", "bad.rc:4", "resource defined twice in the same language"},
      {"1 PNG \"nosuch.png\"\n", "bad.rc:1", "cannot read"},
      {"1 PNG \"../secret.png\"\n", "bad.rc:1", "leaves the script's folder"},
      {"1 PNG \"/etc/passwd\"\n", "bad.rc:1", "absolute file name"},
      {"X MENU\nBEGIN\n  MENUITEM \"a\", 1\n", "bad.rc:2", "BEGIN without END"},
      {"X MENU\nBEGIN\n  POPUP \"a\"\n  BEGIN\n  END\nEND\n", "bad.rc:4", "a menu needs at least one item"},
      {"1 DIALOGEX 0, 0, 40000, 10\nBEGIN\nEND\n", "bad.rc:1", "coordinate 40000 is out of range"},
      {"#define BIG 0x123456789\n", "bad.rc:1", "does not fit in 32 bits"},
      {"#ifdef X\n", "bad.rc:1", "unsupported directive '#ifdef'"},
      {"#include <windows.h>\n", "bad.rc:1", "double quotes"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n", "bad.rc:1", "write DIALOGEX"},
      {"A ACCELERATORS\nBEGIN\n  \"a\", 1, SHIFT\nEND\n", "bad.rc:3", "SHIFT and CONTROL need VIRTKEY"},
      {"1 BITMAP \"inc.h\"\n", "bad.rc:1", "not a BMP file"},
      {"1 CURSOR \"inc.h\"\n", "bad.rc:1", "not a cursor"},
      {"STRINGTABLE\nBEGIN\n  1, \"\xff\"\nEND\n", "bad.rc:3", "invalid UTF-8"},
      {"LANGUAGE 0x400, 1\n", "bad.rc:1", "language ids"},
      {"/* never closed\n\n", "bad.rc:1", "unterminated comment"},
      {"#include \"inc.h\"\n", "inc.h:2", "unknown symbol 'NOPE'"},
      {"#define A 1\n#define A 2\n", "bad.rc:2", "defined again with another value"},
      {"1 VERSIONINFO\nBEGIN\n  VALUE \"x\", 70000\nEND\n", "bad.rc:3", "add L for 32 bits"},
  };
  const std::string dir = testenv::TempDir();
  // Serves several cases: as a readable file for PNG entries, as data that is neither a bitmap nor
  // a cursor, and as a header whose own second line fails when included.
  Write(dir + "/inc.h", "#define OK 1\n#define BAD NOPE\n");
  for (const auto& c : cases) {
    Write(dir + "/bad.rc", c.script);
    // Removes any output of an earlier case, so that a file found afterwards must come from this
    // run.
    std::remove((dir + "/out.cpp").c_str());
    ToolRun r = Plrc("-o " + dir + "/out.cpp " + dir + "/bad.rc");
    EXPECT_EQ(r.status, 1) << c.script;
    std::string expected = dir + "/" + c.where + ": error: ";
    // Searching backwards from position 0 can only match at the start, so this demands that the
    // error is the first thing printed.
    EXPECT_EQ(r.output.rfind(expected, 0), 0u) << "output: " << r.output << "expected: " << expected;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << "output: " << r.output << "expected: " << c.message;
    EXPECT_FALSE(Exists(dir + "/out.cpp")) << c.script;
  }
}

TEST(Plrc, DepfileListsEveryFileRead) {
  const std::string dir = testenv::TempDir();
  Write(dir + "/ids.h", "#pragma once\n#define IDP 5\n");
  // PNG data is taken as it is, so any bytes will do here.
  Write(dir + "/pic.png", "not really a png");
  // The header is included twice but must appear once in the depfile.
  Write(dir + "/good.rc", "#include \"ids.h\"\n#include \"ids.h\"\nIDP PNG \"pic.png\"\n");
  ToolRun r = Plrc("--depfile " + dir + "/good.d -o " + dir + "/good.cpp " + dir + "/good.rc");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(dir + "/good.d");
  std::string dep((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An exact match also fixes the order: the output as target, then the script, then the other
  // files as they were read.
  EXPECT_EQ(dep, dir + "/good.cpp: " + dir + "/good.rc " + dir + "/ids.h " + dir + "/pic.png\n");
  EXPECT_TRUE(Exists(dir + "/good.cpp"));
}

TEST(Plrc, UsageErrors) {
  EXPECT_EQ(Plrc("").status, 2);
  EXPECT_EQ(Plrc("--bogus -o x.cpp y.rc").status, 2);
  ToolRun r = Plrc("-o " + testenv::TempDir() + "/o.cpp " + testenv::TempDir() + "/absent.rc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("absent.rc:0: error: cannot read the script"), std::string::npos) << r.output;
}

}  // namespace
