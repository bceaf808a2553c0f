// DrvInst9: installs the HVQ-9 printer driver package from the current folder in one run.
#include <wx/app.h>

#include <cstdio>
#include <string_view>

#include "app.h"
#include "platform/cli.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wx_host.h"

namespace {

void ToStandardError(std::string_view line) {
    std::fprintf(stderr, "DrvInst9: %.*s\n", static_cast<int>(line.size()), line.data());
}

bool Decimal(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The installer's one argument is its language; the rest of a line is ignored as it always
    // was, but a misspelt option of ours is named.
    hv::cli::Parser args("DrvInst9",
                         "Installs the HVQ-9 printer driver package whose HVQ-9.inf lies in the "
                         "current folder: the file-output port monitor, the driver and the printer "
                         "\"Orvanta HVQ-9 FileOutput\", into the root folder in HVQ9_ROOT. Without "
                         "a display its messages and what it installed go to standard error.");
    args.OptionalPositional("LANGID", "the decimal language of the messages (default 1033)")
        .Rest("IGNORED", "further arguments, ignored");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    // A word where the language goes is a mistake, not English.
    if (!args.Args().empty() && !Decimal(args.Args().front())) {
        return args.Fail("the language \"" + args.Args().front() + "\" is not a decimal number");
    }
    drvinst::InstallerServices services = drvinst::DefaultServices();
    if (!hv::ui::StartWindowSystem(argc, argv)) {
        // Over ssh or in a container: every box becomes a line, and the run says what it did.
        hv::ui::HeadlessHost host;
        hv::ui::ScopedHost scopedHost(host);
        drvinst::TextPrompts prompts(ToStandardError);
        hv::ui::ScopedPrompts scopedPrompts(prompts);
        services.report = ToStandardError;
        drvinst::CPminstApp app(services);
        return app.Run(argc, argv);
    }
    // Paints the progress window while the installer waits.
    services.idle = [](int count) {
        if (count == 0 && wxTheApp != nullptr)
            wxTheApp->Yield(true);
    };
    drvinst::CPminstApp app(services);
    return hv::ui::RunWithWindows(app, argc, argv, &drvinst::InstallerAssets());
}
