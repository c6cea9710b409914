#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <vector>

#include "platform/log/GameLog.h"
#include "platform/utils/Singleton.h"
#include "support/file_size_limit.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

extern char** environ;

using testing_support::Count;
using testing_support::FileSizeLimit;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Parses the file with Python's HTML parser and checks its structure: only the
// log's own elements, each closed where it was opened (font and strong may be
// closed by the element around them, as browsers do), and one stray "</FONT>":
// the footer's last, which its format has always had.
const char kHtmlCheck[] = R"PY(
import sys
from html.parser import HTMLParser
OWN = {"html", "head", "title", "body", "p", "font", "table", "tbody", "tr", "td", "strong"}
class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.stray, self.problems = [], [], []
    def handle_starttag(self, tag, attrs):
        if tag not in OWN:
            self.problems.append("foreign element <%s>" % tag)
        self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        self.problems.append("foreign element <%s/>" % tag)
    def handle_endtag(self, tag):
        if tag not in self.stack:
            self.stray.append(tag)
            return
        while True:
            top = self.stack.pop()
            if top == tag:
                break
            if top not in ("font", "strong"):
                self.problems.append("</%s> closes <%s>" % (tag, top))
failed = 0
for path in sys.argv[1:]:
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    c = Check()
    c.feed(text)
    c.close()
    if c.stack:
        c.problems.append("left open: %s" % c.stack)
    if c.stray != ["font"]:
        c.problems.append("stray end tags: %s" % c.stray)
    if not text.endswith("</body></html>"):
        c.problems.append("no footer at the end")
    for p in c.problems:
        print("%s: %s" % (path, p), file=sys.stderr)
    failed += 1 if c.problems else 0
sys.exit(1 if failed else 0)
)PY";

// One parser run checks every file named: starting Python is most of the cost.
bool AllParseAsHtml(const std::vector<std::string>& paths) {
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(kHtmlCheck)};
    for (const std::string& path : paths) argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ParsesAsHtml(const std::string& path) { return AllParseAsHtml({path}); }

const char kFooter[] = "</TBODY></TABLE></FONT><FONT color=\"#999999\"></P></FONT></body></html>";
const char kHead[] =
    "<html>\r\n<head>\r\n<title>Game log</title></head>\r\n<body>\r\n\t\t<P><FONT face=\"Arial\" color=\"#999999\">\r\n"
    "\t\t\t<TABLE id=\"Table1\" cellSpacing=\"0\" cellPadding=\"0\" border=\"0\">\r\n\t\t\t\t<TBODY>\r\n";

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One run of the program: a fresh log object opens the file and writes rows.
void ProgramRun(const std::string& path, const std::vector<std::string>& messages) {
    CGameLog log;
    log.SetFile(path);
    for (const std::string& m : messages) log.Info(m);
}

TEST(GameLog, FirstRunHoldsHeadOneRunBlockAndFooter) {
    TempDir dir;
    CGameLog log;
    EXPECT_EQ(log.GetFooter(), kFooter);
    EXPECT_EQ(log.GetFooter().size(), 70u);
    EXPECT_TRUE(std::regex_match(log.GetRunDate(), std::regex("\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d")));

    log.SetFile(dir.file("Log.html"));
    std::string file = ReadFile(dir.file("Log.html"));
    EXPECT_EQ(file.compare(0, sizeof(kHead) - 1, kHead), 0) << file.substr(0, 300);
    EXPECT_TRUE(EndsWith(file, kFooter));
    EXPECT_EQ(Count(file, "\n"), Count(file, "\r\n")) << "every line feed is stored as CR LF";
    for (const std::string& part : std::vector<std::string>{"<P><STRONG><FONT color=\"black\" size=\"2\">", "Computername: ", "size=\"2\">OS: Linux ",
                             "Language: ", "\t\t\t\t</TD>\r\n</TR>\r\n\t\t\t<TR>", "Processor: ", "Video: ",
                             "Memory status: physical ", std::string(224, '-')})
        EXPECT_NE(file.find(part), std::string::npos) << part;
    EXPECT_EQ(Count(file, "Computername:"), 1u);
    EXPECT_TRUE(ParsesAsHtml(dir.file("Log.html")));

    log.Warning("w");
    log.Error("e");
    log.Debug("d");
    file = ReadFile(dir.file("Log.html"));
    EXPECT_TRUE(std::regex_search(
        file, std::regex("<TR>\r\n\t<TD width=\"12\" height=\"8\" valign=\"TOP\"><FONT color=\"#999999\" size=\"2\">\r\n"
                         "\\d\\d:\\d\\d:\\d\\d:  \t\t</FONT></TD>\t<TD width=\"1800\" height=\"8\"><FONT size=\"2\">\r\n"
                         "\t<FONT color=\"black\" size=\"2\">\r\n\t\t<STRONG><FONT color=\"green\">Debug:</FONT>\r\n"
                         "\t\t</STRONG></FONT>d\t</FONT></TD>\r\n</TR>\r\n</TBODY>")));
    EXPECT_LT(file.find("color=\"blue\">Warning:"), file.find("color=\"red\">Error:"));
    EXPECT_TRUE(ParsesAsHtml(dir.file("Log.html")));
}

TEST(GameLog, SixRunsKeepTheLatestFiveAndStayValidAfterEveryRow) {
    TempDir dir;
    std::string path = dir.file("Log.html");
    // The file as it stood after every step, checked together at the end.
    std::vector<std::string> snapshots;
    auto snapshot = [&](const std::string& step) {
        snapshots.push_back(dir.file(step + ".html"));
        WriteFile(snapshots.back(), ReadFile(path));
    };
    for (int run = 1; run <= 6; ++run) {
        const std::string name = "run" + std::to_string(run);
        CGameLog log;
        log.SetFile(path);
        snapshot(name + "-after-open");
        log.Info("row of run " + std::to_string(run));
        snapshot(name + "-after-the-first-row");
        // Hostile texts come through the escape, as every caller passes them.
        log.Error(HtmlEscape("script failed: <script>alert('&')</script> </TBODY></TABLE></body></html>"));
        snapshot(name + "-after-the-hostile-row");
        // A raw message imitating a run start must not count as one.
        log.Warning("Computername: impostor " + std::to_string(run));
        snapshot(name + "-after-the-last-row");

        std::string file = ReadFile(path);
        EXPECT_EQ(Count(file, "Computername:"), static_cast<size_t>(std::min(run, 5))) << "run " << run;
        EXPECT_EQ(Count(file, "Computername&#58; impostor"), static_cast<size_t>(std::min(run, 5)));
        EXPECT_EQ(Count(file, "<TBODY>"), 1u);
        EXPECT_TRUE(EndsWith(file, kFooter));
    }
    std::string file = ReadFile(path);
    EXPECT_EQ(file.find("row of run 1\t"), std::string::npos);
    for (int run = 2; run <= 6; ++run) {
        EXPECT_EQ(Count(file, "row of run " + std::to_string(run) + "\t"), 1u) << run;
        EXPECT_EQ(Count(file, "impostor " + std::to_string(run) + "\t"), 1u) << run;
    }
    EXPECT_EQ(Count(file, "&lt;script&gt;alert('&amp;')&lt;/script&gt; &lt;/TBODY&gt;&lt;/TABLE&gt;"), 5u);
    EXPECT_EQ(file.find("<script>"), std::string::npos);
    EXPECT_EQ(file.compare(0, sizeof(kHead) - 1, kHead), 0) << "one head, before the oldest kept run";
    EXPECT_TRUE(AllParseAsHtml(snapshots)) << "the parser names each snapshot that fails";
}

TEST(GameLog, MessagesAreStoredCharacterForCharacter) {
    TempDir dir;
    CGameLog log;
    log.SetFile(dir.file("Log.html"));
    log.Info("100% done: %d %s %n %");
    log.Info("Lua: caf\xC3\xA9");
    std::string file = ReadFile(dir.file("Log.html"));
    EXPECT_NE(file.find("</FONT>100% done: %d %s %n %\t</FONT>"), std::string::npos);
    EXPECT_NE(file.find("</FONT>Lua: caf\xC3\xA9\t</FONT>"), std::string::npos);
    EXPECT_EQ(HtmlEscape("a < b && c > \"d\" 'e'"), "a &lt; b &amp;&amp; c &gt; \"d\" 'e'");
}

TEST(GameLog, AFooterInsideARowDoesNotCutTheKeptRuns) {
    TempDir dir;
    std::string path = dir.file("Log.html");
    ProgramRun(path, {std::string("before ") + kFooter + " after", "last row of the first run"});
    ProgramRun(path, {"second run"});
    std::string file = ReadFile(path);
    EXPECT_NE(file.find("last row of the first run"), std::string::npos);
    EXPECT_EQ(Count(file, "Computername:"), 2u);
    EXPECT_TRUE(EndsWith(file, kFooter));
}

TEST(GameLog, ADamagedFileStartsAfresh) {
    TempDir dir;
    std::string path = dir.file("Log.html");
    ProgramRun(path, {"first run"});
    std::string whole = ReadFile(path);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut short in a row", whole.substr(0, whole.size() - 30)},
        {"shorter than the footer", "short"},
        {"empty", ""},
        {"a marker too close to the start", std::string("Computername: x") + kFooter},
        {"a footer but no run", std::string(kHead) + kFooter},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.text);
        ProgramRun(path, {"fresh run"});
        std::string file = ReadFile(path);
        EXPECT_EQ(file.compare(0, sizeof(kHead) - 1, kHead), 0) << c.what;
        EXPECT_EQ(Count(file, "Computername:"), 1u) << c.what;
        EXPECT_EQ(file.find("first run"), std::string::npos) << c.what;
        EXPECT_NE(file.find("fresh run"), std::string::npos) << c.what;
        EXPECT_TRUE(ParsesAsHtml(path)) << c.what;
    }
}

TEST(GameLog, ARowIsNeverWrittenOverSomethingThatIsNotTheFooter) {
    TempDir dir;
    std::string path = dir.file("Log.html");
    CGameLog log;
    log.SetFile(path);
    WriteFile(path, "tiny");
    log.Info("after");
    std::string file = ReadFile(path);
    EXPECT_EQ(file.compare(0, 4, "tiny"), 0);
    EXPECT_TRUE(EndsWith(file, std::string("after\t</FONT></TD>\r\n</TR>\r\n") + kFooter));

    std::remove(path.c_str());
    log.Info("dropped");
    EXPECT_FALSE(std::ifstream(path).good()) << "a row does not create the file";
}

TEST(GameLog, EveryWayToTheLogReachesTheSameRun) {
    TempDir dir;
    const testing_support::ScopedGameLog programsLog;
    CGameLog* log = Tarrock::CSingleton<CGameLog>::Instance();
    ASSERT_EQ(CGameLog::Instance(), log);
    log->SetFile(dir.file("Log.html"));
    CGameLog::Instance()->Info("through the class");
    std::string file = ReadFile(dir.file("Log.html"));
    EXPECT_EQ(Count(file, "Computername:"), 1u) << "a second log object would have started a second run";
    EXPECT_NE(file.find("</FONT>through the class\t</FONT>"), std::string::npos);
}

std::string gHookFolder;

TEST(GameLog, ARowBeforeOpenGoesToTheSaveFoldersLog) {
    TempDir dir;
    gHookFolder = dir.path();
    CGameLog log;
    {
        const testing_support::ScopedLogSaveFolderHook hook([]() { return gHookFolder; });
        log.Warning("early");
    }
    EXPECT_EQ(log.GetPath(), dir.file("Log.html"));
    std::string file = ReadFile(dir.file("Log.html"));
    EXPECT_EQ(Count(file, "Computername:"), 1u) << "the row started a run";
    EXPECT_NE(file.find("</FONT>early\t</FONT>"), std::string::npos);
    EXPECT_TRUE(ParsesAsHtml(dir.file("Log.html")));
}

}  // namespace

// A huge old log is not read whole at start-up: only its end, and only the latest
// runs that fit there whole are kept, so the file cannot keep growing.
TEST(GameLog, AHugeOldLogKeepsOnlyTheLatestRunsThatFitTheCap) {
    TempDir dir;
    std::string path = dir.file("Log.html");
    // Four runs of 2 MB each (rows of 60 KB, within what a row keeps): a little more than the
    // 8 MB that the next run may keep.
    for (int run = 1; run <= 4; ++run) {
        std::vector<std::string> rows(36, std::string(60000, 'y'));
        rows[0] = "run " + std::to_string(run) + " " + std::string(60000, 'x');
        ProgramRun(path, rows);
    }
    std::string before = ReadFile(path);
    ASSERT_GT(before.size(), 8u << 20);
    ASSERT_EQ(Count(before, "Computername:"), 4u);

    ProgramRun(path, {"run 5"});
    std::string file = ReadFile(path);
    EXPECT_LT(file.size(), 8u << 20);
    EXPECT_EQ(Count(file, "Computername:"), 4u);
    EXPECT_EQ(file.find("run 1 x"), std::string::npos);
    for (const char* kept : {"run 2 x", "run 3 x", "run 4 x", "run 5\t"}) EXPECT_EQ(Count(file, kept), 1u) << kept;
    EXPECT_EQ(file.compare(0, sizeof(kHead) - 1, kHead), 0);
    EXPECT_TRUE(EndsWith(file, kFooter));
}

// A row keeps at most 64 KB of its text: a script's error message can be of any size. The
// cut falls on a character boundary and leaves no tag or character reference open, and the
// note says how long the text was.
TEST(GameLog, ARunStopsGrowingAtItsLimitAndSaysSoInItsLastRow) {
    TempDir dir;
    const std::string path = dir.file("Log.html");
    CGameLog log;
    EXPECT_EQ(log.GetRunLimit(), std::size_t(64) << 20);
    log.SetRunLimit(4096);
    log.SetFile(path);
    const size_t opened = ReadFile(path).size();
    for (int i = 0; i < 200; ++i) log.Error("failure number " + std::to_string(i) + " " + std::string(100, 'x'));
    const std::string file = ReadFile(path);
    // The rows (CR LF on disk) take no more than the limit and the one last row.
    EXPECT_LT(file.size() - opened, 4096u * 11 / 10 + 400);
    EXPECT_GE(Count(file, "failure number"), 10u);
    EXPECT_EQ(file.find("failure number 199"), std::string::npos);
    EXPECT_EQ(Count(file, "reached its limit of 4096 bytes"), 1u);
    EXPECT_LT(file.rfind("failure number"), file.find("reached its limit"));
    EXPECT_TRUE(EndsWith(file, kFooter));
    EXPECT_TRUE(ParsesAsHtml(path));

    // The next run starts with room again.
    CGameLog next;
    next.SetRunLimit(4096);
    next.SetFile(path);
    next.Info("a new run");
    EXPECT_NE(ReadFile(path).find("a new run"), std::string::npos);
}

namespace {

const char kRowEnd[] = "\t</FONT></TD>\r\n</TR>\r\n";

}  // namespace

// Rows held until the file opens count towards the run's limit; when they reached it, the
// run has said so and writes no more rows once the file is open.
TEST(GameLog, RowsHeldPastTheLimitStopTheRunAlsoAfterTheFileOpens) {
    TempDir dir;
    const std::string path = dir.file("Log.html");
    CGameLog log;
    log.SetRunLimit(4096);
    log.SetFileLater(path);
    for (int i = 0; i < 100; ++i) log.Error("held number " + std::to_string(i) + " " + std::string(100, 'x'));
    log.Open();
    log.Error("after the file opened");
    const std::string file = ReadFile(path);
    EXPECT_GE(Count(file, "held number"), 10u);
    EXPECT_EQ(Count(file, "reached its limit of 4096 bytes"), 1u);
    EXPECT_EQ(file.find("after the file opened"), std::string::npos);
    EXPECT_TRUE(EndsWith(file, "later rows are left out." + std::string(kRowEnd) + kFooter));
}

namespace {

const char kFailedRow[] =
    "The log of this run stops here: writing to its file failed (File too large): later rows are left out.";

// What a file that a failed write ended must hold: its rows and run blocks whole (each
// one opened closed), the footer at its end and nothing behind it.
void ExpectWholeRowsAndFooter(const std::string& path) {
    const std::string file = ReadFile(path);
    EXPECT_EQ(Count(file, "<TR>"), Count(file, "</TR>"));
    EXPECT_EQ(Count(file, kFooter), 1u);
    EXPECT_TRUE(EndsWith(file, kFooter));
    EXPECT_TRUE(ParsesAsHtml(path));
}

}  // namespace

// A full disk (here a file-size limit) ends the run's rows as their limit does: what the
// failed write left of its row is cut off, the footer ends the file, the row saying why
// follows the last whole row when there is room for it, and later rows are not written,
// not even once there is room again.
TEST(GameLog, AFailedWriteEndsTheRunWithItsLastWholeRowAndTheFooter) {
    const struct {
        const char* name;
        rlim_t room;  // beyond the file as it stood before the row that fails
        bool saysWhy;
    } cases[] = {
        {"no room but the footer's", 0, false},
        {"room for a part of the row", 150, false},
        {"room for the row saying why", 700, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("Log.html");
        CGameLog log;
        log.SetFile(path);
        for (int i = 0; i < 3; ++i) log.Error("row " + std::to_string(i) + " " + std::string(2000, 'x'));
        const size_t before = ReadFile(path).size();
        {
            FileSizeLimit full(before + c.room);
            log.Error("row 3 " + std::string(2000, 'x'));
            log.Error("row 4");
        }
        const std::string file = ReadFile(path);
        ExpectWholeRowsAndFooter(path);
        EXPECT_EQ(Count(file, "row 2 "), 1u);
        EXPECT_EQ(file.find("row 3"), std::string::npos);
        EXPECT_EQ(file.find("row 4"), std::string::npos);
        const size_t lastRow = file.rfind("<TR>");
        if (c.saysWhy) {
            EXPECT_LT(file.find("row 2 "), lastRow);
            EXPECT_TRUE(EndsWith(file, kFailedRow + std::string(kRowEnd) + kFooter)) << file.substr(lastRow);
        } else {
            EXPECT_EQ(file.find("stops here"), std::string::npos);
            EXPECT_TRUE(EndsWith(file, std::string(2000, 'x') + kRowEnd + kFooter)) << file.substr(lastRow);
        }
        log.Error("row 5");
        log.Info("row 6");
        EXPECT_EQ(ReadFile(path), file) << "nothing more in this run";

        // The next run writes again.
        CGameLog next;
        next.SetFile(path);
        next.Info("a new run");
        EXPECT_NE(ReadFile(path).find("a new run"), std::string::npos);
        EXPECT_EQ(Count(ReadFile(path), "row 2 "), 1u) << "the run before is kept";
    }
}

// The start of a run writes the whole file anew: when that fails, the file keeps the rows
// and run blocks that reached it whole, and this run writes nothing more.
TEST(GameLog, AFailedStartOfARunKeepsTheWholeRowsThatReachedTheFile) {
    const struct {
        const char* name;
        const char* after;      // the failure comes this far behind this text of the file
        size_t far;
        const char* lastWhole;  // the message of the last row kept
        bool thisRunsBlock;     // which is then whole, so the row saying why follows
    } cases[] = {
        {"in the rows of an earlier run", "old row 3 ", 100, "old row 2", false},
        {"in this run's block", "Processor: ", 100, "old row 4", false},
        {"in the rows held until the file opened", "held row 1 ", 800, "held row 0 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("Log.html");
        ProgramRun(path, {"old row 0 " + std::string(500, 'o'), "old row 1", "old row 2", "old row 3 " + std::string(500, 'o'),
                          "old row 4"});
        CGameLog log;
        log.SetFileLater(path);
        for (int i = 0; i < 3; ++i) log.Info("held row " + std::to_string(i) + " " + std::string(1000, 'h'));
        // Where the file would get to without a limit.
        {
            CGameLog probe;
            const std::string copy = dir.file("probe.html");
            WriteFile(copy, ReadFile(path));
            probe.SetFileLater(copy);
            for (int i = 0; i < 3; ++i) probe.Info("held row " + std::to_string(i) + " " + std::string(1000, 'h'));
            probe.Open();
            const std::string whole = ReadFile(copy);
            const size_t at = whole.rfind(c.after);
            ASSERT_NE(at, std::string::npos);
            FileSizeLimit full(at + c.far);
            log.Open();
        }
        const std::string file = ReadFile(path);
        ExpectWholeRowsAndFooter(path);
        EXPECT_EQ(Count(file, "Computername:"), c.thisRunsBlock ? 2u : 1u);
        EXPECT_EQ(Count(file, "held row 0 "), c.thisRunsBlock ? 1u : 0u);
        EXPECT_EQ(file.find("held row 1"), std::string::npos);
        if (c.thisRunsBlock) {
            EXPECT_LT(file.find(c.lastWhole), file.rfind("<TR>"));
            EXPECT_TRUE(EndsWith(file, kFailedRow + std::string(kRowEnd) + kFooter));
        } else {
            EXPECT_EQ(file.find("stops here"), std::string::npos);
            EXPECT_TRUE(EndsWith(file, c.lastWhole + std::string(kRowEnd) + kFooter)) << file.substr(file.size() - 300);
        }
        log.Error("later row");
        EXPECT_EQ(ReadFile(path), file) << "nothing more in this run";
    }
}

TEST(GameLog, AHugeRowIsCutWhereItsMarkupStaysWholeAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("Log.html");
    CGameLog log;
    log.SetFile(path);
    const size_t kKept = 64 * 1024;
    const size_t label = std::string("\t\t<STRONG><FONT color=\"black\">Info:</FONT>\n\t\t</STRONG></FONT>").size();
    const struct {
        const char* across;  // what the 64 KB mark falls into
        size_t before;       // its bytes before the mark
    } cases[] = {
        {"&amp;", 2}, {"&#58;", 4}, {"<STRONG>", 3}, {"</FONT>", 1}, {"\xC3\xA9", 1}, {"\xF0\x9F\x98\x80", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.across);
        const size_t fill = kKept - label - c.before;
        const std::string message = std::string(fill, 'x') + c.across + std::string(100000, '~');
        const size_t before = ReadFile(path).size();
        log.Info(message);
        const std::string file = ReadFile(path);
        EXPECT_LT(file.size() - before, kKept + 512);
        const std::string note = " [... cut, " + std::to_string(label + message.size()) + " bytes in all]\t</FONT>";
        const size_t at = file.find(note);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(file.substr(at - 4, 4), "xxxx") << "the cut goes before what it would split";
        EXPECT_EQ(file.find('~', before), std::string::npos);
    }
    log.Info("short <STRONG>row</STRONG> &amp; done");
    EXPECT_NE(ReadFile(path).find("</FONT>short <STRONG>row</STRONG> &amp; done\t</FONT>"), std::string::npos);
    EXPECT_TRUE(ParsesAsHtml(path));
}
