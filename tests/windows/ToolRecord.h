#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// What the recording gfix.exe/gbak.exe stand-ins wrote down (scheme at the top of
// tools/RecordingTool.cpp).
namespace wintest {

struct ToolRecord {
    std::string program;
    std::string workingFolder;
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // NAME=value, ISC_USER and ISC_PASSWORD only
};

// The records of a record file, in order; a damaged one ends the list.
inline std::vector<ToolRecord> readToolRecords(const std::string& text) {
    std::vector<ToolRecord> records(1);
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 4, "end\n") == 0) {
            records.emplace_back();
            at += 4;
            continue;
        }
        const std::size_t space = text.find(' ', at);
        if (space == std::string::npos)
            break;
        char* end = nullptr;
        const std::size_t length = std::strtoull(text.c_str() + space + 1, &end, 10);
        const std::size_t start = static_cast<std::size_t>(end - text.c_str()) + 1;
        if (*end != ' ' || start + length > text.size())
            break;
        const std::string key = text.substr(at, space - at);
        const std::string value = text.substr(start, length);
        ToolRecord& record = records.back();
        if (key == "program")
            record.program = value;
        else if (key == "cwd")
            record.workingFolder = value;
        else if (key == "arg")
            record.arguments.push_back(value);
        else if (key == "env")
            record.environment.push_back(value);
        at = start + length + 1;
    }
    records.pop_back(); // the one begun after the last "end", or a damaged one
    return records;
}

} // namespace wintest
