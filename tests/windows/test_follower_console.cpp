// Runs CorrigexBase.exe /acompanhar from a batch script in a console of its own, as the step
// scripts run, with nothing redirected, and reads that console's text: the follower's progress
// lines and the stand-in tool's own lines must both be there, and the tool's status must reach
// the script.
//   test_follower_console <CorrigexBase.exe> <corrigex-stand-in-reader.exe>
#include "WineFiles.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using wine_files::windowsPath;
using wine_files::writeFile;

std::string narrow(const std::wstring& text) {
    std::string bytes(text.size() * 3 + 1, '\0');
    const int size = WideCharToMultiByte(GetOEMCP(), 0, text.c_str(), -1, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
    return bytes;
}

// The text of the console the process runs in, row after row; empty when it cannot be read.
std::wstring consoleText(DWORD process) {
    FreeConsole();
    if (!AttachConsole(process))
        return {};
    const HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    std::wstring text;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        text.resize(cells);
        DWORD read = 0;
        ReadConsoleOutputCharacterW(output, text.data(), cells, {0, 0}, &read);
        text.resize(read);
    }
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    FreeConsole();
    return text;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) {
        std::printf("usage: test_follower_console <CorrigexBase.exe> <stand-in reader>\n");
        return 2;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"corrigex-follower-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    writeFile(folder + L"\\dados.bin", std::string(8 << 20, 'x'));
    // The stand-in cannot read the console: it takes 3 s at each half of the file instead.
    const std::string program = narrow(windowsPath(argv[1]));
    const std::string reader = narrow(windowsPath(argv[2]));
    const std::string script = "@Echo off\r\n\"" + program +
                               "\" /acompanhar --lidos dados.bin --log ARQUIVO.LOG -- \"" + reader +
                               "\" dados.bin - 3 ARQUIVO.LOG\r\n"
                               "if errorlevel 4 goto fim\r\n"
                               "if errorlevel 3 Echo status 3 chegou\r\n"
                               ":fim\r\n"
                               ":espera\r\n"
                               "if not exist sair goto espera\r\n"
                               "exit /b 0\r\n";
    if (!writeFile(folder + L"\\comand.bat", script)) {
        std::printf("FAIL: cannot write the script\n");
        return 1;
    }
    std::wstring commandLine = L"cmd.exe /d /v:off /c comand.bat";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, folder.c_str(), &startup, &process)) {
        std::printf("FAIL: cmd.exe did not start\n");
        return 1;
    }
    std::wstring text;
    for (int i = 0; i < 600 && text.find(L"status 3 chegou") == std::wstring::npos; ++i) {
        Sleep(100);
        text = consoleText(process.dwProcessId);
    }
    writeFile(folder + L"\\sair", "");
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    int failures = 0;
    for (const wchar_t* expected :
         {L"ferramenta: leitura iniciada", L"Andamento: ", L"tabela PEDIDOS",
          L"ferramenta: leitura encerrada", L"Fim: a ferramenta terminou com o código 3 após ",
          L"status 3 chegou"}) {
        const bool found = text.find(expected) != std::wstring::npos;
        std::printf("%s console shows \"%s\"\n", found ? "ok" : "FAIL", narrow(expected).c_str());
        if (!found)
            ++failures;
    }
    if (failures)
        std::printf("console:\n%s\n", narrow(text).c_str());
    for (const wchar_t* name : {L"dados.bin", L"comand.bat", L"ARQUIVO.LOG", L"sair"})
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
    return failures == 0 ? 0 : 1;
}
