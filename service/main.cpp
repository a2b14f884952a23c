// drevantod: the Drevanto station without a window, run as a systemd service or by hand.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ServiceFolders.h"
#include "ServiceOptions.h"

int main(int argc, char** argv) {
    using namespace drevanto;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const OptionsResult parsed = ParseServiceOptions(args, std::getenv("STATE_DIRECTORY"));
    switch (parsed.action) {
        case OptionsAction::ShowHelp:
            std::fputs(ServiceHelpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
        case OptionsAction::ShowVersion:
            std::fputs(ServiceVersionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
        case OptionsAction::Fail:
            std::fprintf(stderr, "drevantod: %s\n%s", parsed.message.c_str(),
                         ServiceUsageHint().c_str());
            return kExitUsage;
        case OptionsAction::Run:
            break;
    }
    QCoreApplication app(argc, argv);
    for (const auto& [folder, what] :
         {std::pair{parsed.options.dataFolder, "data folder"},
          std::pair{parsed.options.outlinesFolder, "outlines folder"}}) {
        const FolderCheck check = PrepareWritableFolder(folder, what);
        if (!check.ok) {
            std::fprintf(stderr, "drevantod: %s\n", check.message.c_str());
            return kExitFailure;
        }
    }
    std::fprintf(stderr, "drevantod: the station cannot run in this build\n");
    return kExitFailure;
}
