// SPDX-License-Identifier: GPL-3.0-or-later
// drevantod: the Drevanto station without a window, run as a systemd service or by hand.
#include <malloc.h>
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataFolderLock.h"
#include "EventLog.h"
#include "FastClock.h"
#include "ServiceFolders.h"
#include "ServiceOptions.h"
#include "StationService.h"
#include "SystemClock.h"

int main(int argc, char** argv) {
    using namespace drevanto;
    // Months on a small board: two malloc arenas rather than one per thread, and blocks from
    // 256 KB up (web answers, heatmap snapshots, file images) mapped on their own, so that
    // freeing them hands the memory back at once instead of leaving it in an arena.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const OptionsResult parsed = ParseServiceOptions(args, std::getenv("STATE_DIRECTORY"));
    if (const std::optional<int> answered = AnswerCommandLine(
            parsed, {"drevantod", ServiceUsageHint(), ServiceHelpText(), ServiceVersionText()})) {
        return *answered;
    }
    const ServiceOptions& options = parsed.value->options;

    // A client that goes away mid-answer must not end the service.
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const SystemClock systemClock;
    // Tests may run the station's clock fast; the log keeps the real time.
    const FastClock fastClock(systemClock, options.clockRate);
    const Clock& clock =
        options.clockRate == 1.0 ? static_cast<const Clock&>(systemClock) : fastClock;
    const bool journal = EventLog::JournalReadsStderr();
    const EventLog log(2, !journal, systemClock, journal);
    // Before anything that may take long: a stop from now on runs the closing steps.
    StationService service(options, clock, log);

    // The data folder is made now; the outlines folder only when an outline file is written,
    // so that a service that writes none makes no folder. Both are proven writable first.
    for (const FolderCheck& check :
         {PrepareWritableFolder(options.dataFolder, "data folder"),
          CheckFolderForLater(options.outlinesFolder, "outlines folder")}) {
        if (!check.ok) {
            log.Line(check.message, EventLog::kError);
            return kExitFailure;
        }
    }
    // One program per data folder, for the whole run; the kernel lets go of it however the
    // process ends.
    const Result<std::unique_ptr<DataFolderLock>> lock = DataFolderLock::Take(options.dataFolder);
    if (!lock) {
        log.Line(lock.message, EventLog::kError);
        return kExitFailure;
    }
    if (const int code = service.Start(); code != kExitOk) return code;
    return QCoreApplication::exec();
}
