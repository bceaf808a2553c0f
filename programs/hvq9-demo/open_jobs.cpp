// hvq9-demo-open JOB...: opens each job file as the viewer does (its reader, every row decoded
// into the layer planes, the Total layer rendered) and reads it with the checker; the demo's
// test runs it on the jobs of both demos. Exit 0 when every job opens and checks.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "testing/printdata_check.h"
#include "viewer/znp_file.h"

namespace {

bool Open(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> job(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(job.data()), static_cast<std::streamsize>(job.size())) ||
        job.empty()) {
        std::printf("%s: cannot be read\n", path);
        return false;
    }
    const auto check = hvtest::printdata::CheckPrintData(job);
    if (!check.ok) {
        std::printf("%s: checker: %s\n", path, check.Describe().c_str());
        return false;
    }
    viewer::CZnpFile file(u"page.prn");
    std::u16string diagnostic;
    std::uint32_t background = 0x202020;
    if (const int code = file.LoadBytes(job, diagnostic, 0, background); code != 0) {
        std::printf("%s: the viewer's reader refuses it with %d\n", path, code);
        return false;
    }
    const int total = file.GetLayerCount();
    if (file.RenderLayer(total, false, background) != 1) {
        std::printf("%s: the viewer renders nothing\n", path);
        return false;
    }
    const auto& s = file.Settings();
    std::printf("%s: the viewer opens it: platen %g x %g inches, %d x %d dpi, a %d x %d preview\n",
                path, static_cast<double>(s.platenWidth), static_cast<double>(s.platenHeight),
                s.xResolution, s.yResolution, file.Width(), file.Height());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = argc > 1;
    for (int i = 1; i < argc; ++i) {
        ok = Open(argv[i]) && ok;
    }
    return ok ? 0 : 1;
}
