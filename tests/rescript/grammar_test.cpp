/*
 * Checks the resource-script parser through oakResourceManager::ChangeScript. Each test writes
 * script text as main.res, parses it, and compares the exact log lines the parse wrote and the
 * descriptions then found by kind and name. The cases cover every kind's parameters and defaults,
 * bases, error reports with recovery, value lists, separators, includes, re-reading, long names
 * and line numbers. The fixture owns one manager for the test, and each ChangeScript replaces what
 * it holds. The tests only read descriptions and nothing loads them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/resource/ResDesc.h"
#include "platform/resource/ResScript.h"
#include "platform/resource/oakResourceManager.h"
#include "rescript_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ResScriptGrammar : public rescript_tests::CoreFixture {
protected:
    // The manager is freed first, before the base fixture tears down.
    void TearDown() override {
        rmHolder.reset();
        CoreFixture::TearDown();
    }

    // Parses the text as "main.res" and returns what the parse wrote to the log.
    Lines Parse(const std::string& text) {
        // The first NewLogLines drops whatever was logged before, so the second returns only the
        // parse's lines.
        Write("main.res", text);
        NewLogLines();
        rm.ChangeScript("main.res");
        return NewLogLines();
    }
    template <class T>
    T* Find(int kind, const std::string& name) {
        // T must be the description type that matches kind; the cast does not check this.
        return static_cast<T*>(rm.FindRes(kind, name));
    }
    size_t Count(int kind) const { return rm.List(kind).size(); }

    // rm refers to the held manager and must not be used after TearDown resets it.
    std::unique_ptr<oakResourceManager> rmHolder = std::make_unique<oakResourceManager>();
    oakResourceManager& rm = *rmHolder;
};

// Blend and mode values set or clear their own bits on top of the kind's starting value, and later
// values win. The sprite's ALPHAADD drops the alpha-blend bit and keeps COLORADD and ZWRITE. The
// font's COLORADD adds to the alpha blend it starts with. The distortion's NOZWRITE leaves only
// BLEND_ALPHABLEND.
TEST_F(ResScriptGrammar, ReadsEveryKindWithItsParameters) {
    Lines log = Parse(
        "; every kind\n"
        "Resource raw { filename = \"data\\raw.bin\" resgroup = 3 }\n"
        "Texture tex { filename = t.png resgroup = 1 mipmap = true }\n"
        "Sound snd { filename = s.wav resgroup = 2 }\n"
        "Music mus { filename = m.xm resgroup = 4 amplify = 30 }\n"
        "Stream str { filename = s.ogg resgroup = 5 }\n"
        "Target tgt { size = 128,64 zbuffer = true resgroup = 6 }\n"
        "Sprite spr { texture = tex rect = 1,2,30.5,40 hotspot = 3,4.5 blendmode = COLORADD, ALPHAADD, ZWRITE\n"
        "             color = A0FFA0B0 zorder = 0.25 flip = true,false resgroup = 7 }\n"
        "Animation ani { texture = tex rect = 0,0,16,16 frames = 8 fps = 24.5 mode = REVERSE, PINGPONG, NOLOOP\n"
        "                hotspot = 8,8 resgroup = 8 }\n"
        "Font fnt { filename = f.fnt mipmap = true blendmode = COLORADD color = FF00FF00 zorder = 0.1 scale = 2\n"
        "           proportion = 0.5 rotation = 1.5 tracking = 3 spacing = 1.25 resgroup = 9 }\n"
        "Particle par { filename = p.psi sprite = spr resgroup = 10 }\n"
        "Distortion dis { texture = tex rect = 0,0,256,128 mesh = 16,8 blendmode = NOZWRITE color = C0102030\n"
        "                 zorder = 0.75 resgroup = 11 }\n"
        "StringTable stb { filename = strings.txt resgroup = 12 }\n");
    EXPECT_EQ(log, Lines{});

    auto* raw = Find<RResource>(RES_RESOURCE, "raw");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->filename, "data\\raw.bin");
    EXPECT_EQ(raw->resgroup, 3);

    auto* tex = Find<RTexture>(RES_TEXTURE, "tex");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->filename, "t.png");
    EXPECT_EQ(tex->resgroup, 1);
    EXPECT_TRUE(tex->mipmap);

    auto* snd = Find<REffect>(RES_EFFECT, "snd");
    ASSERT_NE(snd, nullptr);
    EXPECT_EQ(snd->filename, "s.wav");
    EXPECT_EQ(snd->resgroup, 2);

    auto* mus = Find<RMusic>(RES_MUSIC, "mus");
    ASSERT_NE(mus, nullptr);
    EXPECT_EQ(mus->filename, "m.xm");
    EXPECT_EQ(mus->amplify, 30);
    EXPECT_EQ(mus->resgroup, 4);

    auto* str = Find<RStream>(RES_STREAM, "str");
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->filename, "s.ogg");
    EXPECT_EQ(str->resgroup, 5);

    auto* tgt = Find<RTarget>(RES_TARGET, "tgt");
    ASSERT_NE(tgt, nullptr);
    EXPECT_EQ(tgt->width, 128);
    EXPECT_EQ(tgt->height, 64);
    EXPECT_TRUE(tgt->zbuffer);
    EXPECT_EQ(tgt->resgroup, 6);

    auto* spr = Find<RSprite>(RES_SPRITE, "spr");
    ASSERT_NE(spr, nullptr);
    EXPECT_EQ(spr->texname, "tex");
    EXPECT_FLOAT_EQ(spr->tx, 1);
    EXPECT_FLOAT_EQ(spr->ty, 2);
    EXPECT_FLOAT_EQ(spr->w, 30.5f);
    EXPECT_FLOAT_EQ(spr->h, 40);
    EXPECT_FLOAT_EQ(spr->hotx, 3);
    EXPECT_FLOAT_EQ(spr->hoty, 4.5f);
    EXPECT_EQ(spr->blend, BLEND_COLORADD | BLEND_ZWRITE);
    EXPECT_EQ(spr->color, 0xA0FFA0B0u);
    EXPECT_FLOAT_EQ(spr->z, 0.25f);
    EXPECT_TRUE(spr->bXFlip);
    EXPECT_FALSE(spr->bYFlip);
    EXPECT_EQ(spr->resgroup, 7);

    auto* ani = Find<RAnimation>(RES_ANIMATION, "ani");
    ASSERT_NE(ani, nullptr);
    EXPECT_EQ(ani->texname, "tex");
    EXPECT_FLOAT_EQ(ani->w, 16);
    EXPECT_EQ(ani->frames, 8);
    EXPECT_FLOAT_EQ(ani->fps, 24.5f);
    // REVERSE and PINGPONG give 1 | 2, and NOLOOP clears the 4 that an animation's mode starts
    // with in the defaults test.
    EXPECT_EQ(ani->mode, 1 | 2);
    EXPECT_FLOAT_EQ(ani->hotx, 8);
    EXPECT_EQ(ani->resgroup, 8);

    auto* fnt = Find<RFont>(RES_FONT, "fnt");
    ASSERT_NE(fnt, nullptr);
    EXPECT_EQ(fnt->filename, "f.fnt");
    EXPECT_TRUE(fnt->mipmap);
    EXPECT_EQ(fnt->blend, BLEND_COLORADD | BLEND_ALPHABLEND);
    EXPECT_EQ(fnt->color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(fnt->z, 0.1f);
    EXPECT_FLOAT_EQ(fnt->scale, 2);
    EXPECT_FLOAT_EQ(fnt->proportion, 0.5f);
    EXPECT_FLOAT_EQ(fnt->rotation, 1.5f);
    EXPECT_FLOAT_EQ(fnt->tracking, 3);
    EXPECT_FLOAT_EQ(fnt->spacing, 1.25f);
    EXPECT_EQ(fnt->resgroup, 9);

    auto* par = Find<RParticle>(RES_PARTICLE, "par");
    ASSERT_NE(par, nullptr);
    EXPECT_EQ(par->filename, "p.psi");
    EXPECT_EQ(par->spritename, "spr");
    EXPECT_EQ(par->resgroup, 10);

    auto* dis = Find<RDistort>(RES_DISTORT, "dis");
    ASSERT_NE(dis, nullptr);
    EXPECT_EQ(dis->texname, "tex");
    EXPECT_FLOAT_EQ(dis->w, 256);
    EXPECT_FLOAT_EQ(dis->h, 128);
    EXPECT_EQ(dis->cols, 16);
    EXPECT_EQ(dis->rows, 8);
    EXPECT_EQ(dis->blend, BLEND_ALPHABLEND);
    EXPECT_EQ(dis->color, 0xC0102030u);
    EXPECT_FLOAT_EQ(dis->z, 0.75f);
    EXPECT_EQ(dis->resgroup, 11);

    auto* stb = Find<RStringTable>(RES_STRTABLE, "stb");
    ASSERT_NE(stb, nullptr);
    EXPECT_EQ(stb->filename, "strings.txt");
    EXPECT_EQ(stb->resgroup, 12);

    // Nothing is made while reading, and the scripts read are forgotten afterwards.
    for (int kind = RES_RESOURCE; kind < RES_KINDS; ++kind) {
        // Each kind holds exactly the one description read, with handle 0 since reading makes
        // nothing.
        ASSERT_EQ(Count(kind), 1u) << kind;
        EXPECT_EQ(rm.List(kind).front()->handle, 0u) << kind;
    }
    EXPECT_EQ(Count(RES_SCRIPT), 0u);
}

// Empty blocks take the defaults: a 256 x 256 target and amplify 50. An animation gets one frame
// at 12 fps with mode 4, and a distortion a 2 x 2 mesh. The drawn kinds get blend 2 and opaque
// white at depth 0.5.
TEST_F(ResScriptGrammar, DefaultsWithoutABase) {
    EXPECT_EQ(Parse("Resource r {} Texture t {} Sound s {} Music m {} Stream st {} Target tg {} Sprite sp {}\n"
                    "Animation a {} Font f {} Particle p {} Distortion d {} StringTable stb {}"),
              Lines{});
    EXPECT_EQ(Find<RResource>(RES_RESOURCE, "r")->filename, "");
    EXPECT_EQ(Find<RTexture>(RES_TEXTURE, "t")->resgroup, 0);
    EXPECT_FALSE(Find<RTexture>(RES_TEXTURE, "t")->mipmap);
    EXPECT_EQ(Find<RMusic>(RES_MUSIC, "m")->amplify, 50);
    auto* tg = Find<RTarget>(RES_TARGET, "tg");
    EXPECT_EQ(tg->width, 256);
    EXPECT_EQ(tg->height, 256);
    EXPECT_FALSE(tg->zbuffer);
    auto* sp = Find<RSprite>(RES_SPRITE, "sp");
    EXPECT_EQ(sp->texname, "");
    EXPECT_EQ(sp->tx + sp->ty + sp->w + sp->h + sp->hotx + sp->hoty, 0.0f);
    EXPECT_EQ(sp->blend, 2);
    EXPECT_EQ(sp->color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(sp->z, 0.5f);
    EXPECT_FALSE(sp->bXFlip || sp->bYFlip);
    auto* a = Find<RAnimation>(RES_ANIMATION, "a");
    EXPECT_EQ(a->frames, 1);
    EXPECT_FLOAT_EQ(a->fps, 12);
    EXPECT_EQ(a->mode, 4);
    EXPECT_EQ(a->blend, 2);
    auto* f = Find<RFont>(RES_FONT, "f");
    EXPECT_FALSE(f->mipmap);
    EXPECT_EQ(f->blend, 2);
    EXPECT_EQ(f->color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(f->z, 0.5f);
    EXPECT_FLOAT_EQ(f->scale, 1);
    EXPECT_FLOAT_EQ(f->proportion, 1);
    EXPECT_FLOAT_EQ(f->tracking, 0);
    EXPECT_FLOAT_EQ(f->spacing, 1);
    EXPECT_FLOAT_EQ(f->rotation, 0);
    EXPECT_EQ(Find<RParticle>(RES_PARTICLE, "p")->spritename, "");
    auto* d = Find<RDistort>(RES_DISTORT, "d");
    EXPECT_EQ(d->cols, 2);
    EXPECT_EQ(d->rows, 2);
    EXPECT_EQ(d->blend, 2);
    EXPECT_EQ(d->color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d->z, 0.5f);
}

// A derived block copies its base's settings, keeps its own name, and then applies its own
// parameters. So b gets a's texture, rect, colour, group and flip but its own depth, leaving a at
// 0.5. The mode of d is the default 4 plus REVERSE's 1, giving 5. A base of another kind is
// reported, yet the block is still defined.
TEST_F(ResScriptGrammar, ABaseGivesItsSettingsToTheNewBlock) {
    EXPECT_EQ(Parse("Sprite a { texture = t rect = 1,2,3,4 color = FF00FF00 resgroup = 2 flip = false,true }\n"
                    "Sprite b : a { zorder = 0.25 }\n"
                    "Animation c { frames = 4 mode = REVERSE }\n"
                    "Animation d : c { fps = 5 }\n"
                    // The base must be of the same kind.
                    "Texture e : a { }\n"),
              (Lines{"main.res, line 5: Base resource 'a' is not defined."}));
    auto* b = Find<RSprite>(RES_SPRITE, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "b");
    EXPECT_EQ(b->texname, "t");
    EXPECT_FLOAT_EQ(b->h, 4);
    EXPECT_EQ(b->color, 0xFF00FF00u);
    EXPECT_EQ(b->resgroup, 2);
    EXPECT_TRUE(b->bYFlip);
    EXPECT_FLOAT_EQ(b->z, 0.25f);
    EXPECT_FLOAT_EQ(Find<RSprite>(RES_SPRITE, "a")->z, 0.5f);
    auto* d = Find<RAnimation>(RES_ANIMATION, "d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->frames, 4);
    EXPECT_EQ(d->mode, 5);
    EXPECT_FLOAT_EQ(d->fps, 5);
    EXPECT_NE(Find<RTexture>(RES_TEXTURE, "e"), nullptr);
}

// Every error is logged with its script and line, and the parser goes on; the defined list shows
// which blocks survive. A duplicate is dropped and a missing '{' loses that block. A missing base
// or '}' keeps the block. An unsupported parameter or value is skipped while the rest is read.
TEST_F(ResScriptGrammar, ReportsEveryErrorAndGoesOn) {
    struct Case {
        const char* script;
        Lines log;
        // Resources that exist afterwards, as "kind:name".
        std::vector<std::pair<int, const char*>> defined;
    } cases[] = {
        {"Texture tex1 { filename = a.png }\nTexture tex1 { filename = b.png }\nSprite s { }",
         {"main.res, line 2: Resource 'tex1' of the same type already has been defined."},
         {{RES_TEXTURE, "tex1"}, {RES_SPRITE, "s"}}},
        {"Sprite s : b { rect = 0,0,8,8 }",
         {"main.res, line 1: Base resource 'b' is not defined."},
         {{RES_SPRITE, "s"}}},
        {"Texture t filename = x.png }\nSprite s { }",
         {"main.res, line 1: Illegal resource syntax, 'filename' found; '{' expected."},
         {{RES_SPRITE, "s"}}},
        {"Texture t : b filename = x.png }",
         {"main.res, line 1: Base resource 'b' is not defined.",
          "main.res, line 1: Illegal resource syntax, 'filename' found; '{' expected."},
         {}},
        {"Texture", {"main.res, line 1: Illegal resource syntax, '<EOF>' found; '{' expected."}, {}},
        {"bogus = 1 { }\nTexture t { }",
         {"main.res, line 1: Unrecognized resource specificator 'bogus'."},
         {{RES_TEXTURE, "t"}}},
        {"Texture a { filename = a.png\nTexture b { filename = b.png }",
         {"main.res, line 2: '}' missed, 'Texture' encountered."},
         {{RES_TEXTURE, "a"}, {RES_TEXTURE, "b"}}},
        {"Texture a { filename = a.png\n", {"main.res, line 2: '}' missed, '<EOF>' encountered."}, {{RES_TEXTURE, "a"}}},
        {"Sprite s { frames = 3 fps = 2 mode = LOOP zorder = 0.2 }",
         {"main.res, line 1: Unsupported resource parameter 'frames'.",
          "main.res, line 1: Unsupported resource parameter 'fps'.",
          "main.res, line 1: Unsupported resource parameter 'mode'."},
         {{RES_SPRITE, "s"}}},
        {"Texture t { Include x.res }",
         {"main.res, line 1: Unsupported resource parameter 'Include'."},
         {{RES_TEXTURE, "t"}}},
        {"Sprite s { blendmode = LOOP, COLORADD, CIRCLE }\nAnimation a { mode = COLORADD, RECT }",
         {"main.res, line 1: Unsupported value 'LOOP'.", "main.res, line 1: Unsupported value 'CIRCLE'.",
          "main.res, line 2: Unsupported value 'COLORADD'.", "main.res, line 2: Unsupported value 'RECT'."},
         {{RES_SPRITE, "s"}, {RES_ANIMATION, "a"}}},
        // A colour beginning with digits splits; the rest is an unknown parameter.
        {"Sprite s { color = 80FF0000 zorder = 0.2 }",
         {"main.res, line 1: Unsupported resource parameter '0000'."},
         {{RES_SPRITE, "s"}}},
        // A comment at the very end needs no line feed.
        {"Texture t { }\n; the end", {}, {{RES_TEXTURE, "t"}}},
        // A name that begins with a keyword is that keyword and the rest.
        {"Textured { }", {}, {{RES_TEXTURE, "d"}}},
        {"Texture Textured { }", {"main.res, line 1: Illegal resource syntax, 'd' found; '{' expected."}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.script), c.log) << c.script;
        size_t total = 0;
        // Counting every kind from 0 also catches blocks defined under a kind the case does not
        // expect.
        for (int kind = 0; kind < RES_KINDS; ++kind) total += Count(kind);
        EXPECT_EQ(total, c.defined.size()) << c.script;
        for (const auto& d : c.defined) EXPECT_NE(rm.FindRes(d.first, d.second), nullptr) << c.script << " " << d.second;
    }
}

TEST_F(ResScriptGrammar, SkipsFromTheBadTokenToTheNextResource) {
    // The "{" after the name is missing, so the block's own parameters are skipped
    // up to the next kind keyword; an Include in between is skipped with them.
    Write("inc.res", "Sound inc { }");
    EXPECT_EQ(Parse("Sprite a rect = 1,2,3,4 Include inc.res }\nSprite b { zorder = 0.3 }"),
              (Lines{"main.res, line 1: Illegal resource syntax, 'rect' found; '{' expected."}));
    // Neither a nor inc is defined, and b, after the skipped stretch, is read as usual with its
    // own depth.
    EXPECT_EQ(rm.FindRes(RES_SPRITE, "a"), nullptr);
    EXPECT_EQ(rm.FindRes(RES_EFFECT, "inc"), nullptr);
    EXPECT_FLOAT_EQ(Find<RSprite>(RES_SPRITE, "b")->z, 0.3f);
}

// A value list goes on only while values are joined by commas, even with spaces around them; any
// other separator ends it, and the next word is a parameter. Traced: COLORADD on the starting 2
// gives 3. NOLOOP, PINGPONG, FORWARD turn 4 into 2, and REVERSE, NOPINGPONG, LOOP give 5.
TEST_F(ResScriptGrammar, ValueListsEndAtTheFirstOtherSeparator) {
    EXPECT_EQ(Parse("Sprite s { blendmode = COLORADD zorder = 0.3 }\n"
                    "Sprite t { blendmode = NOZWRITE, ZWRITE, ALPHAADD , ALPHABLEND, COLORMUL hotspot = 1,2 }\n"
                    "Animation a { mode = NOLOOP, PINGPONG, FORWARD frames = 2 }\n"
                    "Animation b { mode = REVERSE, NOPINGPONG, LOOP }\n"),
              Lines{});
    auto* s = Find<RSprite>(RES_SPRITE, "s");
    EXPECT_EQ(s->blend, 3);
    EXPECT_FLOAT_EQ(s->z, 0.3f);
    auto* t = Find<RSprite>(RES_SPRITE, "t");
    EXPECT_EQ(t->blend, BLEND_ZWRITE | BLEND_ALPHABLEND);
    EXPECT_FLOAT_EQ(t->hoty, 2);
    auto* a = Find<RAnimation>(RES_ANIMATION, "a");
    EXPECT_EQ(a->mode, 2);
    EXPECT_EQ(a->frames, 2);
    EXPECT_EQ(Find<RAnimation>(RES_ANIMATION, "b")->mode, 5);
}

// Between a parameter and its values, any of ':', '{', ',' and '=' is taken as a separator, so
// rect : 1 : 2 { 3 = 4 still reads as 1, 2, 3, 4.
TEST_F(ResScriptGrammar, SeparatorsAreNotChecked) {
    EXPECT_EQ(Parse("Sprite s { rect : 1 : 2 { 3 = 4 hotspot , 5 , 6 zorder : 0.7 }"), Lines{});
    auto* s = Find<RSprite>(RES_SPRITE, "s");
    EXPECT_FLOAT_EQ(s->tx, 1);
    EXPECT_FLOAT_EQ(s->h, 4);
    EXPECT_FLOAT_EQ(s->hotx, 5);
    EXPECT_FLOAT_EQ(s->hoty, 6);
    EXPECT_FLOAT_EQ(s->z, 0.7f);
}

// sub\A.RES finds Sub/a.res, yet reports quote the name as written, and b.res is found beside
// main.res rather than in Sub. An included script's blocks are defined in place, so c can take a
// as its base. A second Include of b.res, quoted or not, is reported as already parsed. A missing
// script logs two lines and parsing continues.
TEST_F(ResScriptGrammar, IncludesAreReadInPlaceAndOnce) {
    Write("Sub/a.res", "Texture a { filename = a.png }\nInclude \"b.res\"\nInclude b.res\nInclude missing.res\n");
    Write("b.res", "Texture b { }\n");
    EXPECT_EQ(Parse("Include sub\\A.RES\nTexture c : a { }\n"),
              (Lines{"sub\\A.RES, line 3: Script 'b.res' already has been parsed.",
                     "Can't load resource: missing.res",
                     "sub\\A.RES, line 4: Script 'missing.res' not found."}));
    EXPECT_NE(rm.FindRes(RES_TEXTURE, "a"), nullptr);
    EXPECT_NE(rm.FindRes(RES_TEXTURE, "b"), nullptr);
    EXPECT_EQ(Find<RTexture>(RES_TEXTURE, "c")->filename, "a.png");
    EXPECT_EQ(Count(RES_SCRIPT), 0u);

    // A script that includes itself stops at the second reading.
    EXPECT_EQ(Parse("Include main.res\nSound s { }"),
              (Lines{"main.res, line 1: Script 'main.res' already has been parsed."}));
    // The Sound after the self-include is still defined exactly once.
    EXPECT_EQ(Count(RES_EFFECT), 1u);
}

// A top-level script that cannot be found logs the load failure and a not-found line with no
// script or line prefix. It leaves every kind empty.
TEST_F(ResScriptGrammar, AMissingTopLevelScriptIsLogged) {
    NewLogLines();
    rm.ChangeScript("nope.res");
    EXPECT_EQ(NewLogLines(), (Lines{"Can't load resource: nope.res", "Script 'nope.res' not found."}));
    for (int kind = 0; kind < RES_KINDS; ++kind) EXPECT_TRUE(rm.List(kind).empty());
}

// Each ChangeScript drops what the last one read, and a null name just empties the manager.
TEST_F(ResScriptGrammar, ReadingAgainStartsFromNothing) {
    Parse("Texture a { }\nTexture b { }");
    EXPECT_EQ(Count(RES_TEXTURE), 2u);
    // Newest first.
    EXPECT_EQ(rm.List(RES_TEXTURE).front()->name, "b");
    EXPECT_EQ(Parse("Texture a { }"), Lines{});
    EXPECT_EQ(Count(RES_TEXTURE), 1u);
    rm.ChangeScript(nullptr);
    EXPECT_EQ(Count(RES_TEXTURE), 0u);
}

// A 300-character name and a 204-character file name come through whole, and the name's first 127
// characters alone find nothing.
TEST_F(ResScriptGrammar, LongNamesAreKeptWhole) {
    std::string name(300, 'n');
    std::string file = std::string(200, 'f') + ".png";
    EXPECT_EQ(Parse("Texture " + name + " { filename = \"" + file + "\" }\nSprite s { texture = " + name + " }"),
              Lines{});
    auto* tex = Find<RTexture>(RES_TEXTURE, name);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->filename, file);
    EXPECT_EQ(Find<RSprite>(RES_SPRITE, "s")->texname, name);
    EXPECT_EQ(rm.FindRes(RES_TEXTURE, name.substr(0, 127)), nullptr);
}

TEST_F(ResScriptGrammar, ReportsCarryTheLineOfTheToken) {
    EXPECT_EQ(Parse("Texture a {\r\n  filename = a.png\r\n  bogus = 1\r\n}\r\n\r\nbad\r\n"),
              (Lines{"main.res, line 3: Unsupported resource parameter 'bogus'.",
                     "main.res, line 6: Unrecognized resource specificator 'bad'."}));
}

}  // namespace
