// DrvInst9: installs the HVQ-9 printer driver package from the current folder in one run.
#include <wx/app.h>

#include "app.h"
#include "hv/cli.h"
#include "hv/ui/wx_host.h"

int main(int argc, char** argv) {
    // The installer's one argument is its language; the rest of a line is ignored as it always
    // was, but a misspelt option of ours is named.
    hv::cli::Parser args("DrvInst9",
                         "Installs the HVQ-9 printer driver package whose HVQ-9.inf lies in the "
                         "current folder: the file-output port monitor, the driver and the printer "
                         "\"Orvanta HVQ-9 FileOutput\", into the root folder in HVQ9_ROOT.");
    args.OptionalPositional("LANGID", "the decimal language of the messages (default 1033)")
        .Rest("IGNORED", "further arguments, ignored");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    drvinst::InstallerServices services = drvinst::DefaultServices();
    // Paints the progress window while the installer waits.
    services.idle = [](int count) {
        if (count == 0 && wxTheApp != nullptr)
            wxTheApp->Yield(true);
    };
    drvinst::CPminstApp app(services);
    return hv::ui::RunWithWindows(app, argc, argv, &drvinst::InstallerAssets());
}
