// The files a print job's settings name (calibration, LUT, improve, raster, halftone parameters)
// are looked up in the driver folder only: the render process never reads arbitrary files into
// print data. Transfer files are the one exception (below).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "imgprcs/records.h"

namespace imgprcs {

// Told of every file of the driver folder the engine resolves to read, by its resolved path: the
// driver's test of its list of files (the package check's list) records them with it. Nobody is
// told unless a watch is set; null ends it.
using DriverFileWatch = void (*)(const std::filesystem::path& file);
void WatchDriverFiles(DriverFileWatch watch);

// A bare file name is taken from the driver folder; a path (absolute, or relative to the driver
// folder) only when it resolves, symbolic links followed, to a place inside the driver folder.
// Nothing for an empty name, "." or "..", or a path that leaves the folder.
std::optional<std::filesystem::path> ResolveDriverFile(std::string_view name);

// The same for a fixed path field of the settings: an unterminated field is refused too.
template <std::size_t N>
std::optional<std::filesystem::path> ResolveDriverFileField(const char (&field)[N]) {
    const std::optional<std::string_view> text = TerminatedText(field);
    if (!text) {
        return std::nullopt;
    }
    return ResolveDriverFile(*text);
}

// A transfer file may lie anywhere (the viewer saves them where the user chooses, and a later
// job names them); its reader's format checks guard it. A relative name is taken from the driver
// folder. Nothing for an empty or unterminated field or for anything but a regular file.
std::optional<std::filesystem::path> ResolveTransferFile(std::string_view name);

template <std::size_t N>
std::optional<std::filesystem::path> ResolveTransferFileField(const char (&field)[N]) {
    const std::optional<std::string_view> text = TerminatedText(field);
    if (!text) {
        return std::nullopt;
    }
    return ResolveTransferFile(*text);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a driver file for binary reading. On refusal or failure gives nothing and sets `code`
// to `errorCode` (the caller's own "cannot be opened" code); on success sets it to 0.
UniqueFile OpenDriverFile(std::string_view name, std::int32_t errorCode, std::int32_t& code);

template <std::size_t N>
UniqueFile OpenDriverFileField(const char (&field)[N], std::int32_t errorCode, std::int32_t& code) {
    const std::optional<std::string_view> text = TerminatedText(field);
    if (!text) {
        code = errorCode;
        return nullptr;
    }
    return OpenDriverFile(*text, errorCode, code);
}

}  // namespace imgprcs
