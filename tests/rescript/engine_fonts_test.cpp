// What the resource script's fonts and its less used kinds do to a started engine: which
// of them fail the start-up's group 1, and the list boxes' rows, which take their height
// from the script's font "Main".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarrock/GUI/ListboxEntityEx.h"
#include "framework/Engine/Engine.h"
#include "platform/resource/oakResourceManager.h"
#include "support/engine_setup.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

using testing_support::Count;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// File names in a script are relative to the program's folder: "$/" stands for the
// test's folder, given in full.
std::string InFolder(std::string script, const std::string& folder) {
    // Replaces every occurrence, searching from the start each time. Both the scripts and the
    // expected log lines pass through it, so they match the full paths the engine writes.
    for (std::size_t at; (at = script.find("$/")) != std::string::npos;) script.replace(at, 2, folder);
    return script;
}

// Each case starts a fresh engine on its own script in an empty folder, then checks app.log for
// the group-1 verdict and the lines that lead to it.
TEST(EngineInitGroup, WhichKindsFailIt) {
    // A font that fails to load leaves group 1 loaded when it is the only failure, and its two
    // error lines are logged. A Texture, Target or Music that fails fails the group. Sprite,
    // Animation, Particle, Distortion and StringTable entries whose files are missing do not fail
    // it.
    struct Case {
        const char* what;
        const char* script;
        // Whether the start-up must report group 1 as loaded.
        bool loaded;
        std::vector<std::string> lines;    // in this order in app.log
        std::vector<std::string> absent;   // not in app.log
    } cases[] = {
        {"a font found nowhere, alone",
         "Font far { filename = \"$/nowhere.fnt\" resgroup = 1 }\n"
         "Resource raw { filename = \"$/raw.bin\" resgroup = 1 }",
         true,
         {"Can't load resource: $/nowhere.fnt", "Font $/nowhere.fnt has incorrect format.",
          "----HINT: Init resource group is loaded."},
         {}},
        // Every Resource is made before the fonts: the font is then not made at all.
        {"a font found nowhere after a resource that fails",
         "Font far { filename = \"$/nowhere.fnt\" resgroup = 1 }\n"
         "Resource gone { filename = \"$/gone.bin\" resgroup = 1 }",
         false,
         {"-WARNING: Init resource gone (Resource) did not load.",
          "-WARNING: Init resource far (Font) was not loaded, as one before it did not load.",
          "-WARNING: Init resource group is NOT loaded."},
         {"Font $/nowhere.fnt has incorrect format."}},
        {"pictures, a particle description and a string table found nowhere",
         "Sprite still { texture = \"$/nowhere.png\" rect = 0, 0, 8, 8 resgroup = 1 }\n"
         "Animation moving { texture = \"$/nowhere.png\" rect = 0, 0, 8, 8 frames = 4 resgroup = 1 }\n"
         "Particle sparks { filename = \"$/nowhere.psi\" sprite = still resgroup = 1 }\n"
         "Distortion wave { texture = \"$/nowhere.png\" rect = 0, 0, 32, 32 mesh = 4, 3 resgroup = 1 }\n"
         "StringTable extra { filename = \"$/nowhere.txt\" resgroup = 1 }",
         true,
         {"----HINT: Init resource group is loaded."},
         {}},
        {"a texture whose picture does not load", "Texture gone { filename = \"$/nowhere.png\" resgroup = 1 }",
         false,
         {"-WARNING: Init resource gone (Texture) did not load.", "-WARNING: Init resource group is NOT loaded."},
         {}},
        {"a render target that cannot be made", "Target canvas { size = 0, 0 resgroup = 1 }", false,
         {"-WARNING: Init resource canvas (Target) did not load.", "-WARNING: Init resource group is NOT loaded."},
         {}},
        {"a render target and a whole file", "Target canvas { size = 32, 16 zbuffer = true resgroup = 1 }\n"
                                             "Resource raw { filename = \"$/raw.bin\" resgroup = 1 }",
         true,
         {"----HINT: Init resource group is loaded."},
         {}},
        {"music, as the game keeps the core's sound off", "Music theme { filename = \"$/raw.bin\" amplify = 30 resgroup = 1 }",
         false,
         {"-WARNING: Init resource theme (Music) did not load.", "-WARNING: Init resource group is NOT loaded."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // raw.bin exists in every case so that a Resource naming it loads; gone.bin and every
        // nowhere file never exist.
        WriteFile(dir.file("raw.bin"), "payload");
        {
            // The engine lives in its own block so it is destroyed before app.log is read below.
            PlinthFramework::CEngine engine;
            ASSERT_TRUE(testing_support::StartEngineWithScript(engine, dir.path(), InFolder(c.script, dir.path())));
        }
        const std::string log = ReadFile(dir.file("app.log"));
        // Expected lines must appear in the listed order, because each search starts one character
        // past the previous hit.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = log.find(InFolder(line, dir.path()), at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << log;
            at = found + 1;
        }
        // Exactly one verdict line for group 1 is written, whichever way it goes.
        EXPECT_EQ(Count(log, "Init resource group is "), 1u) << log;
        // A loaded group may log no NOT-loaded line, and a failed one no loaded line.
        EXPECT_EQ(log.find(c.loaded ? "NOT loaded" : "group is loaded."), std::string::npos) << log;
        for (const std::string& line : c.absent)
            EXPECT_EQ(log.find(InFolder(line, dir.path())), std::string::npos) << line << "\n" << log;
        // None of the scripts' parameters may be reported as unknown.
        EXPECT_EQ(log.find("Unsupported resource parameter"), std::string::npos) << log;
    }
}

// A font of group 1 left unmade at start-up, as one before it failed, is made when it is
// first taken: the font "Main" by the first list box, and its two lines come then.
TEST(EngineInitGroup, AFontLeftUnmadeTellsItsLinesWhenAListBoxFirstTakesIt) {
    // Main is listed before gone, yet the failing Resource is made first and stops the font from
    // being made at start-up.
    TempDir dir;
    const std::string script = "Font Main { filename = \"$/nowhere.fnt\" resgroup = 1 }\n"
                               "Resource gone { filename = \"$/gone.bin\" resgroup = 1 }";
    const std::vector<std::string> lines = {InFolder("Can't load resource: $/nowhere.fnt", dir.path()),
                                            InFolder("Font $/nowhere.fnt has incorrect format.", dir.path())};
    PlinthFramework::CEngine engine;
    ASSERT_TRUE(testing_support::StartEngineWithScript(engine, dir.path(), InFolder(script, dir.path())));
    std::string log = ReadFile(dir.file("app.log"));
    ASSERT_NE(log.find("Init resource Main (Font) was not loaded, as one before it did not load."), std::string::npos)
        << log;
    // Neither of the font's error lines is logged at start-up, since the font was not tried.
    for (const std::string& line : lines) EXPECT_EQ(Count(log, line), 0u) << line << "\n" << log;

    // The first list box makes the font and logs both lines. The second box adds neither line, so
    // each count stays at one.
    Tarrock::CListboxEntityEx first("first", nullptr);
    Tarrock::CListboxEntityEx second("second", nullptr);
    log = ReadFile(dir.file("app.log"));
    for (const std::string& line : lines) EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
    // The load failure is logged before the format complaint.
    EXPECT_LT(log.find(lines[0]), log.find(lines[1])) << log;
}

// A new list box's rows are half as high as the script's font "Main", plus 15; without
// that font, 35. Naming a font for the items leaves the rows as they are.
TEST(ListBoxRows, TakeTheirHeightFromTheScriptsFontMain) {
    // The row height is Main's height × 0.5 + 15. A BMFont with lineHeight 16 gives 8 + 15 = 23,
    // and an OAK font whose tallest glyph is 30 gives 15 + 15 = 30. A missing file counts as
    // height 0, giving 15. With no font named exactly Main, the height is 35, which is why "main"
    // gives 35.
    struct Case {
        const char* what;
        const char* script;
        float rows;
    } cases[] = {
        {"no resource script font \"Main\"", "Font Other { filename = \"$/bm.fnt\" }", 35},
        {"a BMFont text font: its line height", "Font Main { filename = \"$/bm.fnt\" }", 16 * 0.5f + 15},
        {"an OAK font text: its tallest glyph", "Font Main { filename = \"$/oak.fnt\" }", 30 * 0.5f + 15},
        {"a \"Main\" whose file is found nowhere", "Font Main { filename = \"$/nowhere.fnt\" }", 15},
        {"names are told apart by case", "Font main { filename = \"$/oak.fnt\" }", 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // One 16 x 32 white page serves both font files. The only glyph in bm.fnt is 30 high but
        // its lineHeight is 16, so the BMFont row shows that the line height wins. The glyphs in
        // oak.fnt are 30 and 12 high, and the tallest, 30, is used.
        testing_support::WriteImage(dir.file("page.png"), testing_support::FileKind::Png, 16, 32,
                                    [](int, int) { return 0xFFFFFFFFu; });
        WriteFile(dir.file("bm.fnt"),
                  "common lineHeight=16 base=12 scaleW=16 scaleH=32 pages=1 packed=0\n"
                  "page id=0 file=\"page.png\"\n"
                  "char id=97 x=0 y=0 width=8 height=30 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n");
        WriteFile(dir.file("oak.fnt"), "[OAKFONT]\nBitmap = page.png\nChar=\"a\",0,0,8,30,0,0\nChar=\"b\",0,0,8,12,0,0\n");
        PlinthFramework::CEngine engine;
        ASSERT_TRUE(testing_support::StartEngineWithScript(engine, dir.path(), InFolder(c.script, dir.path())));
        // The box is made after the engine has started and read the script; it has no parent.
        Tarrock::CListboxEntityEx box("list", nullptr);
        EXPECT_FLOAT_EQ(box.GetLineHeight(), c.rows);
        // Setting the item and selection fonts by file must leave the row height from construction
        // untouched.
        box.SetFont(dir.file("oak.fnt"));
        box.SetSelectFont(dir.file("bm.fnt"));
        EXPECT_FLOAT_EQ(box.GetLineHeight(), c.rows) << "the fonts of the items leave the rows as they are";
        // Only an explicit height replaces it.
        box.SetLineHeight(42);
        EXPECT_FLOAT_EQ(box.GetLineHeight(), 42);
    }
}

}  // namespace
