// Reads back what the test render plug-in wrote: its text lines and its bands with their rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct TestBand {
    std::int32_t top = 0, height = 0, width = 0;
    bool blank = false;
    std::string rows;  // width x 3 x height bytes unless blank
};

struct TestOutput {
    std::vector<std::string> lines;
    std::vector<TestBand> bands;
};

inline TestOutput ParseTestPluginOutput(const std::string& bytes) {
    TestOutput out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t nl = bytes.find('\n', at);
        if (nl == std::string::npos)
            break;
        const std::string line = bytes.substr(at, nl - at);
        at = nl + 1;
        out.lines.push_back(line);
        TestBand b;
        char kind[8] = {};
        if (std::sscanf(line.c_str(), "BAND %d %d %d %7s", &b.top, &b.height, &b.width, kind) != 4)
            continue;
        b.blank = std::strcmp(kind, "blank") == 0;
        if (!b.blank) {
            const std::size_t n =
                static_cast<std::size_t>(b.width) * 3 * static_cast<std::size_t>(b.height);
            b.rows = bytes.substr(at, n);
            at += n;
        }
        out.bands.push_back(b);
    }
    return out;
}
