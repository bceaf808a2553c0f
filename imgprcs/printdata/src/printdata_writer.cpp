/*
 * Builds a PageConfig from a job's parameters and its process settings. Three setting-row macro
 * lists expand into one Take call per entry. Each entry pairs a member of ImgJobParams,
 * ImgProcessSettings or its printMode with the PageConfig column it fills, and Holder finds the
 * owning record from the member's class. The platen name and values, the job name, the host system
 * block and the caller's setup mode are then filled in directly.
 */
#include "imgprcs/printdata_writer.h"

#include <cstring>
#include <type_traits>

#include "znp/setting_rows.h"

namespace imgprcs::printdata {

namespace {

// The record of a job that holds members of class C.
template <class C>
const C& Holder(const ImgJobParams& job, const ImgProcessSettings& s) {
    // The record is picked at compile time from the member pointer's class; any other class fails
    // the static_assert instead of compiling.
    if constexpr (std::is_same_v<C, ImgJobParams>) {
        return job;
    } else if constexpr (std::is_same_v<C, ImgProcessSettings>) {
        return s;
    } else {
        static_assert(std::is_same_v<C, PrintModeRecord>);
        return s.printMode;
    }
}

// Copies an engine member to its page-configuration member; a colour takes its first bytes.
template <class C, class From, class To>
void Take(PageConfig& p, const ImgJobParams& job, const ImgProcessSettings& s, From C::*from,
          To PageConfig::*to) {
    const From& value = Holder<C>(job, s).*from;
    if constexpr (std::is_array_v<From>) {
        // Keeps the memcpy below from reading past the end of the engine array.
        static_assert(sizeof(To) <= sizeof(From));
        std::memcpy((p.*to).data(), value, (p.*to).size());
    } else {
        p.*to = value;
    }
}

}  // namespace

PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& s,
                          std::uint32_t setupMode) {
    PageConfig p;
#define HVQ9_PAGE_TAKES(name, devmode, def, low, high, check, kind, control, record, form, engine, \
                        printData)                                                                 \
    Take(p, job, s, HVQ9_FIRST engine, &PageConfig::HVQ9_COLUMN printData);
#define HVQ9_ADVANCED_TAKES(name, devmode, def, low, high, index, reset, record, form, engine, \
                            printData)                                                         \
    Take(p, job, s, HVQ9_FIRST engine, &PageConfig::HVQ9_COLUMN printData);
#define HVQ9_ENGINE_TAKES(engine, printData) Take(p, job, s, engine, &PageConfig::printData);
    HVQ9_PAGE_SETTINGS(HVQ9_PAGE_TAKES)
    HVQ9_ADVANCED_SETTINGS(HVQ9_ADVANCED_TAKES)
    HVQ9_ENGINE_PRINT_DATA(HVQ9_ENGINE_TAKES)
#undef HVQ9_PAGE_TAKES
#undef HVQ9_ADVANCED_TAKES
#undef HVQ9_ENGINE_TAKES
    p.platenName = std::string(PlatenName(job));
    for (std::size_t i = 0; i < 4; ++i) {
        p.platenValues[i] = job.platenValues[i];
    }
    p.jobName = std::string(JobName(job));

    const SystemInfoBlock& i = s.systemInfo;
    p.systemKind = i.kind;
    p.hostVersions = {static_cast<std::uint32_t>(i.version1),
                      static_cast<std::uint32_t>(i.version2),
                      static_cast<std::uint32_t>(i.version3)};
    // Fixed counts: four OS bytes and a 48-byte processor brand are copied raw.
    std::memcpy(p.osBytes.data(), i.os, 4);
    std::memcpy(p.processorBrand.data(), i.processorBrand, 48);
    // Memory figures are kept in MiB as the system block holds them, in the order total, available
    // physical, available virtual.
    p.memoryMiB = {i.totalPhysicalMiB, i.availablePhysicalMiB, i.availableVirtualMiB};
    p.setupMode = setupMode;
    return p;
}

}  // namespace imgprcs::printdata
