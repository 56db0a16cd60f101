// corrigex-resgate: see Salvage.h.
#include "Salvage.h"

#include <iostream>

int main(int argc, char** argv) {
    // Any std::exception that escapes the command line is printed after FALHOU and ends the
    // program with salvage::failed.
    try {
        return salvage::runCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout);
    } catch (const std::exception& e) {
        std::cout << "FALHOU: " << e.what() << "\n";
        return salvage::failed;
    }
}
