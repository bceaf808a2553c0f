// hvq9-driver-data: writes a complete driver folder of generated colour and setting files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/common/model_text.h"
#include "platform/cli.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "tools/driver_data.h"

namespace {

// The plug-ins of the driver package, beside the model file.
constexpr const char* kRenderPlugin = "HVQ9Uni.so";
// The two plug-in names are used only in the model file's text below; WriteDriverFolder is not
// given them.
constexpr const char* kUiPlugin = "HVQ9Ui.so";

}  // namespace

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-driver-data",
                         "Writes a complete driver folder of generated colour and setting files.");
    args.Option("model", "DRIVER",
                "also write DRIVER's model file, naming the render plug-in HVQ9Uni.so and the "
                "settings plug-in HVQ9Ui.so, with the platens and resolutions and their defaults")
        .OptionalPositional("FOLDER",
                            "where to write (default: the driver folder under $HVQ9_ROOT)");
    // A value from Parse (help was shown, or the arguments were refused) becomes the exit status
    // before any folder is touched.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    // The user's real data folder is written only when asked for by HVQ9_ROOT.
    const char* root = std::getenv("HVQ9_ROOT");
    // An empty FOLDER counts as none, so `hvq9-driver-data ""` also falls back to the driver
    // folder under HVQ9_ROOT and needs it set.
    if (args.Arg("FOLDER").empty() && (root == nullptr || *root == '\0')) {
        return args.Fail("missing FOLDER (or set HVQ9_ROOT to write its driver folder)");
    }
    const std::filesystem::path folder = args.Arg("FOLDER").empty()
                                             ? hv::folders::DriverDir()
                                             : std::filesystem::path(args.Arg("FOLDER"));
    std::string error;
    // The generated folder is written first, so a failure here exits with 1 before any model file
    // is attempted.
    if (!driverdata::WriteDriverFolder(folder, &error)) {
        std::fprintf(stderr, "hvq9-driver-data: %s\n", error.c_str());
        return 1;
    }
    // An empty --model value is treated the same as leaving --model out.
    if (const std::string driver = args.Value("model"); !driver.empty()) {
        const std::string name = hv::unidrv::ModelFileName(driver);
        // ModelFileName gives an empty name for a driver it cannot map; this is a usage error even
        // though the driver folder has already been written.
        if (name.empty())
            return args.Fail("DRIVER '" + driver + "' cannot name a model file");
        const std::string text = drvcommon::ModelFileText(kRenderPlugin, kUiPlugin);
        // The model file goes into the same folder as the generated files; on failure the full
        // path is reported on stderr and the exit is 1.
        if (!hv::folders::WriteFileAtomic(folder / name, text.data(), text.size())) {
            std::fprintf(stderr, "hvq9-driver-data: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    std::printf("driver folder written: %s\n", folder.string().c_str());
    return 0;
}
