#pragma once
// The interface of kova-dump, the toolkit's export and import utility: the
// words of its command line, the environment it reads and its exit status.
// The dump window and the host build and start the command with it; the
// utility parses and answers with it.
namespace kova::sql::dump_utility {

// The command line: a form word, then KEY=VALUE arguments as the database's
// own export and import utilities take them.
inline constexpr const char* kExport = "export";
inline constexpr const char* kImport = "import";
inline constexpr const char* kVerify = "verify";  // checks a dump file alone

inline constexpr const char* kUserId = "UserId";  // user[/password][@URL]
inline constexpr const char* kFile = "File";
inline constexpr const char* kLog = "Log";
inline constexpr const char* kOwner = "Owner";
inline constexpr const char* kTables = "Tables";  // ( A, B )
// The Y or N switches.
inline constexpr const char* kRows = "Rows";
inline constexpr const char* kGrants = "Grants";
inline constexpr const char* kIndexes = "Indexes";
inline constexpr const char* kConstraints = "Constraints";
inline constexpr const char* kCompress = "Compress";
inline constexpr const char* kIgnore = "Ignore";
inline constexpr const char* kFull = "Full";
inline constexpr const char* kReplace = "Replace";

// The environment: the database URL and the folder of drive C: the host
// gives; the password the dump window gives, so that it never stands in the
// command line.
inline constexpr const char* kDatabaseVariable = "KOVA_DB";
inline constexpr const char* kPasswordVariable = "KOVA_PASSWORD";
inline constexpr const char* kDriveCVariable = "KOVA_DRIVE_C";

// The exit status: done (the log may hold warnings), failed, a wrong command line.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kWrongUsage = 2;

}  // namespace kova::sql::dump_utility
