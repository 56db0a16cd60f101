#pragma once

#include <string>

namespace testsupport {

// A database of two 1 KB pages that holds no table: a header page (page type 1, page size 1024,
// Firebird's structure 12) with a label of eight letters where the header keeps its first
// numbers, to tell one from another. The repair reads it through.
// The stand-in restore leaves the one labelled "restored" at the path on success.
inline std::string standInDatabase(const std::string& label) {
    return std::string("\x01", 1) + std::string(15, '\0') + std::string("\x00\x04\x0c\x80", 4) +
           label + std::string(2028 - label.size(), '\0');
}
inline const std::string standInRestoredDatabase = standInDatabase("restored");
inline const std::string standInOriginalDatabase = standInDatabase("original");

// A gbak.exe for the working folder where a test chooses the outcome: a backup writes
// Backup.gbk and ARQUIVO.LOG and exits with the number in "backup.exit" (0 without it); a
// restore does to the database path what "restore.mode" says: "complete" writes
// standInRestoredDatabase and succeeds, "partial" writes "part" and fails, "empty" leaves an
// empty file and succeeds, "copy" copies the file "restore.source" names and succeeds, anything
// else writes nothing and fails.
inline const std::string standInGbak = R"sh(for target; do :; done
case " $* " in
*" -B "*) echo backup > Backup.gbk; echo log > ARQUIVO.LOG; exit "$(cat backup.exit 2>/dev/null || echo 0)" ;;
esac
case "$(cat restore.mode 2>/dev/null)" in
complete) { printf '\001'; head -c 15 /dev/zero; printf '\000\004\014\200restored'; head -c 2020 /dev/zero; } > "$target"; exit 0 ;;
partial) printf part > "$target"; exit 2 ;;
empty) : > "$target"; exit 0 ;;
copy) cp "$(cat restore.source)" "$target"; exit 0 ;;
esac
exit 2)sh";

// A gfix.exe that succeeds at everything, the opening of the stand-in restore's file included.
inline const std::string standInGfix = "exit 0";

} // namespace testsupport
