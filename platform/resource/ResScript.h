// The resource script language: the tokenizer and the reader of whole scripts.
// The tokenizer keeps the language's old habits on purpose, because stored
// scripts depend on them: keywords match as prefixes ("Textured" is "Texture"
// and "d"), a number that runs into hexadecimal letters becomes a string that
// stops at the first digit after them ("80FF0000" is "80FF" and "0000"), and
// putting a token back steps back over its text only (not over the quotes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OAK;
class oakResourceManager;

// Token codes. Keyword codes follow the keyword table's order; resource kinds
// are TTRES_RESOURCE..TTRES_STRINGTABLE (kind index = code - 11), parameters
// TTPAR_FILENAME..TTPAR_MESH, values from TTCON_COLORMUL on.
enum {
    TTEND = 1,
    TTNUMBER = 2,
    TTSTRING = 3,
    TTBOOL = 4,
    TTEQUALS = 5,
    TTSEPARATOR = 6,
    TTCOMMA = 7,
    TTOPENBLOCK = 8,
    TTCLOSEBLOCK = 9,

    TTINCLUDE = 11,

    TTRES_RESOURCE = 12,
    TTRES_TEXTURE,
    TTRES_SOUND,
    TTRES_MUSIC,
    TTRES_STREAM,
    TTRES_TARGET,
    TTRES_SPRITE,
    TTRES_ANIMATION,
    TTRES_FONT,
    TTRES_PARTICLE,
    TTRES_DISTORTION,
    TTRES_STRINGTABLE = 23,

    TTPAR_FILENAME = 26,
    TTPAR_RESGROUP,
    TTPAR_MIPMAP,
    TTPAR_AMPLIFY,
    TTPAR_SIZE,
    TTPAR_ZBUFFER,
    TTPAR_TEXTURE,
    TTPAR_RECT,
    TTPAR_HOTSPOT,
    TTPAR_BLENDMODE,
    TTPAR_COLOR,
    TTPAR_ZORDER,
    TTPAR_FLIP,
    TTPAR_SCALE,
    TTPAR_PROPORTION,
    TTPAR_ROTATION,
    TTPAR_FRAMES,
    TTPAR_FPS,
    TTPAR_MODE,
    TTPAR_TRACKING,
    TTPAR_SPACING,
    TTPAR_SPRITE,
    TTPAR_MESH = 48,

    TTCON_COLORMUL = 51,
    TTCON_COLORADD,
    TTCON_ALPHABLND,
    TTCON_ALPHAADD,
    TTCON_ZWRITE,
    TTCON_NOZWRITE,
    TTCON_FORWARD,
    TTCON_REVERSE,
    TTCON_PINGPONG,
    TTCON_NOPINGPONG,
    TTCON_LOOP,
    TTCON_NOLOOP,
    TTCON_CIRCLE,
    TTCON_RECT,
    TTCON_ALPHA = 65,
};

inline bool IsResourceKindToken(int code) { return code >= TTRES_RESOURCE && code <= TTRES_STRINGTABLE; }
inline bool IsParameterToken(int code) { return code >= TTPAR_FILENAME && code <= TTPAR_MESH; }

class oakScriptTokenizer {
public:
    // The script's name appears in every report; the text is read up to its end
    // or its first zero byte.
    oakScriptTokenizer(const std::string& name, const std::string& text);
    ~oakScriptTokenizer();

    oakScriptTokenizer(const oakScriptTokenizer&) = delete;
    oakScriptTokenizer& operator=(const oakScriptTokenizer&) = delete;

    // Reads the next token and returns its code.
    int Next();
    // Steps back over the current token's text.
    void PutBack();

    int Code() const { return mCode; }
    // Names and strings of any length are kept whole.
    const std::string& Text() const { return mText; }
    int Line() const { return mLine; }
    const std::string& ScriptName() const { return mName; }

    // The current token as a value.
    int ToInt() const;
    float ToFloat() const;
    bool ToBool() const;
    std::uint32_t ToHex() const;

    // Writes "<script>, line <n>: <before>'<token>'<after>" to the core's log;
    // the token reads "<EOF>" when it is empty.
    void Report(const char* before, const char* after) const;

private:
    OAK* mOak;
    std::string mName;
    std::string mScript;
    std::size_t mPos = 0;
    int mLine = 1;
    int mCode = TTEND;
    std::string mText;
};

// The word that starts a resource of the kind (a kind index of the manager's) in a
// script: "Texture", "Sound" and so on; "" for a kind no such word makes.
const char* ResourceKindWord(int kind);

// Reads the named script (loaded through the core's resource files) into the
// manager. includer is the tokenizer of the script whose "Include" named it, or
// null for the top-level script.
void ParseResourceScript(oakResourceManager* rm, const std::string& name, oakScriptTokenizer* includer);

// Reads a script that is already in memory, as if it had been loaded under that name.
void ParseResourceScriptText(oakResourceManager* rm, const std::string& name, const std::string& text);
