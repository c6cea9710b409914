/*
 * Finds a texture file and makes a device texture of it in two steps: TexturePrepare searches and
 * decodes into an STexturePrepared and reports nothing, so a loader thread can run it, while
 * TextureFinish, on the main thread, adopts the decoded picture and writes every warning and
 * error. TextureLoad simply runs one after the other. When the file has the colour extension, a
 * separate alpha image is decoded and merged into its pixels. An alpha image that exists but fails
 * to decode travels in the result, so that TextureFinish can report it.
 */
#include "Tarrock/Resources/TextureLoad.h"

#include <dirent.h>

#include <cerrno>

#include "Tarrock/Console/Console.h"
#include "backend/gfx/image_decoder.h"
#include "backend/os/paths.h"
#include "platform/graphics/Bitmap.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/FileUtils.h"

namespace Tarrock {

namespace {

// The order decides the winner in TextureFindWithOtherExtension: the last existing candidate is
// kept, so for one stem a "tga" file beats a "png" file.
const char* const kExtensions[] = {"png", "jpg", "rgb.jpg", "dds", "bmp", "dib", "jpeg", "tga"};
const char* const kAlphaSuffix = ".alpha.png";
const char* const kColourExtension = "rgb.jpg";
const int kMaxTextureSide = 2048;

// One warning, to the log and to the console.
void Warn(const std::string& path, const std::string& text) {
    CGameLog::Instance()->Warning(HtmlEscape(path));
    CGameLog::Instance()->Warning(text);
    CConsole::Print("WARNING: " + path);
    CConsole::Print("WARNING: " + text);
}

// What the folder holds, for finding out why a name was not there.
void LogFolderListing(const std::string& folder) {
    const std::string pattern = folder + "\\*";
    // The pattern's folder part: everything before the final "*".
    const std::string dirName = backend::os::ResolvePath(pattern.substr(0, pattern.size() - 1));
    DIR* dir = opendir(dirName.c_str());
    if (!dir) {
        CGameLog::Instance()->Error("FindFirstFile failed. ErrorCode : " + std::to_string(errno) + "\n");
        return;
    }
    CGameLog::Instance()->Info("Folder contents :\n");
    while (struct dirent* entry = readdir(dir)) CGameLog::Instance()->Info(HtmlEscape(entry->d_name));
    closedir(dir);
}

void ReportMissingFile(const std::string& file, const std::string& ext, const std::string& stem,
                       const std::string& folder) {
    CGameLog::Instance()->Error("TextureLoad: Specified wrong texture file name \"" + HtmlEscape(file) + "\" \n" +
                                "fileExists: " + "false" + "\n" + "fileExt:\t \"" + HtmlEscape(ext) + "\"\n" +
                                "fileName:\t \"" + HtmlEscape(stem) + "\"\n" + "filePath:\t \"" +
                                HtmlEscape(folder) + "\"\n");
    LogFolderListing(folder);
}

// A decoded picture the device enlarged (a compressed one to whole blocks): its edges go
// into the border.
void PadEdges(oakDecodedTexture& t) {
    if (t.imageWidth >= t.TextureWidth() && t.imageHeight >= t.TextureHeight()) return;
    // A failed lock leaves the border as decoded, with no report.
    if (std::uint32_t* pixels = t.Lock(false)) {
        PadBitmapEdges(pixels, t.imageWidth, t.imageHeight, t.TextureWidth(), t.TextureHeight());
        t.Unlock();
    }
}

}  // namespace

bool TextureFindWithOtherExtension(const std::string& folder, const std::string& stem, std::string& path,
                                   std::string& extension) {
    bool found = false;
    for (const char* e : kExtensions) {
        const std::string candidate = folder + "/" + stem + "." + e;
        // No break: every extension is tried, and a later match overwrites path and extension.
        if (!IsFileExists(candidate)) continue;
        path = candidate;
        extension = e;
        found = true;
    }
    return found;
}

HTEXTURE TextureLoad(const std::string& file, const std::string& alphaName) {
    return TextureFinish(TexturePrepare(file, alphaName));
}

STexturePrepared TexturePrepare(const std::string& file, const std::string& alphaName) {
    STexturePrepared p;
    p.file = file;
    const bool exists = IsFileExists(file);
    p.ext = ExtractFileExtention(file);
    p.stem = ExtractFileName(file);
    p.folder = ExtractFilePath(file);
    p.path = file;
    // The search runs only when the named file is missing and both folder and stem are non-empty.
    // It may rewrite path and ext, so the colour-extension test below sees the extension of the
    // file actually found.
    p.found = exists || (!p.folder.empty() && !p.stem.empty() &&
                         TextureFindWithOtherExtension(p.folder, p.stem, p.path, p.ext));
    OAK_Impl* oak = OAK_Impl::Instance();
    if (!p.found || !oak) return p;
    // A file that was found but failed to decode still comes back with found true, so
    // TextureFinish does not treat it as missing.
    if (!oak->Texture_Decode(p.path.c_str(), &p.colour)) return p;

    PadEdges(p.colour);

    // A decode given up at the loader's stop skips the alpha step altogether.
    if (p.ext == kColourExtension && !backend::gfx::DecodeAbandoned()) {
        // A non-empty alphaName replaces the default name, which is folder + "/" + stem +
        // ".alpha.png".
        const std::string alphaPath = !alphaName.empty() ? alphaName : p.folder + "/" + p.stem + kAlphaSuffix;
        if (IsFileExists(alphaPath)) {
            // Merged only when both images loaded. The alpha image is padded like the
            // colour image, so the merged border takes the edge's alpha too.
            oakDecodedTexture alpha;
            if (oak->Texture_Decode(alphaPath.c_str(), &alpha)) {
                PadEdges(alpha);
                const std::uint32_t* a = alpha.Lock(true);
                // The colour image is locked only when the alpha lock succeeded, and each image is
                // unlocked only if it was locked.
                std::uint32_t* c = a ? p.colour.Lock(false) : nullptr;
                if (c) {
                    ApplyAlphaPixels(c, p.colour.TextureWidth(), p.colour.TextureHeight(), a, alpha.TextureWidth(),
                                     alpha.TextureHeight());
                    p.colour.Unlock();
                }
                if (a) alpha.Unlock();
            } else {
                // The failed alpha image keeps its error for TextureFinish.
                p.alpha = std::move(alpha);
            }
        }
    }
    return p;
}

HTEXTURE TextureFinish(STexturePrepared&& p) {
    if (!p.found) {
        // The report uses the extension of the name asked for, not one the search wrote.
        ReportMissingFile(p.file, ExtractFileExtention(p.file), p.stem, p.folder);
        return 0;
    }
    OAK_Impl* oak = OAK_Impl::Instance();
    if (!oak) return 0;
    HTEXTURE texture = oak->Texture_Adopt(std::move(p.colour));
    // A failed adopt returns 0 without any warning.
    if (!texture) return 0;

    const int imageW = oak->Texture_GetWidth(texture, true), imageH = oak->Texture_GetHeight(texture, true);
    const int texW = oak->Texture_GetWidth(texture), texH = oak->Texture_GetHeight(texture);
    // A side above 2048, such as 2049, gives a warning, but the texture is still returned.
    if (imageW > kMaxTextureSide || imageH > kMaxTextureSide)
        Warn(p.path, "Animation created by more than the permissible size.");
    // The true flag asks for the image size. A device texture smaller than that means the picture
    // was cut.
    if (imageW > texW || imageH > texH)
        Warn(p.path, "The texture was cut off: " + std::to_string(imageW) + "x" + std::to_string(imageH) + " -> " +
                         std::to_string(texW) + "x" + std::to_string(texH));
    // An alpha image that failed is reported as the core reports any load that fails.
    if (!p.alpha.error.empty()) oak->Texture_Adopt(std::move(p.alpha));
    return texture;
}

}  // namespace Tarrock
