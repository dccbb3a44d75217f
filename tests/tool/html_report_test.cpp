// The report and compare pages in a real browser: Debian's chromium, headless, opens them from
// disk; the tests read the DOM the page's script built, and what went over the network.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corpus_fixture.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;

// The browser: $QAE_CHROMIUM, else Debian's.
std::string BrowserPath()
{
    // An unset variable gives a null pointer and a variable set to nothing gives an empty string;
    // both fall back to the default path. A given path that is not executable does not fall back:
    // the result is empty, and the tests that need a browser skip.
    const char* given = std::getenv("QAE_CHROMIUM");
    const std::string path = given != nullptr && *given != '\0' ? given : "/usr/bin/chromium";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function the
// test itself would carry on. The do/while makes it one statement, so it can stand under an if
// without braces.
#define REQUIRE_BROWSER()                                                                                              \
    do {                                                                                                               \
        if (BrowserPath().empty()) {                                                                                   \
            GTEST_SKIP() << "no browser: install Debian's chromium (scripts/setup.sh does) or set QAE_CHROMIUM";       \
        }                                                                                                              \
    } while (0)

// One headless launch with a profile of its own, bounded in time; `extra` says what to do
// (--dump-dom, --screenshot=FILE). Every launch also writes the network log to `netLog`.
std::string Browse(const TempDir& dir, const std::string& url, const std::vector<std::string>& extra,
                   const std::string& netLog)
{
    // The counter lives as long as the process, so launches from different tests get different
    // profiles (profile1, profile2 and so on) and none starts with the cache or lock of an earlier
    // one.
    static int launches = 0;
    const std::string profile = dir.Path("profile" + std::to_string(++launches));
    // timeout(1) ends a browser that hangs after 120 seconds and then exits with a non-zero
    // status, so a hang shows up in the exit code check below.
    std::vector<std::string> command = {"timeout",
                                        "120",
                                        BrowserPath(),
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--hide-scrollbars",
                                        "--user-data-dir=" + profile,
                                        "--log-net-log=" + netLog};
    if (geteuid() == 0) {
        command.push_back("--no-sandbox"); // the sandbox refuses to start as root
    }
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(url);
    const ToolRun run = RunProgram(command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// The requests a page made, from the network log: the browser's own (update checks and the
// like) carry no initiator; a page opened from disk is the opaque origin "null".
std::vector<std::string> PageRequests(const std::string& netLog)
{
    // With exceptions switched off, a log that is missing or cut short parses to a discarded
    // value, which is no object. That gives a test failure with the file's name and an empty list.
    const json log = json::parse(ReadBytes(netLog), nullptr, false);
    EXPECT_TRUE(log.is_object()) << "no network log in " << netLog;
    std::vector<std::string> urls;
    if (!log.is_object()) {
        return urls;
    }
    // The log carries its own table from event names to numbers, so the number is looked up by
    // name. The two defaults differ on purpose: with -1 here and -2 below, an event without a type
    // cannot match a log without this name.
    const int start = log["constants"]["logEventTypes"].value("URL_REQUEST_START_JOB", -1);
    for (const json& e : log["events"]) {
        if (e.value("type", -2) == start && e.contains("params")) {
            // The default is a text no origin can have, which keeps a missing initiator apart from
            // the string "null" that pages opened from disk send.
            const std::string initiator = e["params"].value("initiator", "not an origin");
            if (initiator != "not an origin") {
                urls.push_back(e["params"].value("url", "") + " from " + initiator);
            }
        }
    }
    return urls;
}

// The table's rows as the page drew them: data-index and the cells' text.
struct Row {
    int index;
    std::vector<std::string> cells;
};

std::vector<Row> TableRows(const std::string& dom)
{
    std::vector<Row> rows;
    // If the opening tag is missing, the second search starts at npos and finds nothing either, so
    // one check covers both.
    const size_t body = dom.find("<tbody id=\"rows\">");
    const size_t end = dom.find("</tbody>", body);
    if (body == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no table body in the DOM";
        return rows;
    }
    const std::string text = dom.substr(body, end - body);
    // The lazy groups stop at the first closing tag, so a row or cell does not swallow the next
    // one. In this regex dialect a dot does not match a line break, so a row has to stand on a
    // single line of the DOM.
    const std::regex row("<tr data-index=\"(\\d+)\"[^>]*>(.*?)</tr>");
    const std::regex cell("<td[^>]*>(.*?)</td>");
    for (std::sregex_iterator r(text.begin(), text.end(), row), last; r != last; ++r) {
        Row out{std::stoi((*r)[1]), {}};
        // The cells need a named string, since the iterator below keeps pointing into it while it
        // runs; a temporary would be gone after the first step.
        const std::string cells = (*r)[2];
        for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != last; ++c) {
            out.cells.push_back((*c)[1]);
        }
        rows.push_back(out);
    }
    return rows;
}

std::string Attribute(const std::string& dom, const std::string& name)
{
    // The name goes into the pattern unescaped, so it must hold no regex characters. A missing
    // attribute reads as "(none)", which differs from the "0" and "1" the tests expect and shows
    // up in their messages.
    std::smatch m;
    const std::regex body("<body[^>]*\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(dom, m, body) ? m[1].str() : std::string("(none)");
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search moves on by one character after a hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string FileUrl(const std::string& path, const std::string& fragment = "")
{
    return "file://" + path + (fragment.empty() ? "" : "#" + fragment);
}

const std::string kScriptName = "<script>.jpg";
// If a page put this name into its markup unescaped, the broken image would run the handler and
// change the title, which the table test compares.
const std::string kImgName = "<img src=x onerror=document.title='pwned'>.png";

// One corpus and both pages for the whole suite: the bundled scenes (one per mode) and photos,
// two of them named to break a page that does not escape.
class HtmlReport : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Both tool runs get the same inputs in the same
    // order, so a record of the compare run and a row of either page can be matched by index. The
    // exit codes are kept here and checked in PagesAreSelfContained.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        const std::string photos = dir_->Path("photos");
        std::filesystem::create_directory(photos);
        const std::vector<std::string> names = {"dark.png", "mid.png", "bright.png", kScriptName, kImgName};
        for (size_t i = 0; i < names.size(); ++i) {
            // The level argument runs through 25, 75, 125, 175 and 225, and the last argument is
            // the index, so no two photos are written with the same arguments.
            WritePhoto(photos + "/" + names[i], 120, 90, 25 + static_cast<int>(i) * 50, static_cast<uint32_t>(i));
        }
        inputs_ = {kScenesDir, photos};
        against_ = TuningWithKey(*dir_, "b.xml", "MEFLongFrmTimeMax", "250000", "2000");
        report_ = dir_->Path("report.html");
        compare_ = dir_->Path("compare.html");
        std::vector<std::string> args = {"report", "--html", report_};
        args.insert(args.end(), inputs_.begin(), inputs_.end());
        reportRun_ = RunTool(args);
        args = {"compare", "--against", against_, "--html", compare_, "--json"};
        args.insert(args.end(), inputs_.begin(), inputs_.end());
        compareRun_ = RunTool(args);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // The compare records in input order, the summary left out.
    static std::vector<json> Records()
    {
        // The position in this vector is the number that the pages carry as data-index and that
        // the fragment open=N takes.
        std::vector<json> records;
        std::istringstream in(compareRun_.out);
        for (std::string line; std::getline(in, line);) {
            const json r = json::parse(line);
            if (!r.contains("summary")) {
                records.push_back(r);
            }
        }
        return records;
    }

    // Loads a page and returns its DOM. On the way it checks what should hold for either page: no
    // request in the network log, a script that ran to its end, and no resource loaded or blocked.
    // These checks do not stop the test, so the caller still gets the DOM to look at.
    std::string Dom(const std::string& page, const std::string& fragment = "")
    {
        const std::string netLog = dir_->Path("net" + std::to_string(++netLogs_) + ".json");
        const std::string dom = Browse(*dir_, FileUrl(page, fragment), {"--dump-dom"}, netLog);
        EXPECT_EQ(PageRequests(netLog), std::vector<std::string>{}) << fragment;
        EXPECT_EQ(Attribute(dom, "data-ready"), "1") << "the page's script did not finish";
        EXPECT_EQ(Attribute(dom, "data-resources"), "0");
        EXPECT_EQ(Attribute(dom, "data-blocked"), "0") << "the page tried a request its policy refused";
        return dom;
    }

    static TempDir* dir_;
    static std::vector<std::string> inputs_;
    static std::string against_, report_, compare_;
    static ToolRun reportRun_, compareRun_;
    // Not static: googletest builds a new fixture object for each test, so the count restarts and
    // a later test writes its logs over the names net1.json, net2.json and so on.
    int netLogs_ = 0;
};

TempDir* HtmlReport::dir_ = nullptr;
std::vector<std::string> HtmlReport::inputs_;
std::string HtmlReport::against_, HtmlReport::report_, HtmlReport::compare_;
ToolRun HtmlReport::reportRun_, HtmlReport::compareRun_;

TEST_F(HtmlReport, PagesAreSelfContained)
{
    ASSERT_EQ(reportRun_.exitCode, 0) << reportRun_.err;
    // Exit code 1 is the good outcome here: the other tuning changes some of the plans, as
    // ComparePageMarksAndFiltersTheChangedRows relies on.
    ASSERT_EQ(compareRun_.exitCode, 1) << compareRun_.err;
    for (const std::string& page : {report_, compare_}) {
        const std::string html = ReadBytes(page);
        // Nothing the page could load: no external source, link or stylesheet; images are data: URIs.
        for (const char* outside : {"src=\"http", "href=", "url(", "@import", "<link", "<iframe", "src=\"/"}) {
            EXPECT_EQ(html.find(outside), std::string::npos) << page << ": " << outside;
        }
        // The policy backs up the text search above: with default-src 'none' the browser refuses
        // whatever kind of load the page does not list itself.
        EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
    }
}

TEST_F(HtmlReport, TableShowsEveryInputWithItsNameAsText)
{
    REQUIRE_BROWSER();
    const std::string dom = Dom(report_);
    const std::vector<Row> rows = TableRows(dom);
    const std::vector<json> records = Records();
    ASSERT_EQ(rows.size(), records.size());
    // Five of the nine are the photos, so the scenes folder gives four. The fixed number catches
    // both runs losing the same input, which the comparison above would miss.
    ASSERT_EQ(rows.size(), 9u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].index, static_cast<int>(i));
        const std::string file = records[i]["source"]["file"];
        // Column 2 is the file's name, its mode the fourth; the plan's mode is the library's.
        ASSERT_GE(rows[i].cells.size(), 9u);
        const std::string mode = records[i]["a"]["measurements"]["snapShotModeName"];
        EXPECT_EQ(rows[i].cells[3], mode) << file;
    }
    // The hostile names are text: escaped in the DOM, no element made of them, the title intact.
    EXPECT_NE(dom.find("<td title=\"" + dir_->Path("photos/") + "&lt;script&gt;.jpg\">&lt;script&gt;.jpg</td>"),
              std::string::npos);
    EXPECT_NE(dom.find("&lt;img src=x onerror=document.title='pwned'&gt;.png</td>"), std::string::npos);
    EXPECT_EQ(Count(dom, "<script"), 2u); // the data and the page's own
    EXPECT_EQ(Count(dom, "<img"), 0u);    // no detail panel open, so no thumbnail either
    EXPECT_NE(dom.find("<title>qelvoae report</title>"), std::string::npos);
}

TEST_F(HtmlReport, DetailPanelShowsThePhotoHistogramPlanAndWhy)
{
    REQUIRE_BROWSER();
    const std::vector<json> records = Records();
    // The record count stands for "not found", which the assertion after the loop rejects.
    size_t hostile = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]["source"]["file"].get<std::string>().find(kScriptName) != std::string::npos) {
            hostile = i;
        }
    }
    ASSERT_LT(hostile, records.size());
    const std::string dom = Dom(report_, "open=" + std::to_string(hostile));
    const size_t panel = dom.find("<aside id=\"detail\"");
    ASSERT_NE(panel, std::string::npos);
    // Cut down to the panel, so the counts below do not pick up rows of the main table.
    const std::string detail = dom.substr(panel, dom.find("</aside>", panel) - panel);
    EXPECT_NE(detail.find("<h2>" + dir_->Path("photos/") + "&lt;script&gt;.jpg</h2>"), std::string::npos);
    EXPECT_NE(detail.find("<img src=\"data:image/jpeg;base64,"), std::string::npos);
    EXPECT_NE(detail.find("<svg"), std::string::npos);
    // Per frame of the photo's plan (one camera): a mark on the histogram, a plan row, a why.
    size_t frames = 0;
    for (const json& f : records[hostile]["a"]["mainFrames"]) {
        frames += f["iso"].get<int>() > 0 && f["expoTime"].get<int>() > 0 ? 1 : 0;
    }
    EXPECT_EQ(frames, 5u);
    EXPECT_EQ(Count(detail, "<line"), frames);
    // One row more than there are frames, for the header.
    EXPECT_EQ(Count(detail, "<tr>"), frames + 1);
    EXPECT_EQ(Count(detail, "<li>"), frames);
    EXPECT_NE(detail.find("<li>long "), std::string::npos);
}

TEST_F(HtmlReport, HeaderClickSortsAndFragmentFilters)
{
    REQUIRE_BROWSER();
    const std::vector<json> records = Records();
    std::vector<int> expected(records.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<int>(i);
    }
    const auto luma = [&records](int i) { return records[i]["a"]["measurements"]["curLuma"].get<int>(); };
    // Equal lumas stay in input order, so the page's sort has to be stable as well for the two
    // lists to match.
    std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) { return luma(x) > luma(y); });
    std::vector<int> shown;
    for (const Row& r : TableRows(Dom(report_, "sort=-luma"))) {
        shown.push_back(r.index);
    }
    EXPECT_EQ(shown, expected);

    // The moon scene is the only input in its mode; the name filter keeps the photos.
    const std::vector<Row> moon = TableRows(Dom(report_, "mode=OZ_MOON"));
    ASSERT_EQ(moon.size(), 1u);
    EXPECT_EQ(records[moon[0].index]["source"]["file"], kScenesDir + "/moon.json");
    // The three plainly named photos and the one with the image tag end in .png; the one with the
    // script tag is a .jpg and drops out.
    EXPECT_EQ(TableRows(Dom(report_, "q=.png")).size(), 4u);
}

TEST_F(HtmlReport, ComparePageMarksAndFiltersTheChangedRows)
{
    REQUIRE_BROWSER();
    const std::vector<json> records = Records();
    std::set<int> changed;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]["changed"].get<bool>()) {
            changed.insert(static_cast<int>(i));
        }
    }
    // Both kinds of row must be present, or the filters below would pass without having filtered
    // anything.
    ASSERT_FALSE(changed.empty());
    ASSERT_LT(changed.size(), records.size());
    const std::string dom = Dom(compare_);
    const std::vector<Row> all = TableRows(dom);
    ASSERT_EQ(all.size(), records.size());
    // The pattern leaves out the closing quote, so a row that has further classes after "changed"
    // still counts.
    EXPECT_EQ(Count(dom, "class=\"changed"), changed.size());
    std::set<int> shown;
    for (const Row& r : TableRows(Dom(compare_, "changed=changed"))) {
        shown.insert(r.index);
        EXPECT_NE(r.cells.back(), "") << "a changed row says what changed";
    }
    EXPECT_EQ(shown, changed);
    EXPECT_EQ(TableRows(Dom(compare_, "changed=unchanged")).size(), records.size() - changed.size());
    // The summary names the largest change, and that input leads when the column sorts by size.
    EXPECT_NE(dom.find("<table class=\"small\" id=\"largest\">"), std::string::npos);
    std::istringstream lines(compareRun_.out);
    json summary;
    for (std::string line; std::getline(lines, line);) {
        // A line without a summary returns the default, which is the value found so far; the
        // summary therefore survives wherever in the output it stands.
        summary = json::parse(line).value("summary", summary);
    }
    const std::vector<Row> bySize = TableRows(Dom(compare_, "sort=-change"));
    ASSERT_FALSE(bySize.empty());
    EXPECT_EQ(records[bySize[0].index]["source"]["file"], summary["largest"][0]["file"]);
}

TEST_F(HtmlReport, LongTablesArePaged)
{
    REQUIRE_BROWSER();
    const std::string scenes = dir_->Path("many");
    std::filesystem::create_directory(scenes);
    for (int i = 0; i < 450; ++i) {
        // Counting from 1000 gives names of equal length, s1000 to s1449, so sorting by name is
        // sorting by number.
        std::filesystem::copy_file(kScenesDir + "/default.json", scenes + "/s" + std::to_string(1000 + i) + ".json");
    }
    const std::string page = dir_->Path("many.html");
    ASSERT_EQ(RunTool({"report", scenes, "--html", page, "--jobs", "4"}).exitCode, 0);
    // With 200 rows to a page, 450 inputs make pages of 200, 200 and 50. The third starts at index
    // 400, which the page counts as row 401.
    EXPECT_EQ(TableRows(Dom(page)).size(), 200u);
    const std::string last = Dom(page, "page=3");
    const std::vector<Row> rows = TableRows(last);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().index, 400);
    EXPECT_NE(last.find("rows 401\u2013450 of 450 shown (450 inputs), page 3 of 3"), std::string::npos);
}

// The network check itself: a page that does fetch is caught.
TEST_F(HtmlReport, NetworkCheckSeesAPageRequest)
{
    REQUIRE_BROWSER();
    // Nothing has to answer at this address: the log records that the request was started,
    // whatever becomes of it.
    const std::string page = dir_->Write("fetches.html", "<!DOCTYPE html><img src=\"http://127.0.0.1:9/probe.png\">");
    const std::string netLog = dir_->Path("fetches.json");
    // Calls Browse directly, because Dom would report the very request this test is waiting for.
    Browse(*dir_, FileUrl(page), {"--dump-dom"}, netLog);
    const std::vector<std::string> requests = PageRequests(netLog);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("http://127.0.0.1:9/probe.png"), std::string::npos);
}

// Share of the pixels that are not page white, and the number of distinct colours (in 4-bit
// steps per channel).
struct Ink {
    double share = 0;
    size_t colours = 0;
};

Ink MeasureInk(const std::string& pngPath)
{
    png_image png;
    // libpng's simplified interface wants the structure zeroed and the version filled in before
    // the first call.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    Ink ink;
    if (png_image_begin_read_from_file(&png, pngPath.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << pngPath;
        return ink;
    }
    png.format = PNG_FORMAT_RGB;
    // The buffer size follows from the format, so the format has to be set first.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    EXPECT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0);
    std::set<int> colours;
    size_t inked = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        inked += pixels[i] < 240 || pixels[i + 1] < 240 || pixels[i + 2] < 240 ? 1 : 0;
        // The top four bits of the channels form a 12-bit key: the colour 0x12, 0x34, 0x56 becomes
        // 0x135. Small differences from smoothing or JPEG noise thus do not count as new colours.
        colours.insert((pixels[i] >> 4) << 8 | (pixels[i + 1] >> 4) << 4 | pixels[i + 2] >> 4);
    }
    ink.share = static_cast<double>(inked) / static_cast<double>(pixels.size() / 3);
    ink.colours = colours.size();
    return ink;
}

TEST_F(HtmlReport, EachPageKindRendersSomething)
{
    REQUIRE_BROWSER();
    for (const std::string& page : {report_, compare_}) {
        const std::string shot = page + ".png";
        // The fragment opens the detail panel of input 5, so that the picture and the chart are
        // part of the measured page.
        Browse(*dir_, FileUrl(page, "open=5"), {"--window-size=1400,1000", "--screenshot=" + shot},
               dir_->Path("shot.json"));
        const Ink ink = MeasureInk(shot);
        EXPECT_GT(ink.share, 0.05) << page;
        EXPECT_GT(ink.colours, 30u) << page; // text, table, thumbnail and chart colours
    }
}

} // namespace
