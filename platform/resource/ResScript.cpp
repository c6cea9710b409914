/*
 * Turns resource script text into descriptors registered with the resource manager.
 * ParseResourceScript loads a script's bytes and passes them to ParseResourceScriptText, which
 * registers the script's name and then runs ParseTokens over a tokenizer. An Include re-enters
 * ParseResourceScript with the current tokenizer as includer, so its reports name the including
 * line. ParseTokens reads a kind keyword, a name, an optional base after ':' and a '{'; then the
 * kind's ParseBlock copies the base or takes the defaults, and the matching Params overload
 * consumes each parameter. Recovery rests on PutBack: each skipper reads one token too far and
 * gives it back so the caller sees it.
 */
#include "platform/resource/ResScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/oak/oak.h"
#include "platform/resource/ResDesc.h"
#include "platform/resource/oakResourceManager.h"

namespace {

// code is the token code returned on a match. Because matching is by prefix and the first match
// wins, ALPHABLEND and ALPHAADD must stay ahead of ALPHA, which would otherwise take their first
// five letters.
struct Keyword {
    const char* text;
    int code;
};

// Tried in this order; the first keyword whose characters start the text wins.
const Keyword kKeywords[] = {
    {"=", TTEQUALS},
    {":", TTSEPARATOR},
    {",", TTCOMMA},
    {"{", TTOPENBLOCK},
    {"}", TTCLOSEBLOCK},
    {"true", TTBOOL},
    {"false", TTBOOL},

    {"Include", TTINCLUDE},

    {"Resource", TTRES_RESOURCE},
    {"Texture", TTRES_TEXTURE},
    {"Sound", TTRES_SOUND},
    {"Music", TTRES_MUSIC},
    {"Stream", TTRES_STREAM},
    {"Target", TTRES_TARGET},
    {"Sprite", TTRES_SPRITE},
    {"Animation", TTRES_ANIMATION},
    {"Font", TTRES_FONT},
    {"Particle", TTRES_PARTICLE},
    {"Distortion", TTRES_DISTORTION},
    {"StringTable", TTRES_STRINGTABLE},

    {"filename", TTPAR_FILENAME},
    {"resgroup", TTPAR_RESGROUP},
    {"mipmap", TTPAR_MIPMAP},
    {"amplify", TTPAR_AMPLIFY},
    {"size", TTPAR_SIZE},
    {"zbuffer", TTPAR_ZBUFFER},
    {"texture", TTPAR_TEXTURE},
    {"rect", TTPAR_RECT},
    {"hotspot", TTPAR_HOTSPOT},
    {"blendmode", TTPAR_BLENDMODE},
    {"color", TTPAR_COLOR},
    {"zorder", TTPAR_ZORDER},
    {"flip", TTPAR_FLIP},
    {"scale", TTPAR_SCALE},
    {"proportion", TTPAR_PROPORTION},
    {"rotation", TTPAR_ROTATION},
    {"frames", TTPAR_FRAMES},
    {"fps", TTPAR_FPS},
    {"mode", TTPAR_MODE},
    {"tracking", TTPAR_TRACKING},
    {"spacing", TTPAR_SPACING},
    {"sprite", TTPAR_SPRITE},
    {"mesh", TTPAR_MESH},

    {"COLORMUL", TTCON_COLORMUL},
    {"COLORADD", TTCON_COLORADD},
    {"ALPHABLEND", TTCON_ALPHABLND},
    {"ALPHAADD", TTCON_ALPHAADD},
    {"ZWRITE", TTCON_ZWRITE},
    {"NOZWRITE", TTCON_NOZWRITE},

    {"FORWARD", TTCON_FORWARD},
    {"REVERSE", TTCON_REVERSE},
    {"PINGPONG", TTCON_PINGPONG},
    {"NOPINGPONG", TTCON_NOPINGPONG},
    {"LOOP", TTCON_LOOP},
    {"NOLOOP", TTCON_NOLOOP},

    {"CIRCLE", TTCON_CIRCLE},
    {"RECT", TTCON_RECT},
    {"ALPHA", TTCON_ALPHA},
};

// The kind index (RES_RESOURCE on) of a resource kind's keyword code.
int KindOfToken(int code) { return code - (TTRES_RESOURCE - RES_RESOURCE); }


bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Each of these characters is either skipped as a blank by Next or matched as a one-character
// keyword, so the bare-name fallback in Next always takes at least one character and the tokenizer
// always moves forward.
bool IsNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == '=' || c == '{' ||
           c == '}';
}

}  // namespace

// ---- tokenizer ----

oakScriptTokenizer::oakScriptTokenizer(const std::string& name, const std::string& text)
    : mOak(oakCreate(OAK_VERSION)), mName(name), mScript(text.c_str()) {}

oakScriptTokenizer::~oakScriptTokenizer() {
    if (mOak) mOak->Release();
}

// Skips blanks and comments, then tries in turn a quoted string, a number, a keyword and a bare
// name. The result stays in mCode and mText for Code, Text, Report and the To* converters.
int oakScriptTokenizer::Next() {
    const std::size_t n = mScript.size();
    for (;;) {
        while (mPos < n) {
            char c = mScript[mPos];
            if (c == '\n') ++mLine;
            else if (c != ' ' && c != '\t' && c != '\r') break;
            ++mPos;
        }
        // A comment runs from ';' to the line end, which is left in place so that the
        // blank-skipping loop counts it. The loop then repeats in case more blanks or comments
        // follow.
        if (mPos < n && mScript[mPos] == ';') {
            while (mPos < n && mScript[mPos] != '\r' && mScript[mPos] != '\n') ++mPos;
            continue;
        }
        break;
    }

    // At the end the text is cleared, so Report prints <EOF>, PutBack moves nothing, and further
    // calls keep returning TTEND.
    if (mPos >= n) {
        mCode = TTEND;
        mText.clear();
        return mCode;
    }

    const char c = mScript[mPos];
    // No escapes are read. The string ends at the next quote or at its line end, and an unclosed
    // string on the last line simply ends with the script.
    if (c == '"') {
        std::size_t start = ++mPos;
        while (mPos < n && mScript[mPos] != '"' && mScript[mPos] != '\r' && mScript[mPos] != '\n') ++mPos;
        mText.assign(mScript, start, mPos - start);
        // The closing character goes, whatever it is; a line feed taken here is not counted.
        if (mPos < n) ++mPos;
        mCode = TTSTRING;
        return mCode;
    }

    // Digits, dots and minus signs run together without any check of their form, so "1.2.3" and a
    // lone "-" are both number tokens. ToInt then gives 1 and 0 for them, and ToFloat gives 1.2
    // and 0.
    if (IsDigit(c) || c == '.' || c == '-') {
        std::size_t start = mPos;
        while (mPos < n && (IsDigit(mScript[mPos]) || mScript[mPos] == '.' || mScript[mPos] == '-')) ++mPos;
        mCode = TTNUMBER;
        // The whole text, letters included, becomes a string so that ToHex can read it. ToHex
        // reads a plain number token such as "80" from its text just the same.
        if (mPos < n && IsHexLetter(mScript[mPos])) {
            while (mPos < n && IsHexLetter(mScript[mPos])) ++mPos;
            mCode = TTSTRING;
        }
        mText.assign(mScript, start, mPos - start);
        return mCode;
    }

    // Matching is case-sensitive, so "Sprite" starts a resource while "sprite" is the particle
    // parameter.
    for (const Keyword& kw : kKeywords) {
        std::size_t len = std::strlen(kw.text);
        if (mScript.compare(mPos, len, kw.text) == 0) {
            mPos += len;
            mCode = kw.code;
            mText = kw.text;
            return mCode;
        }
    }

    // Anything else is a bare name that runs up to a blank or one of , : = { }, so file paths with
    // dots or slashes stay in one token.
    std::size_t start = mPos;
    while (mPos < n && !IsNameEnd(mScript[mPos])) ++mPos;
    mText.assign(mScript, start, mPos - start);
    mCode = TTSTRING;
    return mCode;
}

// Only the token's own text is stepped back over. The blanks before it are not read again, so
// mLine is never counted twice.
void oakScriptTokenizer::PutBack() { mPos = mText.size() > mPos ? 0 : mPos - mText.size(); }

// strtol saturates at the long range and the result is clamped again to int, so "99999999999"
// becomes INT_MAX. A text with no leading number gives 0.
int oakScriptTokenizer::ToInt() const {
    errno = 0;
    long v = std::strtol(mText.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float oakScriptTokenizer::ToFloat() const { return static_cast<float>(std::strtod(mText.c_str(), nullptr)); }

// Only the first letter counts: "true" and "T1" give true, while "false", "1" and an empty text
// give false.
bool oakScriptTokenizer::ToBool() const { return !mText.empty() && (mText[0] == 't' || mText[0] == 'T'); }

// Each character's code is shifted so that lowercase falls onto uppercase and letters follow 9,
// and the result is clamped at 15. So '9' gives 9, 'a' and 'A' give 10, 'F' gives 15, and 'z' also
// gives 15. Only the last eight digits survive the shifts, so "80FF" gives 0x80FF.
std::uint32_t oakScriptTokenizer::ToHex() const {
    std::uint32_t value = 0;
    for (char ch : mText) {
        int c = static_cast<unsigned char>(ch);
        if (c > 96) c -= 39;
        if (c > 64) c -= 7;
        c -= 48;
        if (c > 15) c = 15;
        value = value * 16u + static_cast<std::uint32_t>(c);
    }
    return value;
}

// Nothing is written when the core could not be created.
void oakScriptTokenizer::Report(const char* before, const char* after) const {
    if (!mOak) return;
    mOak->System_Log("%s, line %d: %s'%s'%s", mName.c_str(), mLine, before, mText.empty() ? "<EOF>" : mText.c_str(),
                     after);
}

// ---- grammar ----

namespace {

// Reads past an unusable resource up to the next resource keyword.
void SkipResource(oakScriptTokenizer& tz) {
    // The resource keyword or end that stops the scan is given back, so the next Next in
    // ParseTokens reads it. An Include met on the way is skipped with the rest.
    for (;;) {
        int code = tz.Next();
        if (code == TTEND || IsResourceKindToken(code)) break;
    }
    tz.PutBack();
}

// Reads the next parameter of a block; false when the block has ended.
bool NextParameter(oakScriptTokenizer& tz) {
    // A resource keyword or the end before '}' means the block was left open. Giving that token
    // back lets ParseTokens start the next resource from it, and ParseBlock still registers what
    // was read so far.
    int code = tz.Next();
    if (code == TTCLOSEBLOCK) return false;
    if (code == TTEND || IsResourceKindToken(code)) {
        tz.PutBack();
        tz.Report("'}' missed, ", " encountered.");
        return false;
    }
    return true;
}

// Drops the parameter's values up to the next token that could matter (a parameter, the block's
// '}' or a resource keyword) and gives it back for NextParameter. Value keywords such as LOOP are
// dropped along the way.
void SkipParameter(oakScriptTokenizer& tz) {
    tz.Report("Unsupported resource parameter ", ".");
    for (;;) {
        int code = tz.Next();
        if (code == TTEND || code == TTCLOSEBLOCK || IsResourceKindToken(code) || IsParameterToken(code)) break;
    }
    tz.PutBack();
}

// One value after its separator; the separator is not looked at.
oakScriptTokenizer& Value(oakScriptTokenizer& tz) {
    // For "hotspot = 8, 16" the first call takes "=" and 8 and the second takes "," and 16. Any
    // token in the separator's place is accepted and dropped.
    tz.Next();
    tz.Next();
    return tz;
}

// Reads "= value, value ..." while the separators are "=" or ",".
template <class Apply>
void ValueList(oakScriptTokenizer& tz, Apply apply) {
    for (;;) {
        // "blendmode = COLORADD, NOZWRITE" applies both values. The first token that is neither
        // "=" nor "," ends the list and is given back. An unknown value is reported, but the list
        // goes on.
        int sep = tz.Next();
        if (sep != TTEQUALS && sep != TTCOMMA) {
            tz.PutBack();
            return;
        }
        tz.Next();
        if (!apply(tz.Code())) tz.Report("Unsupported value ", ".");
    }
}

// Each value only sets or clears one flag of the current blend, so a block that names only ZWRITE
// keeps the other flags of its base or of the default.
void BlendList(oakScriptTokenizer& tz, int& blend) {
    ValueList(tz, [&](int code) {
        switch (code) {
        case TTCON_COLORMUL: blend &= ~BLEND_COLORADD; return true;
        case TTCON_COLORADD: blend |= BLEND_COLORADD; return true;
        case TTCON_ALPHABLND: blend |= BLEND_ALPHABLEND; return true;
        case TTCON_ALPHAADD: blend &= ~BLEND_ALPHABLEND; return true;
        case TTCON_ZWRITE: blend |= BLEND_ZWRITE; return true;
        case TTCON_NOZWRITE: blend &= ~BLEND_ZWRITE; return true;
        default: return false;
        }
    });
}

// The animation mode bits: backwards, ping-pong, looping.
void ModeList(oakScriptTokenizer& tz, int& mode) {
    // The default 4 with "mode = REVERSE, PINGPONG" becomes 7. Since values only set or clear
    // bits, their order matters only when two of them touch the same bit.
    ValueList(tz, [&](int code) {
        switch (code) {
        case TTCON_FORWARD: mode &= ~1; return true;
        case TTCON_REVERSE: mode |= 1; return true;
        case TTCON_PINGPONG: mode |= 2; return true;
        case TTCON_NOPINGPONG: mode &= ~2; return true;
        case TTCON_LOOP: mode |= 4; return true;
        case TTCON_NOLOOP: mode &= ~4; return true;
        default: return false;
        }
    });
}

// ---- the parameters of each kind; false for a parameter the kind does not take ----

bool FileParam(oakScriptTokenizer& tz, ResDesc& d, std::string& filename) {
    // Shared by the kinds that have a file name. resgroup is accepted here too, so those kinds
    // need no case of their own for it.
    switch (tz.Code()) {
    case TTPAR_FILENAME: filename = Value(tz).Text(); return true;
    case TTPAR_RESGROUP: d.resgroup = Value(tz).ToInt(); return true;
    default: return false;
    }
}

bool Params(oakScriptTokenizer& tz, RResource& d) { return FileParam(tz, d, d.filename); }
bool Params(oakScriptTokenizer& tz, REffect& d) { return FileParam(tz, d, d.filename); }
bool Params(oakScriptTokenizer& tz, RStream& d) { return FileParam(tz, d, d.filename); }
bool Params(oakScriptTokenizer& tz, RStringTable& d) { return FileParam(tz, d, d.filename); }

bool Params(oakScriptTokenizer& tz, RTexture& d) {
    if (tz.Code() == TTPAR_MIPMAP) {
        d.mipmap = Value(tz).ToBool();
        return true;
    }
    return FileParam(tz, d, d.filename);
}

bool Params(oakScriptTokenizer& tz, RMusic& d) {
    if (tz.Code() == TTPAR_AMPLIFY) {
        d.amplify = Value(tz).ToInt();
        return true;
    }
    return FileParam(tz, d, d.filename);
}

// size reads two values in turn, width then height. A target has no file, so it handles resgroup
// itself instead of through FileParam.
bool Params(oakScriptTokenizer& tz, RTarget& d) {
    switch (tz.Code()) {
    case TTPAR_SIZE:
        d.width = Value(tz).ToInt();
        d.height = Value(tz).ToInt();
        return true;
    case TTPAR_ZBUFFER: d.zbuffer = Value(tz).ToBool(); return true;
    case TTPAR_RESGROUP: d.resgroup = Value(tz).ToInt(); return true;
    default: return false;
    }
}

// Reads four values in turn, in the order x, y, w, h, as in "rect = 0, 0, 32, 32".
void Rect(oakScriptTokenizer& tz, float& x, float& y, float& w, float& h) {
    x = Value(tz).ToFloat();
    y = Value(tz).ToFloat();
    w = Value(tz).ToFloat();
    h = Value(tz).ToFloat();
}

bool Params(oakScriptTokenizer& tz, RSprite& d) {
    switch (tz.Code()) {
    case TTPAR_RESGROUP: d.resgroup = Value(tz).ToInt(); return true;
    case TTPAR_TEXTURE: d.texname = Value(tz).Text(); return true;
    case TTPAR_RECT: Rect(tz, d.tx, d.ty, d.w, d.h); return true;
    case TTPAR_HOTSPOT:
        d.hotx = Value(tz).ToFloat();
        d.hoty = Value(tz).ToFloat();
        return true;
    case TTPAR_BLENDMODE: BlendList(tz, d.blend); return true;
    case TTPAR_COLOR: d.color = Value(tz).ToHex(); return true;
    case TTPAR_ZORDER: d.z = Value(tz).ToFloat(); return true;
    // Reads two booleans in turn, bXFlip then bYFlip.
    case TTPAR_FLIP:
        d.bXFlip = Value(tz).ToBool();
        d.bYFlip = Value(tz).ToBool();
        return true;
    default: return false;
    }
}

// Animation parameters are tried first and everything else falls to the sprite overload, so an
// animation also takes every sprite parameter.
bool Params(oakScriptTokenizer& tz, RAnimation& d) {
    switch (tz.Code()) {
    case TTPAR_FRAMES: d.frames = Value(tz).ToInt(); return true;
    case TTPAR_FPS: d.fps = Value(tz).ToFloat(); return true;
    case TTPAR_MODE: ModeList(tz, d.mode); return true;
    default: return Params(tz, static_cast<RSprite&>(d));
    }
}

// Anything that is not font-specific falls to FileParam, which also supplies filename and
// resgroup.
bool Params(oakScriptTokenizer& tz, RFont& d) {
    switch (tz.Code()) {
    case TTPAR_MIPMAP: d.mipmap = Value(tz).ToBool(); return true;
    case TTPAR_BLENDMODE: BlendList(tz, d.blend); return true;
    case TTPAR_COLOR: d.color = Value(tz).ToHex(); return true;
    case TTPAR_ZORDER: d.z = Value(tz).ToFloat(); return true;
    case TTPAR_SCALE: d.scale = Value(tz).ToFloat(); return true;
    case TTPAR_PROPORTION: d.proportion = Value(tz).ToFloat(); return true;
    case TTPAR_ROTATION: d.rotation = Value(tz).ToFloat(); return true;
    case TTPAR_TRACKING: d.tracking = Value(tz).ToFloat(); return true;
    case TTPAR_SPACING: d.spacing = Value(tz).ToFloat(); return true;
    default: return FileParam(tz, d, d.filename);
    }
}

bool Params(oakScriptTokenizer& tz, RParticle& d) {
    if (tz.Code() == TTPAR_SPRITE) {
        d.spritename = Value(tz).Text();
        return true;
    }
    return FileParam(tz, d, d.filename);
}

bool Params(oakScriptTokenizer& tz, RDistort& d) {
    switch (tz.Code()) {
    case TTPAR_RESGROUP: d.resgroup = Value(tz).ToInt(); return true;
    case TTPAR_TEXTURE: d.texname = Value(tz).Text(); return true;
    case TTPAR_RECT: Rect(tz, d.tx, d.ty, d.w, d.h); return true;
    case TTPAR_BLENDMODE: BlendList(tz, d.blend); return true;
    case TTPAR_COLOR: d.color = Value(tz).ToHex(); return true;
    case TTPAR_ZORDER: d.z = Value(tz).ToFloat(); return true;
    // Reads two integers in turn, cols then rows.
    case TTPAR_MESH:
        d.cols = Value(tz).ToInt();
        d.rows = Value(tz).ToInt();
        return true;
    default: return false;
    }
}

// A new descriptor of the kind, from the base or the defaults, filled from the block.
template <class T>
void ParseBlock(oakResourceManager* rm, oakScriptTokenizer& tz, int kind, const std::string& name,
                const ResDesc* base) {
    // The base was found in the same kind's list, and each kind's list receives only descriptors
    // of that kind's class, so the static_cast to T matches. The name is replaced and the handle
    // cleared, so the new descriptor makes its own object on its first Get.
    std::unique_ptr<T> d = base ? std::make_unique<T>(static_cast<const T&>(*base)) : std::make_unique<T>();
    d->name = name;
    d->handle = 0;
    while (NextParameter(tz))
        if (!Params(tz, *d)) SkipParameter(tz);
    // The descriptor is registered even when the block ended early or held unsupported parameters.
    rm->AddRes(kind, std::move(d));
}

void ParseKind(oakResourceManager* rm, oakScriptTokenizer& tz, int kind, const std::string& name,
               const ResDesc* base) {
    switch (kind) {
    case RES_RESOURCE: ParseBlock<RResource>(rm, tz, kind, name, base); break;
    case RES_TEXTURE: ParseBlock<RTexture>(rm, tz, kind, name, base); break;
    case RES_EFFECT: ParseBlock<REffect>(rm, tz, kind, name, base); break;
    case RES_MUSIC: ParseBlock<RMusic>(rm, tz, kind, name, base); break;
    case RES_STREAM: ParseBlock<RStream>(rm, tz, kind, name, base); break;
    case RES_TARGET: ParseBlock<RTarget>(rm, tz, kind, name, base); break;
    case RES_SPRITE: ParseBlock<RSprite>(rm, tz, kind, name, base); break;
    case RES_ANIMATION: ParseBlock<RAnimation>(rm, tz, kind, name, base); break;
    case RES_FONT: ParseBlock<RFont>(rm, tz, kind, name, base); break;
    case RES_PARTICLE: ParseBlock<RParticle>(rm, tz, kind, name, base); break;
    case RES_DISTORT: ParseBlock<RDistort>(rm, tz, kind, name, base); break;
    case RES_STRTABLE: ParseBlock<RStringTable>(rm, tz, kind, name, base); break;
    default: break;
    }
}

void ParseTokens(oakResourceManager* rm, oakScriptTokenizer& tz) {
    while (tz.Next() != TTEND) {
        if (tz.Code() == TTINCLUDE) {
            // The token after Include is taken as the script name whatever its code. The included
            // script is read in full, with its own resources registered, before this one goes on.
            tz.Next();
            ParseResourceScript(rm, tz.Text(), &tz);
            continue;
        }
        if (!IsResourceKindToken(tz.Code())) {
            tz.Report("Unrecognized resource specificator ", ".");
            SkipResource(tz);
            continue;
        }

        const int kind = KindOfToken(tz.Code());
        tz.Next();
        const std::string name = tz.Text();
        // A second definition with the same kind and name is reported and its whole block skipped;
        // the first one stays. The same name under another kind is allowed.
        if (rm->FindRes(kind, name)) {
            tz.Report("Resource ", " of the same type already has been defined.");
            SkipResource(tz);
            continue;
        }

        const ResDesc* base = nullptr;
        // Without ':' this token is the one checked for '{' below. A missing base is reported, but
        // the resource is still read, starting from the defaults.
        if (tz.Next() == TTSEPARATOR) {
            tz.Next();
            base = rm->FindRes(kind, tz.Text());
            if (!base) tz.Report("Base resource ", " is not defined.");
            tz.Next();
        }
        if (tz.Code() != TTOPENBLOCK) {
            tz.Report("Illegal resource syntax, ", " found; '{' expected.");
            SkipResource(tz);
            continue;
        }
        ParseKind(rm, tz, kind, name, base);
    }
}

}  // namespace

// The first keyword of the kind wins, so RES_EFFECT reads "Sound". RES_SCRIPT has no keyword and
// gives "".
const char* ResourceKindWord(int kind) {
    for (const Keyword& kw : kKeywords)
        if (IsResourceKindToken(kw.code) && KindOfToken(kw.code) == kind) return kw.text;
    return "";
}

void ParseResourceScriptText(oakResourceManager* rm, const std::string& name, const std::string& text) {
    // The script is registered before its tokens are read. An Include that leads back to it,
    // directly or through other scripts, is therefore refused as already parsed instead of
    // recursing.
    auto script = std::make_unique<RScript>();
    script->name = name;
    rm->AddRes(RES_SCRIPT, std::move(script));
    oakScriptTokenizer tz(name, text);
    ParseTokens(rm, tz);
}

void ParseResourceScript(oakResourceManager* rm, const std::string& name, oakScriptTokenizer* includer) {
    // The core reference is used only for loading and logging, and it is released on every path
    // before parsing starts.
    OAK* oak = oakCreate(OAK_VERSION);
    if (!oak) return;
    if (rm->FindRes(RES_SCRIPT, name)) {
        if (includer) includer->Report("Script ", " already has been parsed.");
        else oak->System_Log("Script '%s' already has been parsed.", name.c_str());
        oak->Release();
        return;
    }
    std::uint32_t size = 0;
    void* data = oak->Resource_Load(name.c_str(), &size);
    if (!data) {
        if (includer) includer->Report("Script ", " not found.");
        else oak->System_Log("Script '%s' not found.", name.c_str());
        oak->Release();
        return;
    }
    // Resource_Load gives the byte count, so the text is copied by length and the loaded block is
    // freed at once.
    std::string text(static_cast<const char*>(data), size);
    oak->Resource_Free(data);
    oak->Release();
    ParseResourceScriptText(rm, name, text);
}
