/*
 * Reads a whole file through the core's resource loading into a string, copies the bytes and hands
 * the core's buffer straight back.
 */
#include "platform/strings/ResourceFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/oak/oak.h"

bool ReadResourceFile(OAK* oak, const std::string& name, std::string& out) {
    out.clear();
    if (!oak) return false;
    std::uint32_t size = 0;
    if (void* data = oak->Resource_Load(name.c_str(), &size)) {
        out.assign(static_cast<const char*>(data), size);
        oak->Resource_Free(data);
        return true;
    }
    return false;
}
