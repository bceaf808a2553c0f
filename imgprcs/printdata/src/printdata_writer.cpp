#include "imgprcs/printdata_writer.h"

#include <cstring>

namespace imgprcs::printdata {

PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& s,
                          std::uint32_t setupMode) {
    PageConfig p;
    for (const auto& c : kJobCopies) {
        p.*c.to = job.*c.from;
    }
    for (const auto& c : kSettingsCopies) {
        p.*c.to = s.*c.from;
    }
    for (const auto& c : kPrintModeCopies) {
        p.*c.to = s.printMode.*c.from;
    }
    p.platenName = std::string(PlatenName(job));
    for (std::size_t i = 0; i < 4; ++i) {
        p.platenValues[i] = job.platenValues[i];
    }
    p.jobName = std::string(JobName(job));
    p.keyColour = {s.keyColour[0], s.keyColour[1], s.keyColour[2]};

    const SystemInfoBlock& i = s.systemInfo;
    p.systemKind = i.kind;
    p.hostVersions = {static_cast<std::uint32_t>(i.version1),
                      static_cast<std::uint32_t>(i.version2),
                      static_cast<std::uint32_t>(i.version3)};
    std::memcpy(p.osBytes.data(), i.os, 4);
    std::memcpy(p.processorBrand.data(), i.processorBrand, 48);
    p.memoryMiB = {i.totalPhysicalMiB, i.availablePhysicalMiB, i.availableVirtualMiB};
    p.setupMode = setupMode;
    return p;
}

}  // namespace imgprcs::printdata
