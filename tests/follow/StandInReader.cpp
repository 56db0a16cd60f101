// A stand-in for a tool that reads a file slowly, for the follower's tests. It reads the first
// half of the file, waits until the follower has printed a progress line into the output file
// the test sends everything to, reads the rest, waits for one more line, then ends as told.
// With "-" for the output (a console, which it cannot read), it waits 3 s at each of those points.
//   corrigex-stand-in-reader <file> <output | -> <status | "sinal"> [gbak log] [more arguments...]
// With a log, it writes there the line gbak writes when it starts copying a table's data.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::size_t progressLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    std::size_t count = 0;
    for (std::size_t at = all.find("Andamento:"); at != std::string::npos;
         at = all.find("Andamento:", at + 1))
        ++count;
    return count;
}

// Only a safety net for a follower that never prints: the test fails on the lines it reads.
void waitForProgressLines(const std::string& output, std::size_t count) {
    if (output == "-") {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (progressLines(output) < count && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool readBytes(std::ifstream& file, std::streamsize count) {
    std::vector<char> buffer(64 * 1024);
    while (count > 0) {
        const std::streamsize chunk = std::min<std::streamsize>(count, buffer.size());
        if (!file.read(buffer.data(), chunk))
            return false;
        count -= chunk;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::cerr << "usage: corrigex-stand-in-reader <file> <output> <status|sinal> [log]\n";
        return 64;
    }
    std::cout << "ferramenta: leitura iniciada" << std::endl;
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    const std::streamsize size = file.tellg();
    file.seekg(0);
    if (argc > 4) {
        std::ofstream log(argv[4], std::ios::binary);
        log << "gbak:    writing data for table PEDIDOS\n" << std::flush;
    }
    if (!file || !readBytes(file, size / 2))
        return 65;
    const std::size_t before = progressLines(argv[2]);
    waitForProgressLines(argv[2], before + 1);
    if (!readBytes(file, size - size / 2))
        return 65;
    waitForProgressLines(argv[2], before + 2);
    std::cout << "ferramenta: leitura encerrada" << std::endl;
    const std::string end = argv[3];
    if (end == "sinal")
        std::raise(SIGTERM);
    return static_cast<int>(std::strtoul(end.c_str(), nullptr, 0));
}
