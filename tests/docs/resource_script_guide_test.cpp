// The guide's section on the resource script, held against the program's parser: its
// table of kinds gives every setting each kind takes and none that it does not, and its
// examples read without a single report.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/resource/ResDesc.h"
#include "platform/resource/ResScript.h"
#include "platform/resource/oakResourceManager.h"
#include "support/core_fixture.h"

namespace {

using testing_support::ReadFile;

// The guide's section of that heading, up to the next heading of its level.
std::string Section(const std::string& guide, const std::string& heading) {
    const std::size_t start = guide.find("\n" + heading + "\n");
    if (start == std::string::npos) return std::string();
    const std::size_t end = guide.find("\n## ", start + 1);
    return guide.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The resource script's parameter words, as the parser knows them.
const char* const kParameters[] = {"filename", "resgroup", "mipmap", "amplify",   "size",     "zbuffer",
                                   "texture",  "rect",     "hotspot", "blendmode", "color",    "zorder",
                                   "flip",     "scale",    "proportion", "rotation", "frames", "fps",
                                   "mode",     "tracking", "spacing",  "sprite",    "mesh"};

class ResourceScriptGuide : public testing_support::CoreTestBase {
protected:
    // What parsing the text wrote to the core's log.
    std::string Parse(const std::string& text) {
        const std::string before = ReadFile(dir.file("app.log"));
        oakResourceManager rm;
        ParseResourceScriptText(&rm, "guide.res", text);
        return ReadFile(dir.file("app.log")).substr(before.size());
    }

    // The parameters a kind takes: those the parser does not report as unsupported.
    std::set<std::string> Takes(const std::string& kind) {
        std::set<std::string> taken;
        for (const char* parameter : kParameters) {
            // A value of the form each parameter reads, so that none runs into the next.
            const std::string log = Parse(kind + " probe { " + parameter + " = 1, 1, 1, 1 }");
            if (log.find("Unsupported resource parameter '" + std::string(parameter) + "'") == std::string::npos)
                taken.insert(parameter);
        }
        return taken;
    }

    const std::string guide = ReadFile(std::string(OAK_SOURCE_DIR) + "/docs/scripting.md");
    const std::string section = Section(guide, "## The resource script");
};

TEST_F(ResourceScriptGuide, TheTableOfKindsGivesTheSettingsEachKindTakes) {
    ASSERT_FALSE(section.empty()) << "no section \"## The resource script\" in docs/scripting.md";
    // The table's rows: "| `Kind`, `Kind` | settings ... | ... |".
    static const std::regex row(R"re(\n\| (`[A-Za-z]+`(?:, `[A-Za-z]+`)*) \| ([^|\n]*) \|)re");
    static const std::regex code(R"re(`([A-Za-z]+)`)re");
    std::map<std::string, std::set<std::string>> documented;
    for (std::sregex_iterator m(section.begin(), section.end(), row), end; m != end; ++m) {
        const std::string kinds = (*m)[1].str(), settings = (*m)[2].str();
        std::set<std::string> words;
        for (std::sregex_iterator w(settings.begin(), settings.end(), code); w != end; ++w) {
            for (const char* parameter : kParameters)
                if ((*w)[1].str() == parameter) words.insert(parameter);
        }
        for (std::sregex_iterator k(kinds.begin(), kinds.end(), code); k != end; ++k) {
            EXPECT_FALSE(documented.count((*k)[1].str())) << (*k)[1].str() << " has two rows";
            documented[(*k)[1].str()] = words;
        }
    }
    for (int kind = RES_RESOURCE; kind < RES_KINDS; ++kind) {
        const std::string word = ResourceKindWord(kind);
        SCOPED_TRACE(word);
        const auto row = documented.find(word);
        ASSERT_NE(row, documented.end()) << "the guide's table of kinds has no row for " << word;
        std::set<std::string> takes = Takes(word);
        // "Every kind takes `resgroup`", which the rows leave out.
        EXPECT_EQ(takes.erase("resgroup"), 1u);
        std::set<std::string> named = row->second;
        named.erase("resgroup");
        EXPECT_EQ(named, takes);
    }
    EXPECT_EQ(documented.size(), static_cast<std::size_t>(RES_KINDS - RES_RESOURCE)) << "a row for a kind that is none";
    EXPECT_NE(section.find("every kind takes `resgroup`"), std::string::npos);
}

// The examples are parts of the sample's script (a base they name may be defined in the
// rest of it), written as the parser reads them.
TEST_F(ResourceScriptGuide, ItsExamplesAreWrittenAsTheParserReadsThem) {
    // An Include names a file of the game, relative to its folder.
    oak->szAppPath = std::string(OAK_SOURCE_DIR) + "/";
    static const std::regex block(R"re(\n```\n([\s\S]*?)\n```)re");
    const char* const mistakes[] = {"Unsupported resource parameter", "Unsupported value",
                                    "Unrecognized resource specificator", "Illegal resource syntax", "'}' missed",
                                    "not found", "already has been"};
    int examples = 0;
    for (std::sregex_iterator m(section.begin(), section.end(), block), end; m != end; ++m) {
        ++examples;
        const std::string text = (*m)[1].str();
        const std::string log = Parse(text);
        for (const char* mistake : mistakes) EXPECT_EQ(log.find(mistake), std::string::npos) << log << text;
    }
    EXPECT_GE(examples, 2);
}

// How the guide tells authors to write a colour in the resource script.
TEST_F(ResourceScriptGuide, ColoursReadAsTheGuideSays) {
    struct Case {
        const char* written;
        std::uint32_t color;
        const char* mistake;  // the word the log names as a setting the kind does not take; "" for none
    } cases[] = {
        {"FFF4E6C4", 0xFFF4E6C4u, ""},         {"0xFFF4E6C4", 0u, "xFFF4E6C4"}, {"80FF0000", 0x80FFu, "0000"},
        {"80402010", 0x80402010u, ""},         {"80FFFFFF", 0x80FFFFFFu, ""},   {"4294967295", 0x94967295u, ""},
    };
    const std::string flowing = std::regex_replace(guide, std::regex(R"re(\s+)re"), " ");
    ASSERT_NE(flowing.find("\"80FF0000\" gives 80FF"), std::string::npos) << "the guide no longer says so";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        oakResourceManager rm;
        const std::string before = ReadFile(dir.file("app.log"));
        ParseResourceScriptText(&rm, "colour.res", std::string("Sprite s { color = ") + c.written + " }");
        const std::string log = ReadFile(dir.file("app.log")).substr(before.size());
        const RSprite* sprite = static_cast<const RSprite*>(rm.FindRes(RES_SPRITE, "s"));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->color, c.color);
        if (*c.mistake)
            EXPECT_NE(log.find("Unsupported resource parameter '" + std::string(c.mistake) + "'"), std::string::npos)
                << log;
        else
            EXPECT_EQ(log, "");
    }
}

}  // namespace
