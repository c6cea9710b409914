#include "Tarrock/Resources/TextureLoad.h"

#include <dirent.h>

#include <cerrno>

#include "Tarrock/Console/Console.h"
#include "backend/os/paths.h"
#include "platform/graphics/Bitmap.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/FileUtils.h"

namespace Tarrock {

namespace {

const char* const kExtensions[] = {"png", "jpg", "rgb.jpg", "dds", "bmp", "dib", "jpeg", "tga"};
const char* const kAlphaSuffix = ".alpha.png";
const char* const kColourExtension = "rgb.jpg";
const int kMaxTextureSide = 2048;

OAK* Core() { return OAK_Impl::Instance(); }

// One warning, to the log and to the console; this may run on the preloader's thread.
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

// The image was enlarged to the device's sizes: its edges go into the border.
bool NeedsPadding(OAK* oak, HTEXTURE texture) {
    return oak->Texture_GetWidth(texture, true) < oak->Texture_GetWidth(texture) ||
           oak->Texture_GetHeight(texture, true) < oak->Texture_GetHeight(texture);
}

}  // namespace

bool TextureFindWithOtherExtension(const std::string& folder, const std::string& stem, std::string& path,
                                   std::string& extension) {
    bool found = false;
    for (const char* e : kExtensions) {
        const std::string candidate = folder + "/" + stem + "." + e;
        if (!IsFileExists(candidate)) continue;
        path = candidate;
        extension = e;
        found = true;
    }
    return found;
}

HTEXTURE TextureLoad(const std::string& file, const std::string& alphaName) {
    OAK* oak = Core();
    const bool exists = IsFileExists(file);
    std::string ext = ExtractFileExtention(file);
    const std::string stem = ExtractFileName(file);
    const std::string folder = ExtractFilePath(file);
    std::string path = file;

    if (!exists) {
        const bool found = !folder.empty() && !stem.empty() && TextureFindWithOtherExtension(folder, stem, path, ext);
        if (!found) {
            ReportMissingFile(file, ExtractFileExtention(file), stem, folder);
            return 0;
        }
    }
    if (!oak) return 0;

    HTEXTURE texture = oak->Texture_Load(path.c_str(), 0, false);
    if (!texture) return 0;

    const int imageW = oak->Texture_GetWidth(texture, true), imageH = oak->Texture_GetHeight(texture, true);
    const int texW = oak->Texture_GetWidth(texture), texH = oak->Texture_GetHeight(texture);
    if (imageW > kMaxTextureSide || imageH > kMaxTextureSide)
        Warn(path, "Animation created by more than the permissible size.");
    if (imageW > texW || imageH > texH)
        Warn(path, "The texture was cut off: " + std::to_string(imageW) + "x" + std::to_string(imageH) + " -> " +
                       std::to_string(texW) + "x" + std::to_string(texH));
    if (imageW < texW || imageH < texH) PadTextureEdges(texture);

    if (ext == kColourExtension) {
        const std::string alphaPath = !alphaName.empty() ? alphaName : folder + "/" + stem + kAlphaSuffix;
        if (IsFileExists(alphaPath)) {
            // Merged only when both images loaded. The alpha image is padded like the
            // colour image, so the merged border takes the edge's alpha too.
            if (HTEXTURE alpha = oak->Texture_Load(alphaPath.c_str(), 0, false)) {
                if (NeedsPadding(oak, alpha)) PadTextureEdges(alpha);
                TextureApplyAlphaImage(texture, alpha);
                oak->Texture_Free(alpha);
            }
        }
    }
    return texture;
}

}  // namespace Tarrock
