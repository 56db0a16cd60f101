#pragma once

#include <string>

namespace testsupport {

// A gbak.exe for the working folder where a test chooses the outcome: a backup writes
// Backup.gbk and ARQUIVO.LOG and exits with the number in "backup.exit" (0 without it); a
// restore does to the database path what "restore.mode" says: "complete" writes "restored" and
// succeeds, "partial" writes "part" and fails, anything else writes nothing and fails.
inline const std::string standInGbak = R"sh(for target; do :; done
case " $* " in
*" -B "*) echo backup > Backup.gbk; echo log > ARQUIVO.LOG; exit "$(cat backup.exit 2>/dev/null || echo 0)" ;;
esac
case "$(cat restore.mode 2>/dev/null)" in
complete) printf restored > "$target"; exit 0 ;;
partial) printf part > "$target"; exit 2 ;;
esac
exit 2)sh";

} // namespace testsupport
