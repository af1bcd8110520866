#pragma once
// orvelctl's reports over record files and the exports of record files for other programs (CSV,
// JSON, SQLite), beside the text table of "export".

#include <memory>

namespace orvel {

class CtlSession;
class FileSpeedDialNames;
struct CtlArguments;

/// "export" with --format csv|json or --sqlite: the record file for other programs.
int ExportRecordsFor(CtlSession& session, const CtlArguments& arguments);
/// Whether the arguments of "export" ask for ExportRecordsFor rather than the text table.
bool WantsExportFor(const CtlArguments& arguments);
/// The speed-dial names of --names, none without it; false after the reason was shown.
bool LoadCtlNames(CtlSession& session, const CtlArguments& arguments,
                  std::unique_ptr<FileSpeedDialNames>& names);

} // namespace orvel
