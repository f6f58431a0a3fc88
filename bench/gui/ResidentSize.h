#pragma once

#include <fstream>
#include <string>

// VmRSS of this process in kB; -1 when /proc cannot tell.
inline long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
