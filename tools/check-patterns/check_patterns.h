// The maintenance tool's built-in check-pattern jobs: each pattern drawn into ink planes and
// written as a page of the engine's page writer, its preview drawn by the engine's preview builder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace checkpatterns {

struct PatternJob {
    std::uint16_t id;
    std::string_view title;
    int blocks;  // graphics blocks
};

// The eleven jobs, by id.
std::span<const PatternJob> Jobs();

// The job's bytes; empty for an id that is not a built-in job or when the writer fails.
std::vector<std::uint8_t> BuildJob(std::uint16_t id);

}  // namespace checkpatterns
