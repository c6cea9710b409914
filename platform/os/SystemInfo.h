// One line of text each about the machine, for the block that opens every run of
// the HTML log, and the Windows version that the texture preloader asks for.
#pragma once

#include <cstdint>
#include <string>

#include "backend/os/system_info.h"

// There is no Windows version to read here: the answer is that of a current
// Windows, so that callers choosing by version take their modern path.
bool GetWindowsVersion(std::uint32_t* major, std::uint32_t* minor);

std::string GetOSName();
std::string GetComputerNameText();
std::string GetLanguageText();
std::string GetProcessorText();
std::string GetMemoryText();
std::string GetVideoText();

// The texts from given figures.
std::string FormatOSName(const backend::os::OsInfo& os);
std::string FormatProcessorText(const backend::os::CpuInfo& cpu, const std::string& machine);
std::string FormatMemoryText(const backend::os::MemoryInfo& memory);
std::string FormatVideoText(const backend::os::GlAdapter& adapter);
