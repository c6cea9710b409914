/*
 * Splits and trims strings, writes x and y keys along a cubic Bezier curve into an animation
 * effector, scans a folder of tool folders for icon files, and makes a path absolute.
 * ParseToolsDirectory lists each subfolder with Listing, matches every file's stem against marker
 * suffixes with EndsWithNoCase, joins paths with backslashes through JoinNative, and keeps each
 * folder's result in a static map for the rest of the run. MakeAbsolutePath puts the folder from
 * ExecutableFolder in front of a relative path.
 */
#include "Tarrock/Scripting/ScriptHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

#include "backend/os/paths.h"
#include "framework/Effectors/AnimationEffector.h"
#include "platform/oak/oak_impl.h"

namespace fs = std::filesystem;

namespace Tarrock {

// Markers are matched, whatever their case, against the end of a file name with its extension
// removed.
const char* const kToolInvIconMarker = "InvIcon";
const char* const kToolWndIconMarker = "WndIcon";
const char* const kToolEmptyIconMarker = "EmptyIcon";
const char* const kToolInvGrayIconMarker = "InvGrayIcon";
const char* const kToolInvShadowIconMarker = "InvShadowIcon";
const char* const kToolUseIconMarker = "UseIcon";

// Example with delimiters ",": "a,,b," gives "a", "b" and a trailing "", because the trailing
// piece is always pushed, and an empty text gives one empty string.
std::vector<std::string> ExplodeString(const std::string& delimiters, const std::string& text) {
    std::vector<std::string> result;
    if (delimiters.empty()) {
        result.push_back(text);
        return result;
    }
    size_t pos = 0;
    for (;;) {
        size_t at = text.find_first_of(delimiters, pos);
        if (at == std::string::npos) break;
        if (at > pos) result.push_back(text.substr(pos, at - pos));
        pos = at + 1;
    }
    result.push_back(pos < text.size() ? text.substr(pos) : std::string());
    return result;
}

// A text of only white space comes back empty.
std::string TrimString(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

std::vector<std::string> SplitKeepingSeparators(const std::string& text, const std::vector<std::string>& separators) {
    std::vector<std::string> result;
    const std::string t = TrimString(text);
    size_t pos = 0;
    for (;;) {
        size_t best = std::string::npos, bestLen = 0;
        for (const std::string& sep : separators) {
            // An empty separator would be found everywhere and never move on.
            if (sep.empty()) continue;
            size_t at = t.find(sep, pos);
            if (at == std::string::npos) continue;
            // The earliest match wins, and the longer separator wins a tie: with "." and "..",
            // "a..b" gives "a.." and "b".
            if (best == std::string::npos || at < best || (at == best && sep.size() > bestLen)) {
                best = at;
                bestLen = sep.size();
            }
        }
        if (best == std::string::npos) break;
        result.push_back(t.substr(pos, best + bestLen - pos));
        pos = best + bestLen;
    }
    // A text that ends in a separator gets no empty last piece.
    if (pos < t.size()) result.push_back(t.substr(pos));
    return result;
}

bool MakePositionKeysBySpline(PlinthFramework::CAnimationEffector* effector, const oakVector& p0, const oakVector& p1,
                              const oakVector& p2, const oakVector& p3, unsigned n, float duration, float startTime) {
    // n counts steps, so n + 1 keys are written, with t going 0, 1/n, … up to 1.
    if (!effector || n > kMaxSplineKeys) return false;
    // n = 0: the start point alone, at the start time.
    const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    float t = 0.0f;
    for (unsigned i = 0; i <= n; ++i) {
        const float u = 1.0f - t;
        // b2 weights p2 by t³, which makes p2 the curve's end, and b3 weights p3 by 3t²u. At t =
        // 0.5 the four weights are 0.125, 0.375, 0.375 and 0.125.
        const float b0 = std::pow(u, 3.0f), b1 = 3.0f * t * u * u, b3 = 3.0f * t * t * u, b2 = std::pow(t, 3.0f);
        const float x = b0 * p0.x + b1 * p1.x + b3 * p3.x + b2 * p2.x;
        const float y = b0 * p0.y + b1 * p1.y + b3 * p3.y + b2 * p2.y;
        const float time = t * duration + startTime;
        // Channel 1 takes x and channel 2 takes y, each at time startTime + t·duration.
        effector->SetKey(1, time, x);
        effector->SetKey(2, time, y);
        t += step;
    }
    return true;
}

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

std::string WithoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    // A leading dot keeps the whole name, so ".png" stays as it is, while "a.b.png" gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Example: "art/tools" and "Axe" give "art\tools\Axe".
std::string JoinNative(const std::string& folder, const std::string& name) {
    std::string base = folder;
    std::replace(base.begin(), base.end(), '/', '\\');
    if (!base.empty() && base.back() != '\\') base += '\\';
    return base + name;
}

std::vector<std::string> Listing(const std::string& folder, bool directories) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(backend::os::ResolvePath(folder), ec), end;
    // Any iteration error ends the listing and returns the names found so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        bool isDir = it->is_directory(kindError), isFile = it->is_regular_file(kindError);
        if (directories ? isDir : isFile) names.push_back(it->path().filename().string());
    }
    return names;
}

}  // namespace

std::vector<SToolInfo>* ParseToolsDirectory(const std::string& folder) {
    return ParseToolsDirectory(folder, kToolInvIconMarker, kToolWndIconMarker);
}

std::vector<SToolInfo>* ParseToolsDirectory(const std::string& folder, const std::string& invMarker,
                                            const std::string& wndMarker) {
    // The cache is keyed by folder alone, so a later call for the same folder returns the first
    // scan whatever markers it passes. Map nodes do not move, so the returned pointers stay valid.
    static std::map<std::string, std::vector<SToolInfo>> cache;
    auto cached = cache.find(folder);
    if (cached != cache.end()) return &cached->second;

    std::vector<SToolInfo> tools;
    for (const std::string& toolFolder : Listing(folder, true)) {
        SToolInfo info;
        const std::string toolPath = JoinNative(folder, toolFolder);
        for (const std::string& file : Listing(toolPath, false)) {
            const std::string n = WithoutExtension(file);
            const std::string path = JoinNative(toolPath, file);
            // The first marker that matches decides the slot, and a later file of the same kind
            // overwrites an earlier one.
            if (!invMarker.empty() && EndsWithNoCase(n, invMarker)) info.toolInvPath = path;
            else if (EndsWithNoCase(n, kToolInvGrayIconMarker)) info.toolInvGrayPath = path;
            else if (EndsWithNoCase(n, kToolInvShadowIconMarker)) info.toolInvShadowPath = path;
            else if (!wndMarker.empty() && EndsWithNoCase(n, wndMarker)) info.toolWindowPath = path;
            else if (EndsWithNoCase(n, kToolEmptyIconMarker)) info.toolEmptyPath = path;
        }
        // Gray falls back to the inventory icon, and shadow falls back to gray, and through it to
        // the inventory icon.
        if (info.toolInvGrayPath.empty()) info.toolInvGrayPath = info.toolInvPath;
        if (info.toolInvShadowPath.empty()) info.toolInvShadowPath = info.toolInvGrayPath;
        // A folder is listed only when it has both an inventory icon and a window icon.
        if (!info.toolInvPath.empty() && !info.toolWindowPath.empty()) {
            info.toolName = WithoutExtension(toolFolder);
            tools.push_back(info);
        }
    }
    // An empty result is cached too.
    return &(cache[folder] = tools);
}

namespace {
std::string ExecutableFolder() {
    if (OAK_Impl* oak = OAK_Impl::Instance())
        if (!oak->szAppPath.empty()) return oak->szAppPath;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If /proc/self/exe cannot be read, the working directory is used, and if that fails as well
    // the folder ends up as "/".
    std::string folder = ec ? fs::current_path(ec).string() : exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
}  // namespace

void MakeAbsolutePath(std::string& path) {
    // A drive is a ':' at index 1, as in "C:\x", and a root is a leading '/' or '\'.
    const bool drive = path.size() >= 2 && path[1] == ':';
    const bool root = !path.empty() && (path[0] == '/' || path[0] == '\\');
    if (!drive && !root) path.insert(0, ExecutableFolder());
    std::replace(path.begin(), path.end(), '/', '\\');
}

}  // namespace Tarrock
