// Small free functions the scripts and a few engine parts share: splitting strings,
// position keys along a Bezier curve, scanning a folder of inventory-tool pictures and
// making a path absolute.
#pragma once

#include <string>
#include <vector>

#include "platform/helpers/oakVector.h"

namespace PlinthFramework {
class CAnimationEffector;
}

namespace Tarrock {

struct SToolInfo {
    std::string toolName;
    std::string toolInvPath;
    std::string toolWindowPath;
    std::string toolEmptyPath;
    std::string toolUsePath;
    std::string toolInvGrayPath;
    std::string toolInvShadowPath;
};

extern const char* const kToolInvIconMarker;
extern const char* const kToolWndIconMarker;
extern const char* const kToolEmptyIconMarker;
extern const char* const kToolInvGrayIconMarker;
extern const char* const kToolInvShadowIconMarker;
extern const char* const kToolUseIconMarker;

// Splits at any of the delimiter characters; empty pieces are dropped except a trailing
// one. An empty delimiter set splits nothing: the text comes back whole.
std::vector<std::string> ExplodeString(const std::string& delimiters, const std::string& text);

// Splits the trimmed text after each separator, keeping the separator at the end of its
// piece; at one position the longer separator wins. Empty separators are passed over.
std::vector<std::string> SplitKeepingSeparators(const std::string& text, const std::vector<std::string>& separators);

// The most keys one call writes per channel, beside the first.
const unsigned kMaxSplineKeys = 10000;

// n + 1 keys on the x and y channels along the curve through start (t = 0) and end (t = 1)
// with the controls control1 and control2. The argument order is start, first control,
// end, second control. n = 0 writes the start point alone. False, and nothing written, for
// n above kMaxSplineKeys or no effector.
bool MakePositionKeysBySpline(PlinthFramework::CAnimationEffector* effector, const oakVector& start,
                              const oakVector& control1, const oakVector& end, const oakVector& control2, unsigned n,
                              float duration, float startTime);

// The cached scan of a folder of tool folders; the vector belongs to the cache.
std::vector<SToolInfo>* ParseToolsDirectory(const std::string& folder);
std::vector<SToolInfo>* ParseToolsDirectory(const std::string& folder, const std::string& invMarker,
                                            const std::string& wndMarker);

// A path without a drive letter (and, on this system, not starting at the root) gets the
// executable's folder in front; "/" becomes "\". An empty path becomes the executable's folder.
void MakeAbsolutePath(std::string& path);

// White space off both ends.
std::string TrimString(const std::string& text);

}  // namespace Tarrock
